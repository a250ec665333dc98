// What the shape of a mesh says about the head on it: where the neck and
// the shoulders are, and which separate pieces are eyeballs. In the head's
// frame (x out of the face, y to the head's left, z up), in any unit.
#pragma once

#include <vector>

#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

struct NeckCut {
    bool found = false;  // false: no neck below a head-shaped top; neckZ is the mesh's bottom
    float neckZ = 0;     // the middle of the neck's narrowest stretch
    float shoulderZ = 0; // where the body widens into the shoulders below it
    float neckWidth = 0;
};

// The neck: the narrowest cross-section that has a head of a head's
// proportions above it (about as tall as it is wide, and wider than the
// neck) and much wider shoulders not far below it. Cross-sections are
// cut through the triangles, so a coarse mesh gives the same profile as a
// fine one.
NeckCut FindNeck(const SourceMesh& mesh);

struct Eyeball {
    V3 centre;
    float radius = 0;
};

// The centres of pieces of the mesh that are balls of an eyeball's size
// (between lo and hi in radius) within the box [boxLo, boxHi]: every such
// piece, smallest first. A piece is a set of triangles joined by shared
// corners (corners at the same place are one).
std::vector<Eyeball> FindBalls(const SourceMesh& mesh, V3 boxLo, V3 boxHi, float lo, float hi);

}  // namespace Tavora::Tool::Import
