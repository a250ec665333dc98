/*
 * Turns one request into one finished result for each of four jobs: speaking text, timing visemes
 * to audio, importing a head and exporting a performance as GLB. Apart from the export, which
 * returns the writer's text, each job collects its results into a plain output struct. Library
 * code that works on paths gets a scratch folder when the caller gave none, and that folder has to
 * outlive the last use of its files. No state is kept between calls, and bad arguments or a failed
 * folder end a call with a ToolError.
 */
#include "python/pipelines.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "authoring/sequence_desc.h"
#include "common/atomic_file.h"
#include "common/file_bytes.h"
#include "common/performance.h"
#include "common/session.h"
#include "common/tool_error.h"
#include "gltf/glb_writer.h"
#include "lipsync/audio_input.h"
#include "speech/say_compose.h"
#include "speech/say_pipeline.h"
#include "visemes/cues.h"
#include "visemes/speech_sequence.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool::Python {

namespace {

// Hands the same reference back so that the check fits inside an expression; the caller's folder
// object must outlive it.
const PrivateFolder& Checked(const PrivateFolder& folder) {
    if (!folder.Ok()) throw ToolError("cannot make a private temporary folder");
    return folder;
}

VisemeMap MapFor(const std::string& visemes) { return visemes.empty() ? BuiltinVisemeMap() : LoadVisemeMap(visemes); }

}  // namespace

SaidSpeech Say(const SayRequest& r) {
    SayInput input;
    input.text = r.text;
    input.maxChars = r.maxChars == 0 ? kDefaultMaxChars : r.maxChars;
    input.visemes = r.visemes;
    input.tree = r.tree;
    input.seed = r.seed;
    SayHooks hooks;
    // Captures r by reference, which holds because hooks is used only within this call.
    hooks.speak = [&](const std::string& text) { return Synthesize(text, r.voice, r.rate); };
    // As the command: the gestures the head's tree (or the demo head's)
    // lacks are left out.
    ComposedSay said = ComposeSay(input, hooks);
    SaidSpeech out;
    out.dropped = std::move(said.dropped);
    out.sequence = std::move(said.sequence);
    out.cuesJson = CuesJson(said.timing.cues);
    out.samples = std::move(said.speech.samples);
    out.sampleRate = said.speech.sampleRate;
    return out;
}

LipsyncOutput RunLipsync(const LipsyncRequest& r) {
    const std::string text = r.text.empty() ? std::string() : ReadText(r.text, "", r.maxChars == 0 ? kDefaultMaxChars : r.maxChars);
    // The map is loaded and checked against the tree before any audio work, so a bad viseme file
    // fails early.
    VisemeMap map = MapFor(r.visemes);
    if (!r.tree.empty()) CheckExpressions(map, r.tree, !r.visemes.empty(), r.visemes);
    LipsyncOptions options;
    options.text = text;
    options.voice = r.voice;
    options.acousticModel = r.acousticModel;
    options.recognize = r.recognize;
    LipsyncResult result;
    if (r.audio.empty()) {
        // Both limits are accepted. The request's default rate of 0 falls outside them, so samples
        // handed over without a rate are refused. None of this applies when an audio path is
        // given, which wins over samples.
        if (r.sampleRate < 1000 || r.sampleRate > 384000)
            throw ToolError("the audio's sample rate, " + std::to_string(r.sampleRate) + " Hz, is not one of a recording");
        if (r.samples.empty()) throw ToolError("the audio holds no samples");
        // Declared before the path and in the same block, so the folder still exists while Lipsync
        // reads the file.
        const PrivateFolder scratch;
        const std::string wav = (Checked(scratch) / "audio.wav").string();
        WriteWav16(wav, r.samples, r.sampleRate);
        result = Lipsync(wav, options);
    } else {
        result = Lipsync(r.audio, options);
    }
    const std::vector<VisemeSpan> spans = TimeVisemes(result.phonemes, map, result.seconds);
    Authoring::SequenceDesc sequence = BuildSpeechSequence(text, spans, map, r.seed);
    if (text.empty())
        std::erase_if(sequence.tracks, [](const Authoring::TrackDesc& t) { return t.name == kTextTrack; });
    LipsyncOutput out;
    out.sequence = Authoring::EncodeSequence(sequence);
    // Two kinds of span meet here: the local ones are timed visemes, while result.spans carry the
    // methods.
    out.cuesJson = CuesJsonWithMethods(CuesJson(spans), result.spans);
    out.seconds = result.seconds;
    out.method = MethodKey(result.method);
    out.notes = result.notes;
    return out;
}

ImportOutput ImportToMemory(const Import::ImportOptions& options) {
    const Import::ImportedHead head = Import::ImportHead(options);
    // Lives at function scope because the files written into it are read back further down. It
    // stays empty when the caller names an output folder.
    std::optional<PrivateFolder> scratch;
    if (options.out.empty()) Checked(scratch.emplace());
    Import::ImportPaths paths;
    Import::WriteImportedHead(head, options.out.empty() ? scratch->Path().string() : options.out, paths);
    ImportOutput out;
    out.model = ReadFileBytes(paths.model);
    out.faces = ReadFileBytes(paths.faces);
    out.tree = ReadFileBytes(paths.tree);
    out.report = head.report;
    out.up = head.up;
    out.forward = head.forward;
    out.scale = head.scale;
    out.confidence = head.confidence;
    out.guessedLandmarks = head.guessedLandmarks;
    return out;
}

std::string PlayToGlb(const std::string& model, const std::string& tree, const std::string& sequence, float fps,
                      std::optional<V3> lookAt, const GltfOptions& gltf, const std::string& out) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(fps >= 1 && fps <= 240)) throw ToolError("fps " + std::to_string(fps) + ": must be in [1, 240]");
    if (gltf.kind != "rig" && gltf.kind != "bake") throw ToolError("gltf " + gltf.kind + ": must be rig or bake");
    Session session;
    session.LoadModel(model);
    session.LoadTree(tree);
    session.LoadSequence(sequence);
    session.Prepare();
    // Only a bake is measured up front, from frames, vertices and faces, so an oversized one stops
    // before a frame is performed. The session must be loaded and prepared by then.
    if (gltf.kind == "bake")
        CheckGlbSize(out, FrameCount(session.SequenceLength(), fps), static_cast<std::uint64_t>(session.VertexCount()),
                     session.Faces());
    GltfOutput writer(gltf, session, fps);
    Perform(session, fps, lookAt, [&](const Frame& frame) { writer.Add(frame.time, frame.positions); });
    return writer.Write(out);
}

}  // namespace Tavora::Tool::Python
