// The camera of every picture the tool draws: it looks at the face from
// the model's eye and head joints, whatever the mesh's size or how much
// body it has. Models are in the head's frame (x out of the face, y to the
// head's left, z up), as the demo head is built and the import writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/vec.h"
#include "render/rasterizer.h"
#include "tavora/tavora.h"

namespace Tavora::Tool {

// face: brows to chin; head: the head and the shoulders; body: every point.
enum class Framing { Face, Head, Body };

struct CameraChoice {
    Framing framing = Framing::Head;
    // Degrees round the head's up axis from the usual view (a little to the
    // face's left); positive turns the camera towards the head's left.
    float orbitDegrees = 0;
};

// Where the model's head is: its eye joints (tags 1 and 2) and its head
// joint (tag 3), at their place in the animator's current frame.
struct HeadMarks {
    std::optional<V3> leftEye, rightEye, head;
};
HeadMarks FindHeadMarks(IAnimator& animator);

// The proportions of each framing, in eye distances: the height of the
// frame and how far below the eyes its middle is; and the usual direction
// of view, in the face's frame.
struct FramingRules {
    float headHalfHeight = 2.9f, headCentreBelowEyes = 1.27f;
    float faceHalfHeight = 1.55f, faceCentreBelowEyes = 0.85f;
    float centreBehindEyes = 1.09f;
    // The head's crown is kept in the head framing: points up to this many
    // eye distances above the eyes and this far from them across.
    float crownReach = 3.0f, crownAcross = 1.5f, crownMargin = 0.12f;
    // And the neck: this far below the head joint.
    float neckBelowHeadJoint = 0.5f;
    V3 direction{62, 16, 6.5f};  // forward, left, up
};
inline const FramingRules kFramingRules{};

// A camera for one model: positions are the first frame's. Without eye
// joints every framing frames all points.
Camera FrameHead(const std::vector<V3>& positions, const HeadMarks& marks, const CameraChoice& choice, int width,
                 int height, const FramingRules& rules = kFramingRules);
// The same for the animator's model, square frames of size pixels.
Camera FrameModel(IAnimator& animator, const std::vector<V3>& positions, const CameraChoice& choice, int size);

}  // namespace Tavora::Tool
