// Distances measured along a mesh's surface: Dijkstra over the edge graph.
// Vertices at the same position are welded first, so that the seams a file
// splits for its textures or normals do not cut the surface. A mouth cut
// open with both lips' vertices at one place is welded shut too (the rig
// keeps such lips apart by the jaw's share); lips that merely touch stay
// apart.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/vec.h"

namespace Tavora::Tool::RigKit {

inline constexpr float kFar = std::numeric_limits<float>::infinity();

class SurfaceGraph {
public:
    SurfaceGraph(const std::vector<V3>& positions, const std::vector<std::array<std::uint32_t, 3>>& triangles);

    // Distance from the nearest source to every vertex, kFar beyond limit
    // or on another piece of the mesh.
    std::vector<float> Distances(const std::vector<std::uint32_t>& sources, float limit) const;
    // The connected piece of the surface each vertex lies on, numbered
    // from 0 in the order of their first vertices.
    std::vector<int> Pieces() const;
    // The vertices reached from the sources through vertices whose keep()
    // is true (the sources too must keep).
    template <class Keep>
    std::vector<bool> Flood(const std::vector<std::uint32_t>& sources, Keep keep) const {
        std::vector<bool> reached(positions_.size(), false);
        std::vector<std::uint32_t> stack;
        for (std::uint32_t s : sources)
            if (s < positions_.size() && keep(weld_[s]) && !reached[weld_[s]]) {
                reached[weld_[s]] = true;
                stack.push_back(weld_[s]);
            }
        while (!stack.empty()) {
            const std::uint32_t v = stack.back();
            stack.pop_back();
            for (const auto& [w, len] : edges_[v])
                if (!reached[w] && keep(w)) {
                    reached[w] = true;
                    stack.push_back(w);
                }
        }
        for (std::size_t v = 0; v < positions_.size(); ++v) reached[v] = reached[weld_[v]] && keep(v);
        return reached;
    }
    // The vertex nearest to p (straight-line).
    std::uint32_t Nearest(V3 p) const;
    // The vertex nearest to p among those whose keep() is true; -1 if none.
    template <class Keep>
    std::int64_t NearestWhere(V3 p, Keep keep) const {
        std::int64_t best = -1;
        float bestD = kFar;
        for (std::size_t v = 0; v < positions_.size(); ++v) {
            if (!keep(v)) continue;
            const float d = Length(positions_[v] - p);
            if (d < bestD) {
                bestD = d;
                best = static_cast<std::int64_t>(v);
            }
        }
        return best;
    }

private:
    std::vector<V3> positions_;
    std::vector<std::uint32_t> weld_;  // vertex -> representative
    std::vector<std::vector<std::pair<std::uint32_t, float>>> edges_;  // per representative
};

}  // namespace Tavora::Tool::RigKit
