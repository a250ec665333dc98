// A small head model with neck zones, for the tests of the neck and of
// loading.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "modelkit/modelkit.h"
#include "tavora/math3d.h"

namespace Tavora::Testing {

inline constexpr int kLines = 3;
inline constexpr float kTwoPi = 6.2831853f;

inline Math3D::Matrix43 Translate(float x, float y, float z) {
    return {{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}};
}

// A ring of three neck lines around the z axis, from static vertices at
// z = 0 up to head vertices at z = 1; a neck joint (tag 4) at the origin and
// a head joint (tag 3) at (0, 0, 1) carrying the head's muscle. Zone i holds
// one vertex half way up, between line i and line i + 1.
struct NeckModel {
    ModelKit::ModelDesc desc;
    std::vector<Math3D::Vec3> zoneRest;
    int zoneOutput(int i) const { return 2 * kLines + i; }

    NeckModel() {
        desc.flags = 2;  // stored weights
        desc.muscles = {{"head_skin", {0, 0, 1}, {0, 0, 2}}};
        ModelKit::JointDesc neck{"neck"};
        neck.tag = 4;
        ModelKit::JointDesc head{"head"};
        head.parent = 0;
        head.tag = 3;
        head.frame = Translate(0, 0, 1);
        head.inverseFrame = Translate(0, 0, -1);
        head.muscles = {0};
        desc.joints = {neck, head};
        for (int i = 0; i < kLines; ++i) {
            const float a = kTwoPi * static_cast<float>(i) / kLines;
            // Outputs: uppers 0..2 (skin, on the head), lowers 3..5 (static).
            desc.skinVertices.push_back({i, {std::cos(a), std::sin(a), 1}, {{0, 1.0f, 1.0f}}});
            desc.staticVertices.push_back({kLines + i, {std::cos(a), std::sin(a), 0}});
            desc.vertexSets.push_back({"Neck_Upper_" + std::to_string(i), true, {static_cast<std::uint32_t>(i)}});
            desc.vertexSets.push_back(
                {"neck_lower_" + std::to_string(i), true, {static_cast<std::uint32_t>(kLines + i)}});
        }
        for (int i = 0; i < kLines; ++i) {
            const float a = kTwoPi * (static_cast<float>(i) + 0.5f) / kLines;
            const Math3D::Vec3 rest{0.8f * std::cos(a), 0.8f * std::sin(a), 0.5f};
            zoneRest.push_back(rest);
            desc.skinVertices.push_back({zoneOutput(i), rest, {}});
            desc.vertexSets.push_back({"NECK_ZONE_" + std::to_string(i), false, {static_cast<std::uint32_t>(zoneOutput(i))}});
        }
    }
};

}  // namespace Tavora::Testing
