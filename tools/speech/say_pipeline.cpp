#include "speech/say_pipeline.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "demo_files.h"
#include "file_bytes.h"
#include "glb_writer.h"
#include "performance.h"
#include "session.h"
#include "speech/mux_audio.h"
#include "speech/wav_file.h"
#include "tavora/tree.h"
#include "tool_error.h"
#include "visemes/atomic_file.h"
#include "visemes/cues.h"
#include "visemes/speech_sequence.h"

namespace Tavora::Tool {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string ReadText(const SayOptions& o) {
    if (!o.textFile.empty() && !o.text.empty()) throw ToolError("give the text or --text-file, not both");
    if (o.textFile.empty()) {
        if (o.text.find_first_not_of(" \t\r\n") == std::string::npos) throw ToolError("TEXT: the text is empty");
        return o.text;
    }
    if (std::filesystem::is_directory(o.textFile)) throw FileError(o.textFile, "is a folder, not a text file");
    const std::vector<unsigned char> bytes = ReadFileBytes(o.textFile);
    std::string text(bytes.begin(), bytes.end());
    if (text.find('\0') != std::string::npos) throw FileError(o.textFile, "not a text file (it holds a zero byte)");
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw FileError(o.textFile, "the text is empty");
    return text;
}

// Every expression the map plays must be in the tree; gestures the tree
// lacks are left out of the sequence. Returns the gestures left out.
std::vector<std::string> CheckExpressions(VisemeMap& map, const std::string& treePath, bool mapFromFile,
                                          const std::string& mapName) {
    IMMTree* tree = IMMTree::Create();
    if (tree == nullptr) throw ToolError("out of memory");
    if (!tree->LoadFile(treePath.c_str())) {
        tree->Release();
        throw FileError(treePath, "not a tree file the engine can load");
    }
    std::vector<std::string> dropped;
    std::string missing;
    for (const auto& [key, expression] : map.Expressions()) {
        if (expression.empty() || tree->FindItem(expression.c_str(), 1) != nullptr) continue;
        if (!IsVisemeCode(key)) {
            dropped.push_back(key);
        } else if (missing.empty()) {
            missing = "the viseme " + key + " plays the expression \"" + expression + "\", which " + treePath +
                      " does not have";
        }
    }
    tree->Release();
    if (!missing.empty())
        throw ToolError((mapFromFile ? mapName : std::string("the built-in viseme map")) + ": " + missing +
                        (mapFromFile ? "" : " (give a mapping with --visemes)"));
    for (const std::string& key : dropped) map.SetExpression(key, "");
    return dropped;
}

// DIR must be a folder we can write into; found out before any work.
void PrepareOut(const std::string& out) {
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error || !std::filesystem::is_directory(out)) throw FileError(out, "cannot create the folder");
    const std::string probe = (std::filesystem::path(out) / ".tavora-write-test").string();
    {
        std::ofstream test(probe);
        if (!test) throw FileError(out, "cannot write into the folder");
    }
    std::filesystem::remove(probe, error);
}

}  // namespace

SpeechPlan PlanSpeech(const std::string& text, const std::string& voice, int rate, const VisemeMap& map,
                      std::uint32_t seed) {
    SpeechPlan plan;
    plan.speech = Synthesize(text, voice, rate);
    if (plan.speech.samples.empty()) throw ToolError("espeak-ng produced no sound for the text");
    plan.spans = TimeVisemes(plan.speech.phonemes, map, plan.speech.Seconds());
    plan.sequence = BuildSpeechSequence(text, plan.spans, map, seed);
    return plan;
}

void RunSay(const SayOptions& o) {
    if (o.model.empty() != o.tree.empty()) throw ToolError("--model and --tree go together");
    if (o.out.empty()) throw ToolError("--out: a folder is required");
    const std::string text = ReadText(o);
    VisemeMap map = o.visemes.empty() ? BuiltinVisemeMap() : LoadVisemeMap(o.visemes);
    for (const std::string& path : {o.model, o.tree})
        if (!path.empty() && !std::filesystem::is_regular_file(path)) throw FileError(path, "no such file");
    PrepareOut(o.out);
    const std::filesystem::path dir(o.out);

    // Synthesis first: a voice or rate it refuses stops the run before
    // anything is written. Then the visemes and the sequence.
    auto start = Clock::now();
    Speech speech = Synthesize(text, o.voice, o.rate);
    if (speech.samples.empty()) throw ToolError("espeak-ng produced no sound for the text");
    const double synthesisSeconds = Since(start);

    const bool demo = o.model.empty();
    std::string model = o.model, treePath = o.tree;
    if (demo) {
        const DemoPaths paths = WriteDemoHeadFiles(o.out);
        model = paths.model;
        treePath = paths.tree;
    }
    const std::vector<std::string> dropped = CheckExpressions(map, treePath, !o.visemes.empty(), o.visemes);

    start = Clock::now();
    const std::vector<VisemeSpan> spans = TimeVisemes(speech.phonemes, map, speech.Seconds());
    const std::vector<unsigned char> sequence = EncodeSequence(BuildSpeechSequence(text, spans, map, o.seed));
    const double sequenceSeconds = Since(start);

    const std::string wav = (dir / "speech.wav").string();
    const std::string sequencePath = (dir / "speech.sequence").string();
    const std::string cues = (dir / "speech.cues.json").string();
    WriteWav(wav, speech.samples, speech.sampleRate);
    WriteFileAtomically(sequencePath, sequence);
    WriteCues(cues, spans);
    if (!o.cues.empty()) WriteCues(o.cues, spans);

    // The engine plays the sequence as any host would.
    Session session;
    session.LoadModel(model);
    session.LoadTree(treePath);
    session.LoadSequence(sequencePath);
    const int eyes = session.Prepare();
    const Performance performance = Perform(session, o.fps, o.lookAt);

    start = Clock::now();
    const std::string frames = (dir / "frames").string();
    StagedPath stagedFrames(frames);
    const Camera camera = CameraFor(performance.frames[0], demo, o.size);
    const std::vector<Image> images = WriteFrames(stagedFrames.Temporary(), performance, session.Faces(), camera);
    stagedFrames.Commit();
    std::vector<Image> keys;
    const std::size_t n = images.size();
    const std::size_t count = std::min<std::size_t>(12, n);
    for (std::size_t k = 0; k < count; ++k) keys.push_back(images[count > 1 ? k * (n - 1) / (count - 1) : 0]);
    const std::string sheet = (dir / "contact-sheet.png").string();
    {
        StagedPath staged(sheet);
        WritePng(staged.Temporary(), ContactSheet(keys, 4, 2));
        staged.Commit();
    }
    const double drawingSeconds = Since(start);
    const std::string glb = (dir / "speech.glb").string();
    {
        StagedPath staged(glb);
        WriteGlb(staged.Temporary(), performance.frames, session.Faces(), o.fps);
        staged.Commit();
    }
    start = Clock::now();
    const std::string mp4 = EncodeMp4WithAudio(frames, wav, (dir / "speech.mp4").string(), o.fps);
    const double encodingSeconds = Since(start);

    std::printf("speech: %.2f s, %zu phonemes, %zu visemes (voice %s, %d words per minute)\n", speech.Seconds(),
                speech.phonemes.size(), spans.size(), o.voice.c_str(), o.rate);
    std::printf("wrote %s\n      %s\n      %s\n", wav.c_str(), sequencePath.c_str(), cues.c_str());
    if (!o.cues.empty()) std::printf("      %s\n", o.cues.c_str());
    if (demo) std::printf("      %s\n      %s (the demo head)\n", model.c_str(), treePath.c_str());
    std::printf("wrote %zu frames (%g fps) in %s\n", n, static_cast<double>(o.fps), frames.c_str());
    std::printf("wrote %s (%zu key frames)\n", sheet.c_str(), keys.size());
    std::printf("wrote %s\n", glb.c_str());
    std::printf("%s%s\n", mp4.rfind("no MP4", 0) == 0 ? "" : "wrote ", mp4.c_str());
    for (const std::string& g : dropped) std::printf("note: no %s gesture (the tree lacks its expression)\n", g.c_str());
    std::printf("%d eyes tracked\n", eyes);
    std::printf("time: synthesis %.3f s, sequence %.3f s, engine %.3f s, drawing %.3f s, encoding %.3f s\n",
                synthesisSeconds, sequenceSeconds, performance.computeSeconds, drawingSeconds, encodingSeconds);
}

void PrintVoices() {
    for (const VoiceInfo& v : ListVoices())
        std::printf("%-12s %-24s %s\n", v.language.c_str(), v.name.c_str(), v.identifier.c_str());
}

}  // namespace Tavora::Tool
