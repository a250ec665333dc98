#include "render/face_camera.h"

#include <algorithm>
#include <cmath>

namespace Tavora::Tool {

namespace {

constexpr V3 kUp{0, 0, 1};

std::optional<V3> JointPlace(IAnimator& animator, int tag) {
    Joint* joint = animator.FindJointByTag(tag, nullptr);
    if (joint == nullptr) return std::nullopt;
    const float* m = joint->GetPivotWorldMatrix();
    const V3 p{m[12], m[13], m[14]};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return std::nullopt;
    return p;
}

// The direction from the target to the camera: the usual one in the face's
// frame, turned round the up axis by the orbit.
V3 ViewDirection(V3 forward, const CameraChoice& choice, const FramingRules& rules) {
    const V3 left = Cross(kUp, forward);
    const float turn = choice.orbitDegrees * 3.14159265f / 180.0f;
    const float c = std::cos(turn), s = std::sin(turn);
    const float f = rules.direction.x * c - rules.direction.y * s, l = rules.direction.x * s + rules.direction.y * c;
    return Normalize(forward * f + left * l + kUp * rules.direction.z);
}

// The whole point cloud, from the given direction.
Camera FrameAll(const std::vector<V3>& points, V3 direction, int width, int height) {
    Camera camera = FramePoints(points, width, height);
    camera.eye = camera.target + direction * Length(camera.eye - camera.target);
    return camera;
}

}  // namespace

HeadMarks FindHeadMarks(IAnimator& animator) {
    return {JointPlace(animator, 1), JointPlace(animator, 2), JointPlace(animator, 3)};
}

Camera FrameHead(const std::vector<V3>& positions, const HeadMarks& marks, const CameraChoice& choice, int width,
                 int height, const FramingRules& rules) {
    Camera camera;
    camera.width = width;
    camera.height = height;
    const bool eyes = marks.leftEye && marks.rightEye;
    const V3 across = eyes ? *marks.leftEye - *marks.rightEye : V3{0, 1, 0};
    const float d = Length(across);
    V3 forward = Normalize(Cross(across, kUp));
    if (Length(forward) < 0.5f) forward = {1, 0, 0};
    const V3 direction = ViewDirection(forward, choice, rules);
    if (choice.framing == Framing::Body || !eyes || !(d > 0)) return FrameAll(positions, direction, width, height);

    const V3 mid = (*marks.leftEye + *marks.rightEye) * 0.5f;
    const bool face = choice.framing == Framing::Face;
    float half = (face ? rules.faceHalfHeight : rules.headHalfHeight) * d;
    float centre = -(face ? rules.faceCentreBelowEyes : rules.headCentreBelowEyes) * d;  // along up, from the eyes
    if (!face) {
        // A tall crown (hair, a hat, a long skull) stays in the picture.
        float crown = 0;
        for (const V3& p : positions) {
            const V3 r = p - mid;
            const float up = Dot(r, kUp);
            const V3 flat = r - kUp * up;
            if (up > crown && up < rules.crownReach * d && Length(flat) < rules.crownAcross * d) crown = up;
        }
        // The neck below the head joint stays in the picture too.
        float bottom = centre - half;
        if (marks.head) bottom = std::min(bottom, Dot(*marks.head - mid, kUp) - rules.neckBelowHeadJoint * d);
        const float top = std::max(centre + half, crown + rules.crownMargin * d);
        centre = 0.5f * (top + bottom);
        half = 0.5f * (top - bottom);
    }
    // The camera turns round the middle of the head, behind the eyes.
    camera.target = mid + kUp * centre - forward * (rules.centreBehindEyes * d);
    camera.eye = camera.target + direction * (half / std::tan(0.5f * camera.verticalFov));
    return camera;
}

Camera FrameModel(IAnimator& animator, const std::vector<V3>& positions, const CameraChoice& choice, int size) {
    return FrameHead(positions, FindHeadMarks(animator), choice, size, size);
}

}  // namespace Tavora::Tool
