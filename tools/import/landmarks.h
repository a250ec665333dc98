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
// How the landmarks are guessed. Fractions are of the head's box (after
// its outliers are dropped) along the axis a field names.
struct LandmarkEstimateRules {
    float noNeckDrop = 1.0f;        // mesh units: without a neck the head reaches this far below the cut
    float thinnestSide = 0.05f;     // of the box's longest side: a head's shortest side is longer
    float noNeckBaseDrop = 0.15f;   // of the height: without a neck its base lies this far below the box
    float noseBand = 0.04f;         // of the width: the nose tip lies this near the middle
    float snapRadius = 0.015f;      // of the height: the least radius a surface point is looked for in
    float snapEdges = 0.75f;        // median edge lengths: the radius is at least this
    float snapNear = 0.08f;         // of the depth: a surface point found this near its guess counts as in place
    float eyeRegionBack = 0.5f;     // of the depth: eyeballs lie in front of this
    float eyeRegionBottom = 0.4f;   // of the height: eyeballs lie above this
    float eyeballMinRadius = 0.02f;  // of the height
    float eyeballMaxRadius = 0.09f;  // of the height
    float eyeballAcross = 0.05f;    // of the width: an eyeball's centre lies at least this far to its side
    float eyeballReach = 0.25f;     // of the height: farthest an eyeball lies from its guessed eye
    int symmetrySamples = 200;      // points of the head the mirror check samples (about)
    float smallestWidth = 1e-6f;    // mesh units: the least width the gap is divided by
    float cheekBand = 0.05f;        // of the height: the cheeks are looked for this near the nose tip's height
    float cheekInner = 0.2f;        // of the width: the cheeks lie this far from the middle or farther
    float cheekOuter = 0.3f;        // of the width: and nearer than this
    float noseMin = 0.04f;          // of the depth: a nose standing out less scores 0
    float noseRange = 0.04f;        // of the depth: more beyond noseMin to score 1
    float noseMost = 0.45f;         // of the depth: a "nose" standing out more than this scores less
    float noseMostFade = 0.15f;     // of the depth: and 0 this much further out
    float jawBand = 0.1f;           // of the width: the jaw and the brow are looked for this near the middle
    float jawFrom = 0.05f, jawTo = 0.3f;    // of the height above the head's bottom: the jaw's band
    float browFrom = 0.6f, browTo = 0.8f;   // of the height: the brow's band
    float jawMin = 0.05f;           // of the depth: a jaw standing out less in front of the brow scores 0
    float jawRange = 0.05f;         // of the depth: more beyond jawMin to score 1
    float asymRange = 0.02f;        // of the width: a mean mirror gap this large scores 0 for symmetry
    float eyePairGap = 0.03f;       // of the height (z) and depth (x): two eyeballs this level make a pair
    float symmetryWeight = 0.35f;   // confidence: the symmetry score's part
    float noseWeight = 0.4f;        // confidence: the face's part: the nose score or the jaw's, the higher
    float snapWeight = 0.25f;       // confidence: the part of the surface points found in place
    float eyePairFactor = 0.9f;     // confidence: scaled by this with an eyeball pair
    float noEyePairFactor = 0.6f;   // confidence: and by this without
    float neckFactor = 1.0f;        // confidence: scaled by this when a neck was found
    float noNeckFactor = 0.5f;      // confidence: and by this when not
    float doubtScore = 0.5f;        // a nose or symmetry score below this is reported as doubtful
    int humanHeadMin = 10;          // centimetres: a head shorter than this is reported as likely mis-scaled
    int humanHeadMax = 60;          // centimetres: so is one taller than this
};

Estimate EstimateLandmarks(const SourceMesh& mesh, const LandmarkEstimateRules& rules = {});

// The distance between the eyes divided by the demo head's: how much
// larger this head is than the demo head.
float HeadScale(const Landmarks& l);

}  // namespace Tavora::Tool::Import
