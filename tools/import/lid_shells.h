// Lids modelled as shells of their own around an eyeball: the upper shell
// rigged to close down to the lower shell's edge, the way the demo head's
// lids are.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/vec.h"

namespace Tavora::Tool::Import {

// How lids modelled as shells are found and closed.
struct LidShellRules {
    int minVertices = 3;                      // a shell has at least this many vertices
    float thickness = 0.15f;                  // of its farthest vertex's distance from the eye: how much nearer its nearest lies
    float column = 2.0f * 3.14159265f / 180;  // radians: vertices this near in azimuth make one column
    float minParam = 0.02f;                   // muscle lengths: the smallest lid parameter
};

// Rigs the upper lid shells of one eye (centre eye, side +1 left, -1 right,
// lowerLid the lower lid's landmark) among the pieces of a mesh: pieces
// that are no eyeball and lie at about one distance from the eye's centre,
// within reach of it; the upper and lower lids may be one piece, joined at
// the corners. Each upper lid vertex moves,
// at a full blink, to its place on the sphere between the lower lid's edge
// and the top of the upper lid, keeping its side-to-side position;
// lidLength and pushLength are the lengths of the muscles that pull the
// lid down and push it forward. Returns how many vertices were rigged
// (0 when the eye has no upper shell).
// lidOf and lidParam (down, forward) are set for the rigged vertices.
int RigLidShells(const std::vector<V3>& positions, const std::vector<std::array<std::uint32_t, 3>>& triangles,
                 const std::vector<int>& piece, const std::vector<int>& eyeOfPiece,
                 V3 eye, V3 lowerLid, int side, float reach, float lidLength, float pushLength, std::vector<int>& lidOf,
                 std::vector<std::array<float, 2>>& lidParam, const LidShellRules& rules = {});

}  // namespace Tavora::Tool::Import
