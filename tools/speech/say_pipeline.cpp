/*
 * Carries a speech run from its options to the files in the output folder. RunSay hands ComposeSay
 * two hooks, one that streams the sound into a WAV writer and one that makes the demo head, then
 * puts the speech files in place and passes their paths to RenderSpeech. Rendering reads those
 * files back, so they must be in place first. The frames, rig file and key frame sheet are written
 * under temporary names and then committed. PlanSpeech is a shorter route that keeps the samples
 * in memory and writes nothing itself.
 */
#include "speech/say_pipeline.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>

#include "common/atomic_file.h"
#include "common/file_bytes.h"
#include "common/performance.h"
#include "common/progress.h"
#include "common/session.h"
#include "common/text_check.h"
#include "common/tool_error.h"
#include "demo/demo_files.h"
#include "gltf/gltf_options.h"
#include "gltf/player_page.h"
#include "render/frame_pipeline.h"
#include "speech/mux_audio.h"
#include "speech/say_compose.h"
#include "speech/wav_file.h"
#include "tavora/tree.h"
#include "visemes/cues.h"
#include "visemes/speech_sequence.h"

namespace Tavora::Tool {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

// Gives the text trimmed and within maxChars characters, or throws with the file's name, or "the
// text" for an argument, in the message. The limit is tested twice: roughly in bytes, then exactly
// in characters. Blanks at the ends count towards it, as trimming comes last.
std::string ReadText(const std::string& argument, const std::string& file, std::size_t maxChars) {
    if (!file.empty() && !argument.empty()) throw ToolError("give the text or --text-file, not both");
    const std::string name = file.empty() ? std::string("the text") : file;
    std::string text = argument;
    if (!file.empty()) {
        if (std::filesystem::is_directory(file)) throw FileError(file, "is a folder, not a text file");
        // A character takes at most four bytes: one byte past that many is too long.
        const std::vector<unsigned char> bytes = ReadFileHead(file, 4 * maxChars + 4);
        text.assign(bytes.begin(), bytes.end());
        // The string was assigned by range, so a zero byte does not end it and can be found here.
        if (text.find('\0') != std::string::npos) throw FileError(file, "not a text file (it holds a zero byte)");
    }
    const std::string tooLong = "longer than " + std::to_string(maxChars) + " characters (--max-chars raises the limit)";
    // With maxChars 100 a file is read up to 404 bytes, and 401 or more are refused here. A long
    // file cut in the middle of a character is thus reported as too long before CheckText meets
    // the cut.
    if (text.size() > 4 * maxChars) throw FileError(name, tooLong);
    CheckText(text, name);
    // The byte test lets through 150 ASCII letters at maxChars 100, as 150 is under 400; the count
    // of characters stops them.
    if (CharacterCount(text) > maxChars) throw FileError(name, tooLong);
    // Blanks around the text (a file's last line end) are not part of
    // what is said, nor of its caption.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        throw file.empty() ? ToolError("the text is empty") : FileError(file, "the text is empty");
    // For "  hi\n" the first kept index is 2 and the last 3, so the length is 3 + 1 - 2 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

namespace {

// CheckExpressions, the tree called treeName in the message.
std::vector<std::string> CheckTreeExpressions(VisemeMap& map, const std::string& treePath, const std::string& treeName,
                                              bool mapFromFile, const std::string& mapName) {
    // The engine's tree is let go by Release, not by a destructor, so each way out of this
    // function after a successful Create has to call it.
    IMMTree* tree = IMMTree::Create();
    if (tree == nullptr) throw ToolError("out of memory");
    if (!tree->LoadFile(treePath.c_str())) {
        tree->Release();
        throw FileError(treePath, "not a tree file the engine can load");
    }
    std::vector<std::string> dropped;
    std::string missing;
    for (const auto& [key, expression] : map.Expressions()) {
        // An empty expression plays nothing and needs no entry in the tree.
        if (expression.empty() || tree->FindItem(expression.c_str(), 1) != nullptr) continue;
        // Keys that are not viseme codes are gestures the speech can do without, so they are
        // collected for dropping. A viseme without its expression is an error; the first one found
        // is kept for the message.
        if (!IsVisemeCode(key)) {
            dropped.push_back(key);
        } else if (missing.empty()) {
            missing = "the viseme " + key + " plays the expression \"" + expression + "\", which " + treeName +
                      " does not have";
        }
    }
    tree->Release();
    if (!missing.empty())
        throw ToolError((mapFromFile ? mapName : std::string("the built-in viseme map")) + ": " + missing +
                        (mapFromFile ? "" : " (give a mapping with --visemes)"));
    // Blanked after the loop, so the map does not change while it is walked, and after the throw,
    // so a missing viseme leaves the map as it was.
    for (const std::string& key : dropped) map.SetExpression(key, "");
    return dropped;
}

}  // namespace

std::vector<std::string> CheckExpressions(VisemeMap& map, const std::string& treePath, bool mapFromFile,
                                          const std::string& mapName) {
    return CheckTreeExpressions(map, treePath, treePath, mapFromFile, mapName);
}

std::vector<std::string> CheckDemoExpressions(VisemeMap& map, bool mapFromFile, const std::string& mapName) {
    // Has to live until the check returns, since the tree is loaded from a file inside this
    // folder.
    const PrivateFolder scratch;
    if (!scratch.Ok()) throw ToolError("cannot make a private temporary folder");
    const std::string tree = (scratch / "demo.tree").string();
    WriteDemoTree(tree);
    return CheckTreeExpressions(map, tree, "the demo head's library", mapFromFile, mapName);
}

void PrepareOut(const std::string& out) {
    std::error_code error;
    std::filesystem::create_directories(out, error);
    // create_directories reports no error for a folder that already exists, so success is judged
    // by the error code and by what is at the path, not by its return value. The error code form
    // also lets the failure be thrown as a FileError.
    if (error || !std::filesystem::is_directory(out)) throw FileError(out, "cannot create the folder");
    CheckFolderTakesFiles(out);
}


SpeechPlan PlanSpeech(const std::string& text, const std::string& voice, int rate, const VisemeMap& map,
                      std::uint32_t seed) {
    SpeechPlan plan;
    plan.speech = Synthesize(text, voice, rate);
    if (plan.speech.samples.empty()) throw ToolError("espeak-ng produced no sound for the text");
    // Changes plan.speech in place: the plan's phonemes start at their closures, in step with its
    // spans. The cue spans are not carried over.
    SpeechTiming timing = TimeSpeech(text, plan.speech, map, seed);
    plan.spans = std::move(timing.spans);
    plan.sequence = std::move(timing.sequence);
    return plan;
}

namespace {

// The engine plays the sequence as any host would; its frames are drawn
// into r.frames on every core while the engine computes the next, and
// added to the rig file. Returns the key frames' images.
std::map<std::size_t, Image> DrawFrames(Session& session, GltfOutput& gltf, const std::vector<std::size_t>& keys,
                                        float fps, int size, const CameraChoice& camera, std::optional<V3> lookAt,
                                        SpeechRender& r) {
    // Frames are drawn into a temporary folder and reach r.frames only at Commit, so an exception
    // on the way leaves no half-filled set under that name.
    StagedPath stagedFrames(r.frames);
    std::unique_ptr<FramePipeline> pipeline;
    const auto start = Clock::now();
    const PerformanceStats stats = Perform(session, fps, lookAt, [&](const Frame& frame) {
        // Made on the first frame, because the camera is framed on the model's positions in that
        // frame; later frames keep the same camera.
        if (!pipeline) {
            FramePipelineOptions drawing;
            drawing.folder = stagedFrames.Temporary();
            drawing.faces = session.Faces();
            drawing.keep = keys;
            drawing.camera = FrameModel(session.Animator(), frame.positions, camera, size);
            pipeline = std::make_unique<FramePipeline>(drawing);
        }
        pipeline->Submit(frame.index, frame.positions);
        gltf.Add(frame.time, frame.positions);
    });
    std::map<std::size_t, Image> keyImages = pipeline->Finish();
    // Read before the reset below, which destroys the pipeline.
    r.workers = pipeline->WorkerCount();
    // The pipeline was given the temporary folder to draw in, so it is gone before Commit moves
    // that folder.
    pipeline.reset();
    stagedFrames.Commit();
    r.engineSeconds = stats.computeSeconds;
    // Wall time less the engine's share: 10 s in all with 3 s of computing gives 7 s. Adding
    // frames to the rig file and committing the folder count as drawing.
    r.drawingSeconds = Since(start) - stats.computeSeconds;
    return keyImages;
}

void WriteRigFile(GltfOutput& gltf, SpeechRender& r) {
    StagedPath staged(r.glb);
    r.glbLines = gltf.Write(staged.Temporary());
    staged.Commit();
    // The writer names the file it wrote: the temporary one.
    const std::size_t at = r.glbLines.find(staged.Temporary());
    // Only the first mention is replaced; a text that does not name the temporary file stays as it
    // is.
    if (at != std::string::npos) r.glbLines.replace(at, staged.Temporary().size(), r.glb);
}

}  // namespace

// Plays the sequence on the model and writes the frames, sheet, rig file, player page and video
// into out. The order matters: the frame count needs the loaded sequence, the rig file needs every
// frame added, and the video is encoded from the committed frames. The WAV must already be in
// place.
SpeechRender RenderSpeech(const std::string& model, const std::string& treePath, const std::string& sequencePath,
                          const std::string& wav, const std::string& out, float fps, int size,
                          const CameraChoice& camera, std::optional<V3> lookAt) {
    const std::filesystem::path dir(out);
    SpeechRender r;
    Session session;
    session.LoadModel(model);
    session.LoadTree(treePath);
    session.LoadSequence(sequencePath);
    r.eyes = session.Prepare();

    r.frames = (dir / "frames").string();
    r.sheet = (dir / "contact-sheet.png").string();
    r.glb = (dir / "speech.glb").string();
    const std::size_t n = FrameCount(session.SequenceLength(), fps);
    r.frameCount = n;
    const std::vector<std::size_t> keys = KeyFrames(n);
    // Created before the drawing, since DrawFrames adds each frame to it as it is played.
    GltfOutput gltf(GltfOptions{}, session, fps, out);  // the rig, with its player page; its frames kept in out
    const std::map<std::size_t, Image> keyImages = DrawFrames(session, gltf, keys, fps, size, camera, lookAt, r);
    r.keyFrames = keys.size();
    {
        StagedPath staged(r.sheet);
        WritePng(staged.Temporary(), KeyFrameSheet(session, keyImages, keys, fps));
        staged.Commit();
    }
    WriteRigFile(gltf, r);
    // The page gets bare file names: a WAV at out/speech.wav is passed as speech.wav.
    r.pageLines = WritePlayerPage(out, "speech.glb", std::filesystem::path(wav).filename().string(),
                                  CaptionsFromSequence(session.Sequencer()));
    const auto encoding = Clock::now();
    // A missing or failing ffmpeg does not throw: r.mp4 then holds a line beginning "no MP4" in
    // place of the path, and the other files stay.
    r.mp4 = EncodeMp4WithAudio(r.frames, wav, (dir / "speech.mp4").string(), fps);
    r.encodingSeconds = Since(encoding);
    return r;
}

namespace {

void CheckSayOptions(const SayOptions& o) {
    // The two sides differ when exactly one of the paths is given. RunSay relies on this when it
    // takes an empty model to mean the demo head.
    if (o.model.empty() != o.tree.empty()) throw ToolError("--model and --tree go together");
    if (o.out.empty()) throw ToolError("--out: a folder is required");
}

// The files of the speech, written before the frames are drawn.
struct SpeechFiles {
    std::string wav, sequence, cues;
};

// Shared by the writer that makes the sound and the list of files, so both name the same path.
std::string SpeechWavPath(const SayOptions& o) { return (std::filesystem::path(o.out) / "speech.wav").string(); }

// The sound was written while it was made: it goes into place first.
SpeechFiles WriteSpeechFiles(const SayOptions& o, WavWriter& wav, const std::vector<VisemeSpan>& cues,
                             const std::vector<unsigned char>& sequence) {
    const std::filesystem::path dir(o.out);
    const SpeechFiles f{SpeechWavPath(o), (dir / "speech.sequence").string(), (dir / "speech.cues.json").string()};
    wav.Commit();
    WriteFileBytes(f.sequence, sequence);
    WriteCues(f.cues, cues);
    // A second copy of the cues, at the path the user asked for, beside the one in the output
    // folder.
    if (!o.cues.empty()) WriteCues(o.cues, cues);
    return f;
}

// The speech, its sound written into speech.wav as it was made (the file
// not yet in place): no more of the sound is held than the library's block.
struct StreamedSpeech {
    Speech speech;
    std::unique_ptr<WavWriter> wav;
};

StreamedSpeech SynthesizeToWav(const std::string& text, const SayOptions& o) {
    StreamedSpeech s;
    // The writer needs the rate when it is made, before the first samples arrive, so the library
    // is asked for it ahead of the synthesis.
    s.wav = std::make_unique<WavWriter>(SpeechWavPath(o), SynthesisRate());
    // Progress counts in int: the character count is capped at 2147483647 before the cast, and so
    // is each step, so a huge text cannot turn the count negative.
    Progress progress("speaking", static_cast<int>(std::min<std::size_t>(CharacterCount(text), 0x7FFFFFFF)));
    s.speech = SynthesizeInto(
        text, o.voice, o.rate, [&](const std::int16_t* samples, std::size_t count) { s.wav->Write(samples, count); },
        [&](std::size_t done, std::size_t) { progress.Step(static_cast<int>(std::min<std::size_t>(done, 0x7FFFFFFF))); });
    progress.Finish();
    // Thrown while the WAV is still uncommitted, so an empty sound does not take the place of
    // speech.wav.
    if (s.speech.SampleCount() == 0) throw ToolError("espeak-ng produced no sound for the text");
    return s;
}

// What the run wrote and how long each stage took.
struct SayReport {
    // Holds references to RunSay's locals, so a report must not outlive the call that prints it.
    const SayOptions& o;
    const Speech& speech;
    const std::vector<VisemeSpan>& spans;
    const SpeechFiles& files;
    bool demo;
    const std::string &model, &treePath;
    const std::vector<std::string>& dropped;
    const SpeechRender& r;
    double synthesisSeconds, sequenceSeconds;
};

void PrintSayReport(const SayReport& p) {
    const SayOptions& o = p.o;
    const SpeechRender& r = p.r;
    std::printf("speech: %.2f s, %zu phonemes, %zu visemes (voice %s, %d words per minute)\n", p.speech.Seconds(),
                p.speech.phonemes.size(), p.spans.size(), o.voice.c_str(), o.rate);
    std::printf("wrote %s\n      %s\n      %s\n", p.files.wav.c_str(), p.files.sequence.c_str(), p.files.cues.c_str());
    if (!o.cues.empty()) std::printf("      %s\n", o.cues.c_str());
    if (p.demo) std::printf("      %s\n      %s (the demo head)\n", p.model.c_str(), p.treePath.c_str());
    std::printf("wrote %zu frames (%g fps, %d eyes tracked, drawn on %d threads) in %s\n", r.frameCount,
                static_cast<double>(o.fps), r.eyes, r.workers, r.frames.c_str());
    std::printf("wrote %s (%zu key frames)\n", r.sheet.c_str(), r.keyFrames);
    std::printf("%s\n%s\n", r.glbLines.c_str(), r.pageLines.c_str());
    // rfind from position 0 matches only at the start of the line. EncodeMp4WithAudio's failure
    // lines begin with "no MP4" and are printed as they are; a path gets "wrote " before it. The
    // two must keep the same prefix.
    std::printf("%s%s\n", r.mp4.rfind("no MP4", 0) == 0 ? "" : "wrote ", r.mp4.c_str());
    for (const std::string& g : p.dropped) std::printf("note: no %s gesture (the tree lacks its expression)\n", g.c_str());
    std::printf("time: synthesis %.3f s, sequence %.3f s, engine %.3f s, drawing %.3f s, encoding %.3f s\n",
                p.synthesisSeconds, p.sequenceSeconds, r.engineSeconds, r.drawingSeconds, r.encodingSeconds);
}

}  // namespace

// Runs the whole command. ComposeSay calls speak and then head, and both hooks fill locals here:
// the WAV writer, the synthesis time and, for the demo, the head's paths. These are read only
// after ComposeSay returns.
void RunSay(const SayOptions& o) {
    CheckSayOptions(o);
    const bool demo = o.model.empty();
    std::string model = o.model, treePath = o.tree;
    std::unique_ptr<WavWriter> wav;
    double synthesisSeconds = 0;
    SayHooks hooks;
    // Synthesis first: a voice or rate it refuses stops the run before
    // anything is written. The sound goes into speech.wav as it is made.
    hooks.speak = [&](const std::string& text) {
        // Inside the hook rather than before ComposeSay, so a bad text, mapping or head file stops
        // the run before the output folder is created. It also has to precede the WAV writer,
        // whose file belongs in that folder.
        PrepareOut(o.out);
        const auto start = Clock::now();
        StreamedSpeech streamed = SynthesizeToWav(text, o);
        synthesisSeconds = Since(start);
        // Moved out to RunSay, as the streamed speech ends with this hook while the file still
        // awaits its Commit.
        wav = std::move(streamed.wav);
        return std::move(streamed.speech);
    };
    hooks.head = [&] {
        // A head the user gave is used from its own paths, with nothing written for it.
        if (!demo) return;
        const DemoPaths paths = WriteDemoHeadFiles(o.out);
        model = paths.model;
        treePath = paths.tree;
    };
    // Gets the paths from the options, still empty for the demo, and so checks the map against the
    // demo head's library; model and treePath change only in the head hook.
    ComposedSay said = ComposeSay({o.text, o.textFile, o.maxChars, o.visemes, o.model, o.tree, o.seed}, hooks);

    const SpeechFiles files = WriteSpeechFiles(o, *wav, said.timing.cues, said.sequence);
    // The engine reads the sequence from its file: neither form is held while
    // it plays (the description went as it was encoded).
    std::vector<unsigned char>().swap(said.sequence);
    wav.reset();  // its emptied temporary folder goes with it
    const SpeechRender r = RenderSpeech(model, treePath, files.sequence, files.wav, o.out, o.fps, o.size, o.camera, o.lookAt);
    PrintSayReport({o, said.speech, said.timing.spans, files, demo, model, treePath, said.dropped, r, synthesisSeconds,
                    said.sequenceSeconds});
}

void PrintVoices() {
    // The widths pad but do not cut: a longer name pushes the identifier to the right.
    for (const VoiceInfo& v : ListVoices())
        std::printf("%-12s %-24s %s\n", v.language.c_str(), v.name.c_str(), v.identifier.c_str());
}

}  // namespace Tavora::Tool
