// The rig of an imported head: skin weights (the file's, or shares of the
// neck, head and jaw measured from the landmarks), the demo layout's
// facial muscles moved onto this face by its landmarks, the lids and the
// eyeballs.
#pragma once

#include "import/head_joints.h"
#include "import/landmarks.h"
#include "import/source_mesh.h"
#include "rigkit/muscle_builder.h"

namespace Tavora::Tool::Import {

struct HeadRig {
    RigKit::RigInput input;
    int eyeParts = 0;      // separate meshes turned by the eye joints
    int lidVertices = 0;
    int staticVertices = 0;
    int neckLines = 0;     // lines of the neck zones; 0 when no neck was found
};

// How the rig is placed. Lengths are in head scales (HeadScale of the
// landmarks) unless a field says otherwise.
struct HeadRigRules {
    float shoulderDrop = 1.5f;     // head scales below the neck base: without a skeleton the body there stays
    float eyeFrontCos = 0.97f;     // cosine of the angle from straight ahead of an eye centre within which a vertex covers the eye's front
    int eyePieceSize = 5;          // head scales: the longest diagonal of a piece that may be an eyeball
    float eyePieceReach = 1.2f;    // head scales: farthest an eyeball's centre lies from its eye landmark
    float faceFront = 1.0f;        // head scales: the face starts this far in front of the jaw pivot
    float faceBelowChin = 1.5f;    // head scales: the face reaches this far below the chin
    float faceAboveBrow = 4.0f;    // head scales: and this far above the brow
    float neckBlendTop = 1.0f;     // head scales above the head pivot: without neck rings the head's weight is 1 from there
    float fullWeight = 0.999f;     // weight: a head weight above this leaves the neck out
    float noWeight = 0.001f;       // weight: a head weight or jaw share below this is left out
    float lidShellReach = 2.0f;    // head scales: farthest a lid shell lies from its eyeball
    float lidMinHalfWidth = 0.2f;  // head scales: the narrowest half width of an eye's opening
    float lidMinOpening = 0.1f;    // head scales: the smallest height of an eye's opening
    float lidTop = 0.9f;           // opening half widths: how far above the upper lid landmark a skin lid reaches
    float lidReach = 2.0f;         // opening half widths: farthest along the surface from the upper lid landmark
    float lidBelow = 0.2f;         // opening heights: how far below the upper lid landmark a skin lid reaches
    float lidMinDrop = 0.02f;      // opening heights: a vertex that drops less in a blink stays out of the lid
    float lidMinParam = 0.02f;     // muscle lengths: the smallest lid parameter
    float lidPushShare = 0.25f;    // fraction of a lid vertex's drop the push muscle moves it
    float jawFadeReach = 20.0f;    // head scales: the jaw's share fades into the neck where neck and chin lie this near over the surface
    float jawFadeLeast = 1e-3f;    // head scales: the least way from the neck to the chin divided by
    int faceInfluences = 5;        // facial muscles per vertex: round the mouth's corners five overlap
};

HeadRig PlaceHeadRig(const SourceMesh& mesh, const Landmarks& landmarks, const HeadJoints& joints,
                     const HeadRigRules& rules = {});

// Where a point of the demo head lies on this head: scaled by the head's
// size and bent to follow the landmarks near it.
class LandmarkWarp {
public:
    LandmarkWarp(const Landmarks& from, const Landmarks& to);
    V3 operator()(V3 p) const;
    float Scale() const { return scale_; }

private:
    std::vector<V3> from_, residual_;
    float scale_;
    V3 shift_;
};

}  // namespace Tavora::Tool::Import
