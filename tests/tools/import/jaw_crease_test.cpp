// How sharply the skin folds along the jaw line and under the chin when an
// imported head opens its mouth: the largest change of the angle between
// neighbouring skin triangles there at a full "aa". The fold came from two
// places: facial muscles whose lines end short of the skin below a mouth
// corner dropping out of the joint blend there (24.7 degrees on the demo
// head imported from its own file, now about 8, the bend of the jaw line
// itself; 24.3 on the demo head's own rig, now about 7), and on a coarse
// mesh the jaw's whole share on the edge from the jaw's corner to the neck
// (36.8 degrees on Mr. Fixit, now about 9).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>

#include "common/session.h"
#include "demo_glb.h"
#include "import/import_head.h"
#include "import/landmarks.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::ScratchFolder;

const std::string kHere = std::filesystem::path(__FILE__).parent_path().string();

V3 Normal(const std::vector<V3>& p, const Triangle& t) {
    return Normalize(Cross(p[t.v[1]] - p[t.v[0]], p[t.v[2]] - p[t.v[0]]));
}

float Angle(V3 a, V3 b) { return std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f)); }

// The largest change, in degrees, of the angle between neighbouring skin
// triangles along the jaw line and under the chin, down to the neck's
// base: rest against posed. Neighbours share an edge's two
// places (the file splits vertices where materials meet).
float LargestBendUnderTheChin(const Topology& faces, const Import::Landmarks& l, const std::vector<V3>& rest,
                              const std::vector<V3>& posed) {
    auto key = [&](std::uint32_t v) {
        const V3 p = rest[v];
        return std::make_tuple(std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000));
    };
    using Key = decltype(key(0));
    // Along the jaw line and under the chin: below the lower lip, but away
    // from the lips and their corners (the stretch there is the mouth's own).
    const float lips = 0.5f * Length(l.mouthLeft - l.mouthRight);
    auto nearLips = [&](V3 c) {
        return Length(c - l.mouthLeft) < lips || Length(c - l.mouthRight) < lips || Length(c - l.lowerLip) < lips;
    };
    std::map<std::pair<Key, Key>, std::vector<std::size_t>> edges;
    for (std::size_t i = 0; i < faces.triangles.size(); ++i) {
        const Triangle& t = faces.triangles[i];
        if (t.material != Material::Skin) continue;
        const V3 c = (rest[t.v[0]] + rest[t.v[1]] + rest[t.v[2]]) * (1.0f / 3);
        if (c.z > l.lowerLip.z || c.z < l.neckBase.z || nearLips(c)) continue;
        for (int k = 0; k < 3; ++k) {
            Key a = key(t.v[static_cast<std::size_t>(k)]), b = key(t.v[static_cast<std::size_t>((k + 1) % 3)]);
            if (b < a) std::swap(a, b);
            edges[{a, b}].push_back(i);
        }
    }
    float largest = 0;
    for (const auto& [edge, list] : edges) {
        if (list.size() != 2) continue;
        const Triangle &s = faces.triangles[list[0]], &t = faces.triangles[list[1]];
        const float before = Angle(Normal(rest, s), Normal(rest, t)), after = Angle(Normal(posed, s), Normal(posed, t));
        largest = std::max(largest, std::fabs(after - before));
    }
    return largest * 180.0f / 3.14159265f;
}

// The largest bend under the chin of a prepared session's head, rest
// against a full "aa".
float BendAtFullAa(Session& session, const Import::Landmarks& landmarks) {
    std::vector<V3> rest, open;
    session.PoseFrame({}, rest);
    session.PoseFrame({{"aa", 1}}, open);
    return LargestBendUnderTheChin(*session.Faces(), landmarks, rest, open);
}

TEST(JawCrease, TheSkinUnderTheChinBendsWithoutAFold) {
    ScratchFolder folder;
    Session original;
    Testing::WriteDemoGlb(original, folder);
    Testing::WriteDemoLandmarks(folder / "demo-landmarks.json");
    // The demo head's own rig (falloff curves) before any import.
    const float own = BendAtFullAa(original, Import::DemoLandmarks());
    std::printf("demo head's own rig: the largest bend under the chin at a full aa: %.1f degrees\n",
                static_cast<double>(own));
    EXPECT_LT(own, 8.0f);
    struct Case {
        const char* name;
        Import::ImportOptions options;
        float bound;  // degrees
    };
    Import::ImportOptions demo, fixit;
    demo.mesh = folder / "demo.glb";
    demo.scale = 100;
    demo.landmarks = folder / "demo-landmarks.json";
    fixit.mesh = "/usr/share/assimp/models/IQM/mrfixit.iqm";
    fixit.forward = "+X";
    fixit.scale = 23;
    fixit.landmarks = kHere + "/mrfixit-landmarks.json";
    for (const Case& c : {Case{"demo head", demo, 10}, Case{"Mr. Fixit", fixit, 12}}) {
        SCOPED_TRACE(c.name);
        const Import::ImportedHead head = Import::ImportHead(c.options);
        Import::ImportPaths paths;
        Import::WriteImportedHead(head, folder / "imported", paths);
        Session session;
        session.LoadModel(paths.model);
        session.LoadTree(paths.tree);
        session.Prepare();
        const float bend = BendAtFullAa(session, head.landmarks);
        std::printf("%s: the largest bend under the chin at a full aa: %.1f degrees\n", c.name, static_cast<double>(bend));
        EXPECT_LT(bend, c.bound);
    }
}

}  // namespace
}  // namespace Tavora::Tool
