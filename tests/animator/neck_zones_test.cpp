#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/animator_fixture.h"
#include "support/neck_model.h"
#include "animator/skin_kernel.h"

namespace Tavora {
namespace {

using namespace Testing;

std::vector<float> Frame(IAnimator& a) {
    std::vector<float> out(3 * static_cast<size_t>(a.GetVertexCount()), 0.0f);
    a.ComputeVertices(out.data(), 3);
    return out;
}

Math3D::Vec3 At(const std::vector<float>& out, int v) { return {out[3 * v], out[3 * v + 1], out[3 * v + 2]}; }

void ExpectNear(Math3D::Vec3 a, Math3D::Vec3 b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(NeckZones, TheLoadTimePoseIsReproduced) {
    NeckModel m;
    for (LoadKind kind : {LoadKind::Editing, LoadKind::Playback}) {
        AnimatorPtr a = LoadAnimator(m.desc, kind);
        ASSERT_TRUE(a->HasNeckZones());
        a->SetStaticOutput(true);
        const std::vector<float> out = Frame(*a);
        for (int i = 0; i < kLines; ++i) ExpectNear(At(out, m.zoneOutput(i)), m.zoneRest[i], 1e-6f, "zone vertex");
    }
}

TEST(NeckZones, TurningTheHeadStretchesTheNeck) {
    NeckModel m;
    AnimatorPtr a = LoadAnimator(m.desc);
    a->SetStaticOutput(true);
    a->GetJoint(1)->SetRotation(0.6f, 0, 0);  // the head turns about z
    const std::vector<float> out = Frame(*a);
    for (int i = 0; i < kLines; ++i) {
        const Math3D::Vec3 p = At(out, m.zoneOutput(i));
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // Half way up, the zone vertex turns by about half the head's turn.
        const float rest = std::atan2(m.zoneRest[i].y, m.zoneRest[i].x);
        float turned = std::atan2(p.y, p.x) - rest;
        if (turned < -3.2f) turned += kTwoPi;
        EXPECT_NEAR(turned, 0.3f, 0.05f) << "zone " << i;
        EXPECT_NEAR(p.z, 0.5f, 1e-5f);
    }
}

TEST(NeckZones, ATranslatingHeadTransformMovesTheWholeHeadRigidly) {
    NeckModel m;
    AnimatorPtr a = LoadAnimator(m.desc);
    a->SetStaticOutput(true);
    const std::vector<float> rest = Frame(*a);
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -2, 5, 1};
    a->SetHeadTransform(shift, Math3D::MatrixFormat4x4);
    const std::vector<float> moved = Frame(*a);
    for (int v = 0; v < a->GetVertexCount(); ++v) {
        const Math3D::Vec3 r = At(rest, v);
        ExpectNear(At(moved, v), {r.x + 3, r.y - 2, r.z + 5}, 1e-5f, ("vertex " + std::to_string(v)).c_str());
    }
    // Loaded while the transform is on, the neck binds in the moved space.
    const std::vector<unsigned char> image = ModelKit::Packed(m.desc);
    ASSERT_TRUE(a->LoadModelExact(image.data(), static_cast<int>(image.size())));
    const std::vector<float> again = Frame(*a);
    for (int i = 0; i < kLines; ++i) {
        const Math3D::Vec3 r = m.zoneRest[i];
        ExpectNear(At(again, m.zoneOutput(i)), {r.x + 3, r.y - 2, r.z + 5}, 1e-5f, "zone after reload");
    }
}

TEST(NeckZones, AVertexInTwoZonesEndsAtTheMeanOfBoth) {
    NeckModel m;
    m.desc.vertexSets.back().members.push_back(static_cast<std::uint32_t>(m.zoneOutput(0)));  // also in zone 2
    AnimatorPtr a = LoadAnimator(m.desc);
    a->SetStaticOutput(true);
    ExpectNear(At(Frame(*a), m.zoneOutput(0)), m.zoneRest[0], 1e-5f, "rest pose");
    a->GetJoint(1)->SetRotation(0.6f, 0, 0);
    const Math3D::Vec3 p = At(Frame(*a), m.zoneOutput(0));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_NEAR(p.z, 0.5f, 1e-5f);
}

// Neck vertices are rebuilt four at a time on the same pair of lines, and
// vertices in several zones binding by binding; either way each must be the
// float sum, binding by binding in binding order, of its lines' points.
TEST(NeckZones, BatchedRebuildGivesTheBindingByBindingSumBitForBit) {
    NeckModel m;
    // Thirty more neck vertices round the ring, every fifth also in the
    // next zone; then sixteen in the first zone with consecutive outputs,
    // which the kernels store as whole vectors.
    for (int k = 0; k < 46; ++k) {
        const int zone = k < 30 ? k % kLines : 0;
        const float a = kTwoPi * (static_cast<float>(zone) + 0.2f + 0.02f * static_cast<float>(k)) / kLines;
        const int output = static_cast<int>(m.desc.skinVertices.size() + m.desc.staticVertices.size());
        m.desc.skinVertices.push_back({output, {0.7f * std::cos(a), 0.7f * std::sin(a), 0.1f + 0.025f * k}, {}});
        m.desc.vertexSets[static_cast<size_t>(2 * kLines + zone)].members.push_back(static_cast<std::uint32_t>(output));
        if (k < 30 && k % 5 == 0)
            m.desc.vertexSets[static_cast<size_t>(2 * kLines + (zone + 1) % kLines)].members.push_back(
                static_cast<std::uint32_t>(output));
    }
    for (LoadKind kind : {LoadKind::Editing, LoadKind::Playback}) {
        AnimatorPtr a = LoadAnimator(m.desc, kind);
        ASSERT_TRUE(a->HasNeckZones());
        a->SetStaticOutput(true);
        a->GetJoint(1)->SetRotation(0.5f, 0.2f, -0.1f);
        // Four lanes, and eight where the processor runs them.
        for (int lanes : {4, SkinKernel::WidestLanes()}) {
            Impl(a).UseSkinLanes(lanes);
            const std::vector<float> out = Frame(*a);
            const NeckZones& neck = Impl(a).Neck();
            ASSERT_GT(neck.Bindings().size(), 30u);
            // This frame's lines: the line ends are not bound, so the output
            // still holds them; the reference line from the joints.
            auto line = [&](const NeckLine& rest) {
                NeckLine l = rest;
                l.lower = At(out, rest.lowerIndex);
                l.span = At(out, rest.upperIndex) - l.lower;
                return l;
            };
            auto pivot = [&](int tag) {
                return Math3D::Row(static_cast<JointImpl*>(a->FindJointByTag(tag, nullptr))->PivotWorld(), 3);
            };
            NeckLine reference;
            reference.lower = pivot(4);
            reference.span = pivot(3) - reference.lower;
            std::vector<float> expected = out;
            for (const NeckBinding& b : neck.Bindings())
                expected[3 * b.vertex] = expected[3 * b.vertex + 1] = expected[3 * b.vertex + 2] = 0.0f;
            for (const NeckBinding& b : neck.Bindings()) {
                const NeckLine lines[3] = {line(neck.RestLines()[b.lineA]), line(neck.RestLines()[b.lineB]), reference};
                for (int x = 0; x < 3; ++x) {
                    const Math3D::Vec3 q = (lines[x].lower + lines[x].span * b.param[x]) * b.weight[x];
                    expected[3 * b.vertex] += q.x;
                    expected[3 * b.vertex + 1] += q.y;
                    expected[3 * b.vertex + 2] += q.z;
                }
            }
            EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0) << lanes << " lanes";
        }
    }
}

TEST(NeckZones, BrokenConventionsLeaveNoNeckZones) {
    {
        NeckModel m;  // the lower set of line 1 is missing
        m.desc.vertexSets.erase(m.desc.vertexSets.begin() + 3);
        EXPECT_FALSE(LoadAnimator(m.desc)->HasNeckZones());
    }
    {
        NeckModel m;  // a zone set is missing
        m.desc.vertexSets.pop_back();
        EXPECT_FALSE(LoadAnimator(m.desc)->HasNeckZones());
    }
    {
        NeckModel m;  // no head joint
        m.desc.joints[1].tag = 0;
        EXPECT_FALSE(LoadAnimator(m.desc)->HasNeckZones());
    }
    {
        NeckModel m;  // a fixed-record image has no vertex sets
        AnimatorPtr a(IAnimator::Create());
        const std::vector<unsigned char> packed = ModelKit::Packed(m.desc);
        ASSERT_TRUE(a->LoadModelExact(packed.data(), static_cast<int>(packed.size())));
        ASSERT_TRUE(a->HasNeckZones());
        const std::vector<unsigned char> fixed = ModelKit::FixedRecord(m.desc);
        ASSERT_TRUE(a->LoadModelExact(fixed.data(), static_cast<int>(fixed.size())));
        EXPECT_FALSE(a->HasNeckZones());
    }
}

TEST(NeckZones, OneNeckLineIsDegenerateAndLeavesVerticesSkinned) {
    NeckModel m;
    // Upper sets for lines 0 and 2 only: one line is found, and a zone
    // between a line and itself has no area.
    m.desc.vertexSets.erase(m.desc.vertexSets.begin() + 2);
    AnimatorPtr a = LoadAnimator(m.desc);
    EXPECT_TRUE(a->HasNeckZones());
    a->SetStaticOutput(true);
    a->GetJoint(1)->SetRotation(0.6f, 0, 0);
    const std::vector<float> out = Frame(*a);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    ExpectNear(At(out, m.zoneOutput(0)), m.zoneRest[0], 1e-6f, "unbound zone vertex keeps its skinned position");
}

}  // namespace
}  // namespace Tavora
