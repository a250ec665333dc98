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

HeadRig PlaceHeadRig(const SourceMesh& mesh, const Landmarks& landmarks, const HeadJoints& joints);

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
