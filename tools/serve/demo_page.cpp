/*
 * Builds a player page from a fixed sentence and the demo head. The sentence is synthesized, its
 * phonemes are timed as visemes and encoded as a sequence, and a session loaded with that sequence
 * and the demo model is written out as a GLB with its page. Later steps read files that earlier
 * ones wrote into the folder, so their order matters.
 */
#include "serve/demo_page.h"

#include "authoring/sequence_desc.h"
#include "common/session.h"
#include "common/tool_error.h"
#include "demo/demo_files.h"
#include "gltf/player_page.h"
#include "gltf/rig.h"
#include "speech/espeak_synth.h"
#include "speech/say_pipeline.h"
#include "visemes/coarticulation.h"
#include "visemes/speech_sequence.h"

namespace Tavora::Tool {

namespace {

// Every viseme of the built-in map, spoken.
constexpr const char* kEveryViseme =
    "Thin things move when the big wave comes. Five boys chose a red shoe; judge the zoo quickly, Ruth.";

}  // namespace

void WriteDemoLivePage(const PrivateFolder& folder) {
    if (!folder.Ok()) throw ToolError("cannot make a temporary folder for the demo head's page");
    const std::string dir = folder.Path().string();
    const Speech speech = Synthesize(kEveryViseme, "en-us", kDefaultRate);
    const DemoPaths paths = WriteDemoHeadFiles(dir);
    VisemeMap map = BuiltinVisemeMap();
    CheckExpressions(map, paths.tree, false, "");
    const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, map, speech.Seconds());
    const std::string sequence = (folder / "live.sequence").string();
    // The sentence and map that gave the spans are used again here, so text, timing and visemes
    // agree.
    WriteFileBytes(sequence, Authoring::EncodeSequence(BuildSpeechSequence(kEveryViseme, spans, map, 0)));
    Session session;
    session.LoadModel(paths.model);
    session.LoadTree(paths.tree);
    session.LoadSequence(sequence);
    session.Prepare();
    WriteRigGlb(session, 30, std::nullopt, (folder / "demo.glb").string(), RigOptions{});
    // The bare name is enough because the GLB lies in the same folder as the page.
    WritePlayerPage(dir, "demo.glb", "", CaptionsFromSequence(session.Sequencer()));
}

}  // namespace Tavora::Tool
