// tavora demo: generates the demo head's files, plays the performance with
// eye tracking and writes pictures, a video and a glTF animation.
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "demo_files.h"
#include "gltf/gltf_options.h"
#include "gltf/player_page.h"
#include "performance.h"
#include "session.h"

namespace Tavora::Tool {

namespace {

struct DemoOptions {
    std::string out = "tavora-demo";
    float fps = 30;
    int size = 512;
    GltfOptions gltf;
};

// Plays the performance once: the callback hands vertices to the glTF output during the run, and
// the returned frames are drawn as images for the contact sheet and the video.
void RunDemo(const DemoOptions& o) {
    const DemoPaths paths = WriteDemoFiles(o.out);
    Session session;
    session.LoadModel(paths.model);
    session.LoadTree(paths.tree);
    session.LoadSequence(paths.sequence);
    const int eyes = session.Prepare();
    GltfOutput gltf(o.gltf, session, o.fps);
    const Performance performance =
        Perform(session, o.fps, std::nullopt, [&](std::uint32_t t, const std::vector<V3>& v) { gltf.Add(t, v); });

    const std::filesystem::path dir(o.out);
    const std::string framesDir = (dir / "frames").string();
    // One camera, set from the first frame, serves them all; this needs at least one frame.
    const Camera camera = CameraFor(performance.frames[0], true, o.size);
    const std::vector<Image> images = WriteFrames(framesDir, performance, session.Faces(), camera);
    // Key frames: twelve spread over the performance.
    std::vector<Image> keys;
    const std::size_t n = images.size();
    const std::size_t count = std::min<std::size_t>(12, n);
    // Indices run from the first frame to the last: with n = 100 and count = 12, k = 1 gives 99 /
    // 11 = 9 and k = 11 gives 99. A single frame takes index 0, which avoids dividing by zero.
    for (std::size_t k = 0; k < count; ++k) keys.push_back(images[count > 1 ? k * (n - 1) / (count - 1) : 0]);
    const std::string sheet = (dir / "contact-sheet.png").string();
    WritePng(sheet, ContactSheet(keys, 4, 2));
    const std::string glb = (dir / "demo.glb").string();
    const std::string glbLine = gltf.Write(glb);
    const std::string mp4 = EncodeMp4(framesDir, (dir / "demo.mp4").string(), o.fps);

    std::printf("demo head: %d vertices, %d muscles, %d joints, %d eyes tracked\n", performance.vertexCount,
                session.Animator().GetMuscleCount(), session.Animator().GetJointCount(), eyes);
    std::printf("wrote %s\n      %s\n      %s\n      %s\n", paths.model.c_str(), paths.faces.c_str(),
                paths.tree.c_str(), paths.sequence.c_str());
    std::printf("wrote %zu frames (%g fps) in %s\n", n, static_cast<double>(o.fps), framesDir.c_str());
    std::printf("wrote %s (%zu key frames)\n", sheet.c_str(), keys.size());
    std::printf("%s\n", glbLine.c_str());
    if (o.gltf.kind == "rig")
        std::printf("%s\n", WritePlayerPage(o.out, "demo.glb", "", CaptionsFromSequence(session.Sequencer())).c_str());
    // Searching at position 0 tests only the start of the string, so a "no MP4" message prints
    // without "wrote " before it.
    std::printf("%s%s\n", mp4.rfind("no MP4", 0) == 0 ? "" : "wrote ", mp4.c_str());
    // For example, 0.3 s over 150 frames is 0.002 s each, printed as 2.000 ms; 10000 vertices per
    // frame then make 5.0 million per second.
    const double perFrame = performance.computeSeconds / static_cast<double>(n);
    std::printf("engine time: %.3f ms per frame, %.1f million vertices per second\n", perFrame * 1e3,
                static_cast<double>(performance.vertexCount) / perFrame / 1e6);
}

}  // namespace

void AddDemoCommand(CLI::App& app, Runner& run) {
    // Shared, because the parser fills the options through the references bound below after this
    // function has returned.
    auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = app.add_subcommand("demo", "Generate the demo head's files, play its performance and write "
                                                "a contact sheet, PNG frames, an MP4 and an animated .glb");
    demo->add_option("--out", options->out, "Folder to write into")->capture_default_str();
    demo->add_option("--fps", options->fps, "Frames per second")->capture_default_str()->check(CLI::Range(1.0f, 240.0f));
    demo->add_option("--size", options->size, "Frame width and height in pixels")
        ->capture_default_str()
        ->check(CLI::Range(16, 4096));
    AddGltfOptions(*demo, options->gltf);
    // Parsing only stores the job in run, which is held by reference and must outlive the parse;
    // the job keeps its own share of the options.
    demo->callback([&run, options] { run = [options] { RunDemo(*options); }; });
}

}  // namespace Tavora::Tool
