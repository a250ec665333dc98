// The named points the importer places a face's muscles and joints by.
// All in the head's frame (centimetres; x out of the face, y to the head's
// left, z up).
#pragma once

#include <string>
#include <vector>

#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

struct Landmarks {
    V3 mouthLeft, mouthRight, upperLip, lowerLip, chin, noseTip;
    V3 eyeLeft, eyeRight, eyeLeftInner, eyeLeftOuter, eyeRightInner, eyeRightOuter;
    V3 lidUpperLeft, lidLowerLeft, lidUpperRight, lidLowerRight;
    V3 browInnerLeft, browMiddleLeft, browOuterLeft, browInnerRight, browMiddleRight, browOuterRight;
    V3 jawPivot, neckBase;
};

struct LandmarkField {
    const char* name;  // as in the JSON file
    V3 Landmarks::*member;
    bool required;     // the others are derived from the required ones when missing
};
const std::vector<LandmarkField>& LandmarkFields();

// Reads a landmark file: {"points": {"nose_tip": [x, y, z], ...}} in the
// mesh file's own coordinates. Throws a ToolError naming the file and the
// point for a missing required point, a malformed value or a point far
// outside the mesh.
Landmarks LoadLandmarks(const std::string& path, const Orientation& orientation, const SourceMesh& mesh);

// The demo head's landmarks, from its generator.
Landmarks DemoLandmarks();

// Landmarks estimated for a head facing +x: confidence in [0, 1] and a
// sentence saying what it rests on.
struct Estimate {
    Landmarks landmarks;
    float confidence = 0;
    std::string basis;
};
Estimate EstimateLandmarks(const SourceMesh& mesh);

// The distance between the eyes divided by the demo head's: how much
// larger this head is than the demo head.
float HeadScale(const Landmarks& l);

}  // namespace Tavora::Tool::Import
