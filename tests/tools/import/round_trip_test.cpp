// The demo head written as a GLB and imported again with the generator's
// landmarks speaks like the original. The import rebuilds the demo
// layout's rig from the landmarks and the mesh alone (the jaw's share, the
// mouth's lining, the neck, the muscles kept to skin the surface joins
// to their insertions), so the motions differ in detail: the difference, root mean
// square over the mesh, is 5 to 8 % of the original's motion per viseme,
// about 7 % on average, and at no vertex more than 40 % of the original's
// largest motion (inside the mouth, at its corners). The lids, shells of
// their own around the eyeballs, are rigged from the eye's centre and the
// lid landmarks alone, and close in a blink as the original's do.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <map>

#include "common/file_bytes.h"
#include "common/session.h"
#include "demo_glb.h"
#include "import/import_head.h"
#include "import/landmarks.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::RunTavora;
using Testing::ScratchFolder;
using Testing::ToolRun;

TEST(ImportRoundTrip, TheDemoHeadImportedAgainMakesItsVisemes) {
    ScratchFolder folder;
    Session original;
    const std::vector<V3> rest = Testing::WriteDemoGlb(original, folder);
    Testing::WriteDemoLandmarks(folder / "demo-landmarks.json");

    const ToolRun run = RunTavora({"import", folder / "demo.glb", "--scale", "100", "--landmarks",
                                   folder / "demo-landmarks.json", "--out", folder / "imported"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Session imported;
    imported.LoadModel(folder / "imported/head.model");
    imported.LoadTree(folder / "imported/head.tree");
    imported.Prepare();
    std::vector<V3> importedRest;
    imported.PoseFrame({}, importedRest);
    // The file splits vertices where materials meet: each imported vertex
    // is compared with the original one at its place. Where two originals
    // share a place (the lips along the mouth's cut), with the one whose
    // triangles lie on the same side.
    auto around = [](const Topology& faces, const std::vector<V3>& at) {
        std::vector<V3> sum(at.size());
        std::vector<float> count(at.size(), 0);
        for (const Triangle& t : faces.triangles) {
            const V3 c = (at[t.v[0]] + at[t.v[1]] + at[t.v[2]]) * (1.0f / 3);
            for (std::uint32_t v : t.v) {
                sum[v] += c;
                count[v] += 1;
            }
        }
        for (std::size_t v = 0; v < at.size(); ++v) sum[v] = count[v] > 0 ? sum[v] * (1 / count[v]) : at[v];
        return sum;
    };
    const std::vector<V3> originalAround = around(*original.Faces(), rest);
    const std::vector<V3> importedAround = around(*imported.Faces(), importedRest);
    std::map<std::array<long, 3>, std::vector<std::size_t>> cells;  // 0.1 mm cells
    auto cell = [](V3 p) {
        return std::array<long, 3>{std::lround(p.x * 100), std::lround(p.y * 100), std::lround(p.z * 100)};
    };
    for (std::size_t v = 0; v < rest.size(); ++v) cells[cell(rest[v])].push_back(v);
    std::vector<std::size_t> source(importedRest.size());
    for (std::size_t u = 0; u < importedRest.size(); ++u) {
        const std::array<long, 3> c = cell(importedRest[u]);
        float best = 1e30f, bestSide = 1e30f;
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy)
                for (long dz = -1; dz <= 1; ++dz) {
                    const auto found = cells.find({c[0] + dx, c[1] + dy, c[2] + dz});
                    if (found == cells.end()) continue;
                    for (std::size_t v : found->second) {
                        const float d = Length(rest[v] - importedRest[u]);
                        const float side = Length(originalAround[v] - importedAround[u]);
                        if (d < best - 1e-4f || (d < best + 1e-4f && side < bestSide)) {
                            best = std::min(best, d);
                            bestSide = side;
                            source[u] = v;
                        }
                    }
                }
        ASSERT_LT(best, 1e-3f) << "imported vertex " << u << " is at no original vertex";
    }
    // The difference of a pose's motion from the original's, root mean
    // square over the mesh relative to the original's, and at its largest
    // relative to the original's largest motion.
    auto compare = [&](const std::string& pose) {
        std::vector<V3> a, b;
        original.PoseFrame({{pose, 1.0f}}, a);
        imported.PoseFrame({{pose, 1.0f}}, b);
        double error = 0, motion = 0, largestError = 0, largestMotion = 0;
        for (std::size_t u = 0; u < importedRest.size(); ++u) {
            const V3 d = a[source[u]] - rest[source[u]];
            const V3 e = (b[u] - importedRest[u]) - d;
            motion += Dot(d, d);
            error += Dot(e, e);
            largestError = std::max(largestError, static_cast<double>(Length(e)));
            largestMotion = std::max(largestMotion, static_cast<double>(Length(d)));
        }
        const double relative = std::sqrt(error / std::max(motion, 1e-12));
        std::printf("%-5s rms motion %.3f cm, rms difference %.3f cm (%.0f%%); largest motion %.2f cm, largest difference %.2f cm\n",
                    pose.c_str(), std::sqrt(motion / static_cast<double>(source.size())),
                    std::sqrt(error / static_cast<double>(source.size())), 100 * relative, largestMotion, largestError);
        return std::array<double, 2>{relative, largestError / std::max(largestMotion, 1e-12)};
    };
    double sum = 0;
    int visemes = 0;
    for (const std::string viseme : {"PP", "FF", "TH", "DD", "kk", "CH", "SS", "nn", "RR", "aa", "E", "ih", "oh", "ou"}) {
        const auto [relative, largest] = compare(viseme);
        EXPECT_LT(relative, 0.11) << viseme;
        EXPECT_LT(largest, 0.5) << viseme;
        sum += relative;
        ++visemes;
    }
    EXPECT_LT(sum / visemes, 0.09) << "mean over the visemes";
    // A blink closes the lids, which the file keeps as shells of their own
    // around the eyeballs, as far as the original's.
    const auto [relative, largest] = compare("Blink");
    EXPECT_LT(relative, 0.05) << "Blink";
    EXPECT_LT(largest, 0.1) << "Blink";
}

}  // namespace
}  // namespace Tavora::Tool

namespace Tavora::Tool {
namespace {

// Without landmarks or a scale, the demo head's file imports whichever
// right-angle axes it is given: the guess finds the head's own axes (y up,
// the face along +z) and its size (metres), and places the eyes where the
// generator put them.
TEST(ImportRoundTrip, TheDemoHeadsAxesAndSizeAreFoundWithoutLandmarks) {
    ScratchFolder folder;
    Session original;
    Testing::WriteDemoGlb(original, folder);
    const Import::Landmarks demo = Import::DemoLandmarks();
    for (const auto& [up, forward] : {std::pair{"+Y", "+Z"}, {"+Z", "+Y"}, {"-X", "-Y"}}) {
        SCOPED_TRACE(std::string(up) + " " + forward);
        Import::ImportOptions o;
        o.mesh = folder / "demo.glb";
        o.up = up;
        o.forward = forward;
        const Import::ImportedHead head = Import::ImportHead(o);
        EXPECT_EQ(head.up, "+Y");
        EXPECT_EQ(head.forward, "+Z");
        EXPECT_NEAR(head.scale, 100, 3);
        EXPECT_GE(head.confidence, 0.5f);
        EXPECT_LT(Length(head.landmarks.eyeLeft - demo.eyeLeft), 1.0f);
        EXPECT_LT(Length(head.landmarks.eyeRight - demo.eyeRight), 1.0f);
        const bool turned = std::string(up) != "+Y";
        EXPECT_EQ(head.report[1].rfind("axes: --up +Y --forward +Z", 0) == 0, turned) << head.report[1];
    }
}

}  // namespace
}  // namespace Tavora::Tool
