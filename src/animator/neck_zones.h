// The neck-zone data an animator keeps: vertical neck lines read from the
// deformed mesh, a reference line between the neck and head joints, and the
// neck vertices bound to them at load time.
#pragma once

#include <cstdint>
#include <vector>

#include "math/math3d_ops.h"

namespace Tavora {

struct NeckLine {
    std::int32_t upperIndex = 0;  // output vertex at the upper end (on the head)
    std::int32_t lowerIndex = 0;  // output vertex at the lower end (below the neck)
    Math3D::Vec3 lower{0, 0, 0};
    Math3D::Vec3 span{0, 0, 0};   // upper end minus lower end
};

// One zone membership of a neck vertex: its coordinates against line A
// (its zone's line), line B (the next line round the ring) and the
// reference line, solved once against the load-time pose.
struct NeckBinding {
    std::int32_t vertex = 0;
    std::int32_t lineA = 0;
    std::int32_t lineB = 0;
    float param[3] = {0, 0, 0};   // position along A, B and the reference line
    float weight[3] = {0, 0, 0};  // barycentric weights, shared among the vertex's zones
};

struct NeckZones {
    std::vector<NeckLine> lines;
    std::vector<NeckLine> restLines;
    NeckLine reference;
    NeckLine restReference;
    std::vector<std::int32_t> zoneSets;
    std::vector<NeckBinding> bindings;

    void Clear() {
        lines.clear();
        restLines.clear();
        zoneSets.clear();
        bindings.clear();
        reference = restReference = NeckLine();
    }
};

// Coordinates of p against lines a, b and the reference line r. False when
// the solve is degenerate (a line without height, a flat triangle) or gives
// a value that is not finite: such a vertex is left unbound.
bool SolveNeckCoordinates(Math3D::Vec3 p, const NeckLine& a, const NeckLine& b, const NeckLine& r,
                          float param[3], float weight[3]);

}  // namespace Tavora
