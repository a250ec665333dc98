// A small z-buffered, lit, anti-aliased software rasterizer: the same pixels on every
// machine, no GPU or windowing system needed. Meshes with triangles are
// shaded smoothly with two lights; vertices without triangles are drawn as
// depth-tested splats.
#pragma once

#include <vector>

#include "common/mesh.h"
#include "common/vec.h"
#include "render/image.h"

namespace Tavora::Tool {

struct Camera {
    V3 eye{62, 16, 1};
    V3 target{0, 0, -5.5f};
    V3 up{0, 0, 1};
    float verticalFov = 0.56f;  // radians
    int width = 512, height = 512;
    // Samples per pixel along each axis: edges are drawn at this many
    // times the size and averaged down, so they are not stair-stepped.
    int samples = 2;
};

// How a camera maps points to the screen.
struct ScreenView {
    V3 right, up, forward;
    V3 eye;
    float focal;  // pixels per unit at depth 1
    float cx, cy;
    explicit ScreenView(const Camera& camera);
    // Screen x, y (pixels, y down) and view depth (0 or less: behind the camera).
    V3 Project(V3 p) const;
};

// A camera that frames every point of the list from the demo camera's
// direction.
Camera FramePoints(const std::vector<V3>& points, int width, int height);

// positions holds topology.vertexCount (or, without triangles, any number of)
// points. A null topology draws splats.
Image Render(const std::vector<V3>& positions, const Topology* topology, const Camera& camera);

}  // namespace Tavora::Tool
