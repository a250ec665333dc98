// Every expression of the demo library, alone at both ends of its range and
// in pairs at full weight, still makes a face: the lids stay outside the
// eyeballs, no visible triangle stretches to several times its rest size
// (a spike or a tear), and none folds over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/session.h"
#include "demo/demo_files.h"
#include "demo/demo_head.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::ScratchFolder;
using Pose = std::vector<std::pair<std::string, float>>;

// The point of triangle abc nearest p (Ericson, Real-Time Collision
// Detection, 5.1.5).
V3 NearestOnTriangle(V3 p, V3 a, V3 b, V3 c) {
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // Neither edge direction leads from a towards p, so p lies in a's corner region. The tests at
    // b and c below work the same way from their own corners.
    if (d1 <= 0 && d2 <= 0) return a;
    const V3 bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    // vc is c's unnormalised barycentric weight; when it is not positive, p lies beyond edge ab.
    // d1 - d3 equals Dot(ab, ab), so the quotient is the fraction along the edge: d1 = 1 and d3 =
    // -3 give a quarter of the way from a to b.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const V3 cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Only the face region is left, where p projects inside the triangle; dividing by the sum
    // turns vb and vc into the weights of b and c.
    const float denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

std::string Describe(const Pose& pose) {
    std::ostringstream s;
    for (const auto& [name, value] : pose) s << name << "=" << value << " ";
    return s.str();
}

std::string Where(V3 p) {
    std::ostringstream s;
    s.precision(3);
    s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

// Compares posed positions with a rest copy, vertex by vertex, so both must use the head's vertex
// numbering. The head is held by reference and must outlive the checker.
class PoseChecker {
public:
    static constexpr float kMaxStretch = 3.0f;

    explicit PoseChecker(const DemoHead& head, std::vector<V3> rest) : head_(head), rest_(std::move(rest)) {
        // -1 marks a vertex that belongs to neither lid.
        lidOf_.assign(rest_.size(), -1);
        for (int e = 0; e < 2; ++e)
            for (std::uint32_t v : head.lids[e]) lidOf_[v] = e;
    }

    // Adds a line to problems for each fault of the posed positions.
    void Check(const Pose& pose, const std::vector<V3>& p, std::vector<std::string>& problems) const {
        // The centres come from the posed eyeball vertices, so the lid test follows eyes that the
        // pose has moved.
        V3 centre[2];
        for (int e = 0; e < 2; ++e) {
            centre[e] = {0, 0, 0};
            for (std::uint32_t v : head_.eyeball[e]) centre[e] += p[v];
            centre[e] = centre[e] * (1.0f / static_cast<float>(head_.eyeball[e].size()));
        }
        float deepest = 0, stretch = 0;
        const Triangle* worst = nullptr;
        int folded = 0;
        const Triangle* foldAt = nullptr;
        std::pair<std::uint32_t, std::uint32_t> worstEdge{0, 0};
        for (const Triangle& t : head_.topology.triangles) {
            const V3 a = p[t.v[0]], b = p[t.v[1]], c = p[t.v[2]];
            const int lid = lidOf_[t.v[0]];
            // A triangle counts as lid only when all three corners belong to the same eye's lid;
            // without the lid >= 0 test, three corners marked -1 would match as well and index
            // centre[-1].
            if (lid >= 0 && lidOf_[t.v[1]] == lid && lidOf_[t.v[2]] == lid) {
                // Measured to the triangle's surface and not its corners, because a flat triangle
                // can cut into the ball while all its corners stay outside.
                const float d = Length(NearestOnTriangle(centre[lid], a, b, c) - centre[lid]);
                deepest = std::max(deepest, head_.eyeRadius - d);
            }
            // The mouth's inside is meant to open far beyond its rest shape.
            if (t.material == Material::MouthInside) continue;
            // A fold: the triangle turned over against its rest facing (the
            // head and eyes turn by less than 90 degrees).
            const V3 n = Cross(b - a, c - a), n0 = Cross(rest_[t.v[1]] - rest_[t.v[0]], rest_[t.v[2]] - rest_[t.v[0]]);
            // The post-increment keeps foldAt on the first fold while still counting the rest. A
            // triangle collapsed to no area gives a dot product of 0 and is not counted.
            if (Dot(n, n0) < 0 && folded++ == 0) foldAt = &t;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t i = t.v[k], j = t.v[(k + 1) % 3];
                // The floor keeps tiny rest edges from giving huge ratios or a division by zero:
                // an edge growing from 0.01 to 0.1 counts as 2 times, not 10.
                const float was = std::max(0.05f, Length(rest_[i] - rest_[j]));
                const float ratio = Length(p[i] - p[j]) / was;
                if (ratio > stretch) {
                    stretch = ratio;
                    worst = &t;
                    worstEdge = {i, j};
                }
            }
        }
        if (deepest > 0.01f)
            problems.push_back(Describe(pose) + ": a lid reaches " + std::to_string(deepest) + " cm into an eyeball");
        if (folded > 0) problems.push_back(Describe(pose) + ": " + std::to_string(folded) + " triangles fold over, the first " +
                                             MaterialName(foldAt->material) + " at " + Where(rest_[foldAt->v[0]]));
        // Passing this limit means some edge raised stretch above 0, so worst is set here.
        if (stretch > kMaxStretch)
            problems.push_back(Describe(pose) + ": a triangle edge stretches " + std::to_string(stretch) + " times (" +
                               MaterialName(worst->material) + ", the edge from " + Where(rest_[worstEdge.first]) + " to " +
                               Where(rest_[worstEdge.second]) + ")");
    }

private:
    const DemoHead& head_;
    std::vector<V3> rest_;
    std::vector<int> lidOf_;
};

TEST(DemoHeadPoses, EveryExpressionAndPairMakesAFace) {
    ScratchFolder folder;
    const DemoPaths paths = WriteDemoFiles(folder.path().string());
    const DemoHead head = BuildDemoHead();
    ASSERT_FALSE(head.lids[0].empty());
    ASSERT_FALSE(head.eyeball[1].empty());
    Session session;
    session.LoadModel(paths.model);
    session.LoadTree(paths.tree);
    session.Prepare();
    const std::vector<std::string> names = session.ExpressionNames();
    // Without a lower bound, an empty or shortened name list would let the test pass with little
    // or nothing checked.
    ASSERT_GE(names.size(), 20u);
    std::vector<V3> positions;
    // The empty pose supplies the rest shape. The checker takes its own copy, so positions can be
    // reused for each pose below.
    session.PoseFrame({}, positions);
    const PoseChecker checker(head, positions);

    std::vector<Pose> poses;
    for (const std::string& n : names) {
        poses.push_back({{n, 1.0f}});
        poses.push_back({{n, -1.0f}});
        poses.push_back({{n, 0.5f}});  // halfway: a lid on its way down
    }
    // Starting j after i takes each pair once and never pairs a name with itself: 20 names give 60
    // single poses and 190 pairs.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) poses.push_back({{names[i], 1.0f}, {names[j], 1.0f}});
    std::vector<std::string> problems;
    for (const Pose& pose : poses) {
        session.PoseFrame(pose, positions);
        checker.Check(pose, positions, problems);
    }
    std::string report;
    for (std::size_t i = 0; i < problems.size() && i < 30; ++i) report += problems[i] + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << poses.size() << " poses fail:\n" << report;
}

}  // namespace
}  // namespace Tavora::Tool
