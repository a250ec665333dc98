// tavora lipsync: a head speaking a recording. Lip sync from the audio
// (aligned to its transcript when there is one), the sequence and cues,
// and with --render the pictures, the video with the recording's sound
// and the glTF.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "common/atomic_file.h"
#include "common/folder_lock.h"
#include "authoring/sequence_desc.h"
#include "common/tool_error.h"
#include "demo/demo_files.h"
#include "lipsync/audio_input.h"
#include "lipsync/lipsync.h"
#include "lipsync/phone_recognizer.h"
#include "speech/say_pipeline.h"
#include "visemes/cues.h"
#include "visemes/speech_sequence.h"

namespace Tavora::Tool {

namespace {

struct LipsyncCommand {
    std::string audio, text, textFile, lang = "en-us", visemes, cues, out, render, model, tree, acousticModel;
    float fps = 30;
    int size = 512;
    CameraChoice camera;
    std::uint32_t seed = 0;
    std::size_t maxChars = kDefaultMaxChars;
};

// The folder of path must exist and take a new file; found out before any work.
void CheckWritable(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::absolute(path).parent_path();
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw FileError(path, "is a folder");
    if (!std::filesystem::is_directory(parent, error)) throw FileError(path, "its folder does not exist");
    try {
        CheckFolderTakesFiles(parent.string());
    } catch (const ToolError&) {
        throw FileError(path, "cannot write there");
    }
}

// The options checked and the outputs found writable before any work.
// With --render the sequence and the cues also go into DIR; returns the
// cue file there ("" without --render).
std::string PrepareOutputs(LipsyncCommand& c) {
    if (c.model.empty() != c.tree.empty()) throw ToolError("--model and --tree go together");
    if (c.out.empty() && c.render.empty()) throw ToolError("--out: a sequence file is required (or --render DIR)");
    if (!c.render.empty()) PrepareOut(c.render);
    const std::string renderCues = c.render.empty() ? "" : (std::filesystem::path(c.render) / "speech.cues.json").string();
    if (c.out.empty()) c.out = (std::filesystem::path(c.render) / "speech.sequence").string();
    return renderCues;
}

// The frames, the video with the recording's own sound (its rate and
// channels) and the .glb.
void RenderRecording(const LipsyncCommand& c, const std::string& model, const std::string& treePath) {
    const std::string wav = (std::filesystem::path(c.render) / "speech.wav").string();
    CopyAsWav(c.audio, wav);
    const SpeechRender r = RenderSpeech(model, treePath, c.out, wav, c.render, c.fps, c.size, c.camera, {});
    std::printf("wrote %zu frames (%g fps) in %s\n", r.frameCount, static_cast<double>(c.fps), r.frames.c_str());
    std::printf("wrote %s\n      %s\n", r.sheet.c_str(), r.glb.c_str());
    std::printf("%s%s\n", r.mp4.rfind("no MP4", 0) == 0 ? "" : "wrote ", r.mp4.c_str());
}

void RunLipsync(LipsyncCommand c) {
    // One run at a time writes into the render folder: a second stops here.
    std::optional<FolderLock> lock;
    if (!c.render.empty()) lock.emplace(c.render);
    const std::string renderCues = PrepareOutputs(c);
    const std::string text = c.text.empty() && c.textFile.empty() ? std::string() : ReadText(c.text, c.textFile, c.maxChars);
    VisemeMap map = c.visemes.empty() ? BuiltinVisemeMap() : LoadVisemeMap(c.visemes);
    // The head's expressions must be there before the sequence names them:
    // found out before the recognition and before any file is written.
    if (!c.render.empty() && c.model.empty())
        CheckDemoExpressions(map, !c.visemes.empty(), c.visemes);
    else if (!c.tree.empty())
        CheckExpressions(map, c.tree, !c.visemes.empty(), c.visemes);
    CheckWritable(c.out);
    if (!c.cues.empty()) CheckWritable(c.cues);

    LipsyncOptions options;
    options.text = text;
    options.voice = c.lang;
    options.acousticModel = c.acousticModel;
    options.progress = true;
    const auto start = std::chrono::steady_clock::now();
    const LipsyncResult result = Lipsync(c.audio, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& note : result.notes) std::printf("note: %s\n", note.c_str());
    // Which stretches followed the transcript and which were heard by other means.
    if (result.spans.size() > 1) {
        std::fprintf(stderr, "lip sync by stretch:");
        for (const LipsyncSpan& s : result.spans)
            std::fprintf(stderr, " %.2f-%.2f s %s;", s.start, s.end, MethodKey(s.method));
        std::fprintf(stderr, "\n");
    }

    std::string model = c.model, treePath = c.tree;
    if (!c.render.empty() && model.empty()) {
        const DemoPaths paths = WriteDemoHeadFiles(c.render);
        model = paths.model;
        treePath = paths.tree;
    }

    const std::vector<VisemeSpan> spans = TimeVisemes(result.phonemes, map, result.seconds);
    Authoring::SequenceDesc sequence = BuildSpeechSequence(text, spans, map, c.seed);
    // Without a transcript there is no text to show.
    if (text.empty())
        std::erase_if(sequence.tracks, [](const Authoring::TrackDesc& t) { return t.name == kTextTrack; });
    WriteFileBytes(c.out, Authoring::EncodeSequence(sequence));
    // JSON cues say how each stretch was lip-synced, besides the cues.
    const auto writeCues = [&](const std::string& path) {
        if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".tsv") == 0) return WriteCues(path, spans);
        const std::string json = CuesJsonWithMethods(CuesJson(spans), result.spans);
        WriteFileBytes(path, json.data(), json.size());
    };
    if (!c.cues.empty()) writeCues(c.cues);
    if (!renderCues.empty()) writeCues(renderCues);
    std::printf("audio: %.2f s, %zu phonemes, %zu visemes (%s) in %.2f s\n", result.seconds, result.phonemes.size(),
                spans.size(), MethodName(result.method), seconds);
    std::printf("wrote %s\n", c.out.c_str());
    if (!c.cues.empty()) std::printf("wrote %s\n", c.cues.c_str());
    if (c.render.empty()) return;
    std::printf("wrote %s\n", renderCues.c_str());
    RenderRecording(c, model, treePath);
}

}  // namespace

void AddLipsyncCommand(CLI::App& app, Runner& run) {
    auto c = std::make_shared<LipsyncCommand>();
    CLI::App* cmd = app.add_subcommand("lipsync", "Lip sync from a recording, with or without its transcript: a "
                                                  "sequence, cues, and with --render the frames, MP4 and .glb");
    cmd->add_option("AUDIO", c->audio, "The recording (WAV, FLAC, AIFF ...; other formats through ffmpeg)")->required();
    cmd->add_option("--text", c->text, "Its transcript");
    cmd->add_option("--text-file", c->textFile, "Read the transcript from this file");
    cmd->add_option("--max-chars", c->maxChars, "Refuse transcripts longer than this many characters")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    cmd->add_option("--lang", c->lang, "Language (an espeak-ng voice: en-us, de, fr ...)")->capture_default_str();
    cmd->add_option("--visemes", c->visemes, "Mapping file: phonemes to visemes, visemes to expressions (JSON)");
    cmd->add_option("--cues", c->cues, "Also write the cues here (.json, or .tsv for start<TAB>value lines)");
    cmd->add_option("--out", c->out, "The sequence file to write (default with --render: DIR/speech.sequence)");
    cmd->add_option("--render", c->render,
                    "Folder for the frames, contact sheet, MP4 with the sound, .glb, cues and sequence");
    cmd->add_option("--model", c->model, "Model image to render (default: the built-in demo head)");
    cmd->add_option("--tree", c->tree, "Tree file with the viseme expressions (with --model)");
    cmd->add_option("--acoustic-model", c->acousticModel, "PocketSphinx's US English model folder")
        ->default_str(DefaultAcousticModelFolder());
    cmd->add_option("--fps", c->fps, "Frames per second")->capture_default_str()->check(CLI::Range(1.0f, 240.0f));
    cmd->add_option("--size", c->size, "Frame size in pixels")->capture_default_str()->check(CLI::Range(16, 4096));
    AddCameraOptions(*cmd, c->camera);
    cmd->add_option("--seed", c->seed, "Seed of the blinks and head movements")->capture_default_str();
    cmd->callback([&run, c] { run = [c] { RunLipsync(*c); }; });
}

}  // namespace Tavora::Tool
