// Dynamic time warping of two feature sequences: the cheapest monotone
// path that matches every frame of A with frames of B, steps (1,0), (0,1)
// and (1,1), Euclidean frame distance. Memory is one byte per cell of the
// searched band, so callers bound it by the lengths they pass.
#pragma once

#include <cstddef>
#include <vector>

namespace Tavora::Tool {

// Frames stored one after another, dim floats each.
struct FeatureMatrix {
    int dim = 0;
    std::vector<float> values;
    int Frames() const { return dim == 0 ? 0 : static_cast<int>(values.size() / static_cast<std::size_t>(dim)); }
    const float* Frame(int i) const { return values.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(dim); }
};

struct WarpPath {
    // For each frame i of A, the first and last frame of B matched with it.
    std::vector<int> first, last;
    int endB = 0;           // the last frame of B on the path (B's end unless openEnd)
    double meanCost = 0;    // path cost over path length
    bool found = false;
};

// The path starts at (0, 0) and ends at A's last frame: at B's last frame,
// or with openEnd at whichever frame of B is cheapest (path costs weighted
// so that paths of every end compare fairly: a diagonal step counts twice).
// With a closed end only cells within band frames of the straight line
// between the corners are searched; with an open end every cell is.
// With an open end, the path ends at a frame of B from minEnd on.
WarpPath Warp(const FeatureMatrix& a, const FeatureMatrix& b, bool openEnd, int band, int minEnd = 0);

}  // namespace Tavora::Tool
