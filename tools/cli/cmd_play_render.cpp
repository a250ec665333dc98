// tavora play and tavora render: any model, library and sequence.
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "common/folder_lock.h"
#include "common/performance.h"
#include "common/session.h"
#include "common/tool_error.h"
#include "gltf/glb_writer.h"
#include "gltf/gltf_options.h"
#include "render/frame_pipeline.h"

namespace Tavora::Tool {

namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
    // The size test comes first because the subtraction is unsigned: a suffix longer than s would
    // wrap round to a huge position.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Lowers only s, its own copy, so the suffix must be given in lower case: "Head.GLB" matches
// ".glb".
bool EndsWithIgnoringCase(std::string s, const std::string& suffix) {
    // The cast to unsigned char matters for UTF-8 names, since tolower is undefined for negative
    // values other than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return EndsWith(s, suffix);
}

// Splits at commas and needs three finite numbers: "0,1.5,2" gives a point, "1,2" fails the count
// after the loop and "1,,3" fails on its empty part.
V3 ParsePoint(const std::string& text) {
    std::stringstream in(text);
    std::string part;
    float v[3];
    int i = 0;
    while (std::getline(in, part, ',')) {
        // The i == 3 test must stay first: it stops a fourth part before v[i] would be written
        // past the end of the array.
        if (i == 3 || !ParseFiniteFloat(part, v[i])) throw ToolError("--look-at " + text + ": expected X,Y,Z");
        ++i;
    }
    if (i != 3) throw ToolError("--look-at " + text + ": expected X,Y,Z");
    return {v[0], v[1], v[2]};
}

struct PlayOptions {
    std::string model, tree, sequence, out, lookAt;
    float fps = 30;
    int size = 512;
    CameraChoice camera;
    GltfOptions gltf;
};

// Loads the model, library and sequence, then lets Perform hand over the frames one by one. The
// ending of --out picks what receives them: a glTF animation for .glb in any case, otherwise a
// folder of PNG files. Both branches fill stats for the closing line.
void RunPlay(const PlayOptions& o) {
    // A file name play does not write would otherwise become a folder.
    for (const char* other : {".png", ".jpg", ".jpeg", ".mp4", ".gltf", ".gif", ".webm"})
        if (EndsWithIgnoringCase(o.out, other))
            throw ToolError("--out " + o.out + ": play writes a .glb file or a folder of PNG frames");
    Session session;
    session.LoadModel(o.model);
    session.LoadTree(o.tree);
    session.LoadSequence(o.sequence);
    const int eyes = session.Prepare();
    // Stays empty without --look-at, which leaves the eyes on the moving target; an empty text
    // must not reach ParsePoint, which would refuse it.
    std::optional<V3> target;
    if (!o.lookAt.empty()) target = ParsePoint(o.lookAt);
    // The range check on --fps keeps the rate between 1 and 240, so no zero rate comes in from the
    // command line.
    const std::size_t n = FrameCount(session.SequenceLength(), o.fps);
    PerformanceStats stats;
    if (EndsWithIgnoringCase(o.out, ".glb")) {
        if (session.Faces() == nullptr)
            std::fprintf(stderr, "tavora: warning: %s has no faces file beside it: %s holds points only\n",
                         o.model.c_str(), o.out.c_str());
        // A baked file holds every frame: refuse one too large before playing.
        if (o.gltf.kind == "bake")
            CheckGlbSize(o.out, n, static_cast<std::uint64_t>(session.VertexCount()), session.Faces());
        // Collects the frames while Perform runs; the file is written by the Write call after the
        // last one.
        GltfOutput gltf(o.gltf, session, o.fps);
        stats = Perform(session, o.fps, target, [&](const Frame& frame) { gltf.Add(frame.time, frame.positions); });
        std::printf("%s\n", gltf.Write(o.out).c_str());
    } else {
        // One run at a time writes frames into a folder: a second stops
        // here, before it removes or adds any.
        const FolderLock lock(o.out);
        // Declared after the folder lock and so destroyed before it: the lock is still held while
        // the pipeline shuts down, also when an exception leaves this block.
        std::unique_ptr<FramePipeline> pipeline;
        stats = Perform(session, o.fps, target, [&](const Frame& frame) {
            // The pipeline is built on the first frame because the camera is fitted to that
            // frame's positions. Later frames reuse it, so the view stays still while the head
            // moves; fitting each frame anew would make the picture follow the motion.
            if (!pipeline) {
                FramePipelineOptions drawing;
                drawing.folder = o.out;
                drawing.faces = session.Faces();
                drawing.camera = FrameModel(session.Animator(), frame.positions, o.camera, o.size);
                pipeline = std::make_unique<FramePipeline>(drawing);
            }
            pipeline->Submit(frame.index, frame.positions);
        });
        pipeline->Finish();
        std::printf("wrote %zu frames into %s%s\n", stats.frameCount, o.out.c_str(),
                    session.Faces() == nullptr ? " (no faces file: drawn as points)" : "");
    }
    std::printf("%d eyes tracked; %s\n", eyes, EngineTimeLine(stats).c_str());
}

// Unlike play, render can do without a tree; each expression is kept as the raw NAME=VALUE text
// until RunRender splits it.
struct RenderOptions {
    std::string model, tree, out;
    std::vector<std::string> expressions;
    int size = 512;
    CameraChoice camera;
};

// Checks the file name before loading anything, then turns the expressions into a pose, poses the
// model once and draws it.
void RunRender(const RenderOptions& o) {
    if (!EndsWithIgnoringCase(o.out, ".png"))
        throw ToolError("--out " + o.out + ": render writes PNG files only; give a name ending in .png");
    Session session;
    session.LoadModel(o.model);
    if (!o.tree.empty()) session.LoadTree(o.tree);
    session.Prepare();
    std::vector<std::pair<std::string, float>> pose;
    for (const std::string& e : o.expressions) {
        // Splits at the first equals sign: "Smile=0.5" gives Smile and 0.5. "=1" has no name,
        // "Smile=" leaves an empty number and "A=B=1" leaves "B=1", so all three are refused.
        const std::size_t eq = e.find('=');
        float value = 0;
        if (eq == std::string::npos || eq == 0 || !ParseFiniteFloat(e.substr(eq + 1), value))
            throw ToolError("--expression " + e + ": expected NAME=VALUE with a finite VALUE");
        // Both ends are allowed: -1 and 1 pass, 1.01 is refused rather than clamped.
        if (value < -1 || value > 1)
            throw ToolError("--expression " + e + ": the value must be in [-1, 1], the range an expression takes");
        // Keeps the order of the list; a name given twice makes two entries, which are not merged
        // here.
        pose.emplace_back(e.substr(0, eq), value);
    }
    std::vector<V3> positions;
    session.PoseFrame(pose, positions);
    // The camera is fitted to the posed positions, the same ones that are drawn, so the pose must
    // be computed first.
    WritePng(o.out, Render(positions, session.Faces(), FrameModel(session.Animator(), positions, o.camera, o.size)));
    std::printf("wrote %s%s\n", o.out.c_str(), session.Faces() == nullptr ? " (no faces file: drawn as points)" : "");
}

}  // namespace

void AddPlayCommand(CLI::App& app, Runner& run) {
    // Shared because CLI11 writes into these fields after this function has returned, and RunPlay
    // reads them later still.
    auto o = std::make_shared<PlayOptions>();
    CLI::App* play = app.add_subcommand("play", "Play a sequence on a model with an expression library");
    play->add_option("--model", o->model, "Model image (its triangles come from a .faces file beside it)")->required();
    play->add_option("--tree", o->tree, "Tree file (expression library)")->required();
    play->add_option("--sequence", o->sequence, "Sequence file")->required();
    play->add_option("--fps", o->fps, "Frames per second")->capture_default_str()->check(FiniteRange(1, 240));
    play->add_option("--look-at", o->lookAt, "Point X,Y,Z the eyes look at (default: a moving target)");
    play->add_option("--size", o->size, "Frame size in pixels")->capture_default_str()->check(CLI::Range(16, 4096));
    AddCameraOptions(*play, o->camera);
    play->add_option("--out", o->out, "A .glb file for the animation, or a folder for PNG frames")->required();
    AddGltfOptions(*play, o->gltf);
    // Parsing only stores the work in run. The inner lambda holds its own pointer to the options,
    // so they live as long as run does.
    play->callback([&run, o] { run = [o] { RunPlay(*o); }; });
}

void AddRenderCommand(CLI::App& app, Runner& run) {
    auto o = std::make_shared<RenderOptions>();
    CLI::App* render = app.add_subcommand("render", "Render one pose of a model to a PNG");
    render->add_option("--model", o->model, "Model image")->required();
    render->add_option("--tree", o->tree, "Tree file with the expressions to apply");
    // A vector option gathers repeated uses, so --expression A=1 --expression B=0.5 arrives as two
    // texts; their form and range are checked in RunRender, not by the parser.
    render->add_option("--expression", o->expressions, "NAME=VALUE, repeatable; VALUE in [-1, 1]");
    render->add_option("--size", o->size, "Image size in pixels")->capture_default_str()->check(CLI::Range(16, 4096));
    AddCameraOptions(*render, o->camera);
    render->add_option("--out", o->out, "PNG file to write")->required();
    render->callback([&run, o] { run = [o] { RunRender(*o); }; });
}

}  // namespace Tavora::Tool
