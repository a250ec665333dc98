// The landmark file's points: {"points": {"nose_tip": [x, y, z], ...}} in
// the mesh file's own coordinates, read into the head's frame.
#pragma once

#include <string>
#include <vector>

#include "import/landmarks.h"

namespace Tavora::Tool::Import {

struct LandmarkPoints {
    Landmarks points;         // the ones not given stay zero
    std::vector<bool> given;  // per LandmarkFields()
};

// Reads the text of a landmark file named name. Every point given is
// finite and lies within a tenth of the box's diagonal of the box [lo, hi]
// (the head's frame), every required one is given and the two eye centres
// differ; otherwise throws a ToolError naming the file and the point.
LandmarkPoints ParseLandmarkPoints(const std::string& text, const std::string& name, const Orientation& orientation,
                                   V3 lo, V3 hi);

}  // namespace Tavora::Tool::Import
