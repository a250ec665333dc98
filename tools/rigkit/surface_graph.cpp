/*
 * Treats a triangle mesh as a graph of edges, to measure ways along the surface and find its
 * connected pieces. The constructor welds vertices that share a position, so seams with duplicated
 * vertices do not cut the surface. Edges are stored only on each group's representative; the
 * searches therefore run on representatives and copy their results to the other vertices at the
 * end.
 */
#include "rigkit/surface_graph.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <tuple>

namespace Tavora::Tool::RigKit {

SurfaceGraph::SurfaceGraph(const std::vector<V3>& positions, const std::vector<std::array<std::uint32_t, 3>>& triangles)
    : positions_(positions), weld_(positions.size()), edges_(positions.size()) {
    V3 lo{kFar, kFar, kFar}, hi{-kFar, -kFar, -kFar};
    for (V3 p : positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The welding grid scales with the mesh: a bounding box diagonal of 30 gives cells of 0.0003.
    const float cell = std::max(1e-6f, 1e-5f * Length(hi - lo));
    std::map<std::tuple<long long, long long, long long>, std::uint32_t> seen;
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const V3 p = positions[v];
        const auto key = std::make_tuple(std::llround((p.x - lo.x) / cell), std::llround((p.y - lo.y) / cell),
                                         std::llround((p.z - lo.z) / cell));
        // emplace keeps an existing entry, so the lowest index in a cell represents it, and a
        // representative maps to itself.
        weld_[v] = seen.emplace(key, static_cast<std::uint32_t>(v)).first->second;
    }
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = weld_[t[k]], b = weld_[t[(k + 1) % 3]];
            // Welding can collapse an edge to a point. An edge shared by two triangles is stored
            // once for each, which the searches tolerate.
            if (a == b) continue;
            const float d = Length(positions[a] - positions[b]);
            edges_[a].push_back({b, d});
            edges_[b].push_back({a, d});
        }
    }
}

// Dijkstra's search from all sources at once; vertices beyond the limit or unconnected keep kFar.
std::vector<float> SurfaceGraph::Distances(const std::vector<std::uint32_t>& sources, float limit) const {
    std::vector<float> dist(positions_.size(), kFar);
    using Entry = std::pair<float, std::uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (std::uint32_t s : sources) {
        if (s >= positions_.size()) continue;
        dist[weld_[s]] = 0;
        queue.push({0.0f, weld_[s]});
    }
    while (!queue.empty()) {
        const auto [d, v] = queue.top();
        queue.pop();
        // Improved vertices are pushed again rather than updated, so outdated entries are skipped
        // here.
        if (d > dist[v]) continue;
        for (const auto& [w, len] : edges_[v]) {
            const float nd = d + len;
            if (nd < dist[w] && nd <= limit) {
                dist[w] = nd;
                queue.push({nd, w});
            }
        }
    }
    // Copying in place works because representatives keep their own value.
    for (std::size_t v = 0; v < positions_.size(); ++v) dist[v] = dist[weld_[v]];
    return dist;
}

// Flood fill with an explicit stack, so large meshes cannot exhaust the call stack. Pieces are
// numbered from 0 by their lowest vertex; a vertex without edges is its own piece.
std::vector<int> SurfaceGraph::Pieces() const {
    std::vector<int> piece(positions_.size(), -1);
    int count = 0;
    std::vector<std::uint32_t> stack;
    for (std::size_t start = 0; start < positions_.size(); ++start) {
        const std::uint32_t root = weld_[start];
        if (piece[root] >= 0) continue;
        piece[root] = count;
        stack.assign(1, root);
        while (!stack.empty()) {
            const std::uint32_t v = stack.back();
            stack.pop_back();
            for (const auto& [w, len] : edges_[v])
                if (piece[w] < 0) {
                    piece[w] = count;
                    stack.push_back(w);
                }
        }
        ++count;
    }
    for (std::size_t v = 0; v < positions_.size(); ++v) piece[v] = piece[weld_[v]];
    return piece;
}

std::uint32_t SurfaceGraph::Nearest(V3 p) const {
    const std::int64_t v = NearestWhere(p, [](std::size_t) { return true; });
    // Returns 0 when no vertex is found, so an empty graph's result must not be used as an index.
    return v < 0 ? 0 : static_cast<std::uint32_t>(v);
}

}  // namespace Tavora::Tool::RigKit
