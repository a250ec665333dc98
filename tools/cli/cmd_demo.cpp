// tavora demo: generates the demo head's files, speaks the demo sentence,
// plays the performance with eye tracking and writes pictures, a video with
// the sound and a glTF animation with its page.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "cli/commands.h"
#include "common/atomic_file.h"
#include "common/folder_lock.h"
#include "cli/option_checks.h"
#include "common/performance.h"
#include "common/session.h"
#include "demo/demo_files.h"
#include "demo/demo_sequence.h"
#include "gltf/glb_writer.h"
#include "gltf/gltf_options.h"
#include "gltf/player_page.h"
#include "render/frame_pipeline.h"
#include "speech/mux_audio.h"
#include "speech/spoken_demo.h"

namespace Tavora::Tool {

namespace {

// The initial values are also the defaults that the help text shows, through capture_default_str.
struct DemoOptions {
    std::string out = "tavora-demo";
    float fps = 30;
    int size = 512;
    CameraChoice camera;
    GltfOptions gltf;
};

// The steps depend on each other's files: the speech files must exist before the session loads
// them, and the frames must be in their final folder before the video is encoded. The summary is
// printed last, once every output has been attempted.
void RunDemo(const DemoOptions& o) {
    const SpokenDemo spoken = WriteSpokenDemoFiles(o.out);
    const DemoPaths& paths = spoken.paths;
    Session session;
    session.LoadModel(paths.model);
    session.LoadTree(paths.tree);
    session.LoadSequence(paths.sequence);
    const int eyes = session.Prepare();

    const std::filesystem::path dir(o.out);
    const std::string framesDir = (dir / "frames").string();
    const std::string sheet = (dir / "contact-sheet.png").string();
    const std::string glb = (dir / "demo.glb").string();
    // The sequence's length and the frame rate fix the number of frames up front; the size check,
    // the choice of key frames and the summary all use it.
    const std::size_t n = FrameCount(session.SequenceLength(), o.fps);
    // Only the "bake" kind is checked here, from the frame and vertex counts. It happens before
    // the first frame is drawn, so a refusal costs no rendering.
    if (o.gltf.kind == "bake") CheckGlbSize(glb, n, static_cast<std::uint64_t>(session.VertexCount()), session.Faces());
    const std::vector<std::size_t> keys = KeyFrames(n);

    // The frames are drawn into a folder of their own and put in place
    // whole; the camera frames the first frame.
    StagedPath stagedFrames(framesDir);
    // Starts empty because its options need the positions of the first frame, which exist only
    // once Perform calls back.
    std::unique_ptr<FramePipeline> pipeline;
    GltfOutput gltf(o.gltf, session, o.fps);
    const PerformanceStats stats = Perform(session, o.fps, std::nullopt, [&](const Frame& frame) {
        // True on the first frame only. The camera is worked out once from that frame's positions
        // and is not computed again for later ones.
        if (!pipeline) {
            FramePipelineOptions drawing;
            drawing.folder = stagedFrames.Temporary();
            drawing.faces = session.Faces();
            drawing.keep = keys;
            drawing.camera = FrameModel(session.Animator(), frame.positions, o.camera, o.size);
            pipeline = std::make_unique<FramePipeline>(drawing);
        }
        // Each frame goes both to the drawing threads and to the glTF output, so pictures and
        // animation come from the same single pass over the performance.
        pipeline->Submit(frame.index, frame.positions);
        gltf.Add(frame.time, frame.positions);
    });
    // Finish must come before Commit, so that the staged folder is complete when it takes its
    // final name. It also returns the images of the frames listed in drawing.keep, from which the
    // contact sheet is built.
    const std::map<std::size_t, Image> keyImages = pipeline->Finish();
    stagedFrames.Commit();
    WritePng(sheet, KeyFrameSheet(session, keyImages, keys, o.fps));
    const std::string glbLine = gltf.Write(glb);
    // Reads the pictures from framesDir, which is in place only after Commit.
    const std::string mp4 = EncodeMp4WithAudio(framesDir, spoken.wav, (dir / "demo.mp4").string(), o.fps);

    // The rig builder gives every joint one muscle that carries its skin;
    // the rest are the facial muscles.
    const int muscles = session.Animator().GetMuscleCount(), joints = session.Animator().GetJointCount();
    // With 40 muscles and 5 joints this reports 35 facial muscles and 5 that carry skin.
    std::printf("demo head: %d vertices, %d facial muscles (and %d that carry the joints' skin), %d joints, "
                "%d eyes tracked\n",
                stats.vertexCount, muscles - joints, joints, joints, eyes);
    std::printf("speech: %.2f s, %zu phonemes (espeak-ng, voice %s)\n", spoken.seconds, spoken.phonemes, kDemoVoice);
    std::printf("wrote %s\n      %s\n      %s\n      %s\n      %s\n", paths.model.c_str(), paths.faces.c_str(),
                paths.tree.c_str(), paths.sequence.c_str(), spoken.wav.c_str());
    // The pipeline is still asked for its thread count here, so it must be kept alive after
    // Finish.
    std::printf("wrote %zu frames (%g fps, drawn on %d threads) in %s\n", n, static_cast<double>(o.fps),
                pipeline->WorkerCount(), framesDir.c_str());
    std::printf("wrote %s (%zu key frames)\n", sheet.c_str(), keys.size());
    std::printf("%s\n", glbLine.c_str());
    // The page is written for the "rig" kind only, and it refers to the .glb and the sound by bare
    // file name.
    if (o.gltf.kind == "rig")
        std::printf("%s\n", WritePlayerPage(o.out, "demo.glb", "demo.wav", CaptionsFromSequence(session.Sequencer())).c_str());
    // The encoder's result is either a path or a message that starts with "no MP4"; the message is
    // printed as it is, without "wrote".
    std::printf("%s%s\n", mp4.rfind("no MP4", 0) == 0 ? "" : "wrote ", mp4.c_str());
    std::printf("%s\n", EngineTimeLine(stats).c_str());
}

}  // namespace

void AddDemoCommand(CLI::App& app, Runner& run) {
    auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = app.add_subcommand("demo", "Generate the demo head's files, play its performance and write "
                                                "a contact sheet, PNG frames, an MP4 and an animated .glb");
    demo->add_option("--out", options->out, "Folder to write into")->capture_default_str();
    demo->add_option("--fps", options->fps, "Frames per second")->capture_default_str()->check(FiniteRange(1, 240));
    demo->add_option("--size", options->size, "Frame width and height in pixels")
        ->capture_default_str()
        ->check(CLI::Range(16, 4096));
    AddCameraOptions(*demo, options->camera);
    AddGltfOptions(*demo, options->gltf);
    demo->callback([&run, options] {
        run = [options] {
            // Taken when the command runs, not while options are parsed, and held until RunDemo
            // returns or throws.
            const FolderLock lock(options->out);
            RunDemo(*options);
        };
    });
}

}  // namespace Tavora::Tool
