// The frames of `say` show the face large enough to read the mouth: with
// the demo head, the demo head imported from its own file, and a
// full-body character (Mr. Fixit, Assimp's IQM sample) imported with his
// landmark file and with default flags (his landmarks guessed). The
// face's landmarks, projected with the camera framing the model, cover at
// least a quarter of the frame's height, and the mouth's region of the
// written frames changes visibly between a "PP" and an "aa".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "common/file_bytes.h"
#include "common/session.h"
#include "import/demo_glb.h"
#include "import/import_head.h"
#include "import/landmarks.h"
#include "render/face_camera.h"
#include "render/image.h"
#include "speech/cue_support.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::LongestCueCentre;
using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

constexpr double kFps = 30;
constexpr int kSize = 192;
const std::string kModels = "/usr/share/assimp/models/";
const std::string kImportTests = (std::filesystem::path(__FILE__).parent_path().parent_path() / "import").string();

struct Box {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    void Add(V3 s) {
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
};

// The share of the box's pixels whose colour differs by more than 24
// levels (summed over the channels) between the two frames.
float ChangedShare(const Image& a, const Image& b, const Box& box) {
    int changed = 0, all = 0;
    for (int y = std::max(0, static_cast<int>(box.y0)); y < std::min(a.height, static_cast<int>(box.y1) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(box.x0)); x < std::min(a.width, static_cast<int>(box.x1) + 1); ++x) {
            const std::uint8_t *p = a.At(x, y), *q = b.At(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
            ++all;
        }
    return all > 0 ? static_cast<float>(changed) / static_cast<float>(all) : 0;
}

struct Head {
    const char* name;
    // Writes the model's files into the folder; returns their paths (none
    // for the demo head) and the face's landmarks.
    std::function<Import::ImportPaths(const ScratchFolder&, Import::Landmarks&)> prepare;
};

Import::ImportPaths Imported(const ScratchFolder& folder, Import::ImportOptions o, Import::Landmarks& l) {
    o.out = folder / "imported";
    const Import::ImportedHead head = Import::ImportHead(o);
    l = head.landmarks;
    Import::ImportPaths paths;
    Import::WriteImportedHead(head, o.out, paths);
    return paths;
}

TEST(SayFraming, TheFaceFillsTheFrameAndTheMouthMovesOnEveryHead) {
    const std::vector<Head> heads{
        {"demo head",
         [](const ScratchFolder&, Import::Landmarks& l) {
             l = Import::DemoLandmarks();
             return Import::ImportPaths{};
         }},
        {"demo head imported",
         [](const ScratchFolder& folder, Import::Landmarks& l) {
             Session original;
             Testing::WriteDemoGlb(original, folder);
             Testing::WriteDemoLandmarks(folder / "demo-landmarks.json");
             Import::ImportOptions o;
             o.mesh = folder / "demo.glb";
             o.scale = 100;
             o.scaleGiven = true;
             o.landmarks = folder / "demo-landmarks.json";
             return Imported(folder, o, l);
         }},
        {"Mr. Fixit imported",
         [](const ScratchFolder& folder, Import::Landmarks& l) {
             Import::ImportOptions o;
             o.mesh = kModels + "IQM/mrfixit.iqm";
             o.forward = "+X";
             o.scale = 23;
             o.scaleGiven = true;
             o.landmarks = kImportTests + "/mrfixit-landmarks.json";
             return Imported(folder, o, l);
         }},
        {"Mr. Fixit imported with default flags",
         [](const ScratchFolder& folder, Import::Landmarks& l) {
             Import::ImportOptions o;
             o.mesh = kModels + "IQM/mrfixit.iqm";
             return Imported(folder, o, l);
         }},
    };
    for (const Head& head : heads) {
        SCOPED_TRACE(head.name);
        ScratchFolder folder;
        Import::Landmarks l;
        Import::ImportPaths paths = head.prepare(folder, l);
        const std::string out = folder / "say";
        std::vector<std::string> args{"say", "Papa, are you happy? Aah, a bob.", "--size", std::to_string(kSize), "--out", out};
        if (!paths.model.empty()) args.insert(args.end(), {"--model", paths.model, "--tree", paths.tree});
        const ToolRun run = RunTavora(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (paths.model.empty()) paths = {out + "/demo-head.model", "", out + "/demo.tree"};

        // The camera the frames were drawn with, from the model's first frame.
        Session session;
        session.LoadModel(paths.model);
        session.LoadTree(paths.tree);
        session.LoadSequence(out + "/speech.sequence");
        session.Prepare();
        std::vector<V3> first;
        session.SequenceFrame(0, V3{100, 0, 0}, first);
        const Camera camera = FrameModel(session.Animator(), first, {}, kSize);
        const ScreenView view(camera);
        Box face, mouth;
        for (const Import::LandmarkField& f : Import::LandmarkFields())
            if (f.member != &Import::Landmarks::jawPivot && f.member != &Import::Landmarks::neckBase)
                face.Add(view.Project(l.*f.member));
        for (V3 p : {l.mouthLeft, l.mouthRight, l.upperLip, l.lowerLip, l.chin}) mouth.Add(view.Project(p));
        const float faceShare = (face.y1 - face.y0) / kSize;
        EXPECT_GT(faceShare, 0.25f);
        EXPECT_TRUE(face.x0 >= 0 && face.y0 >= 0 && face.x1 <= kSize && face.y1 <= kSize);

        const std::vector<unsigned char> bytes = ReadFileBytes(out + "/speech.cues.json");
        const nlohmann::json cues = nlohmann::json::parse(bytes.begin(), bytes.end());
        const double aa = LongestCueCentre(cues, "aa"), pp = LongestCueCentre(cues, "PP");
        ASSERT_TRUE(aa > 0 && pp > 0);
        auto frame = [&](double t) {
            char name[32];
            std::snprintf(name, sizeof name, "/frames/frame_%04d.png", static_cast<int>(std::lround(t * kFps)));
            return ReadPng(out + name);
        };
        const Image open = frame(aa), shut = frame(pp);
        const float changed = ChangedShare(open, shut, mouth);
        // Mr. Fixit has no lips and no mouth opening: its whole jaw drops,
        // which changes a tenth of the box (the demo heads: three quarters);
        // a still mouth, or one outside the frame, changes nothing.
        EXPECT_GT(changed, 0.05f);
        std::printf("%s: face %.0f%% of the frame's height, mouth box %.0f x %.0f px, %.0f%% of it changed\n",
                    head.name, 100 * faceShare, mouth.x1 - mouth.x0, mouth.y1 - mouth.y0, 100 * changed);
    }
}

}  // namespace
}  // namespace Tavora::Tool
