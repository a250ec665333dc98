// The joints of an imported head: the skeleton's own, with its neck, head,
// jaw and eye joints found by name (or by a map file), or neck, head, jaw
// and eyes built from the landmarks when the mesh has no skeleton.
#pragma once

#include <string>
#include <vector>

#include "import/landmarks.h"
#include "import/source_mesh.h"
#include "rigkit/muscle_builder.h"

namespace Tavora::Tool::Import {

struct HeadJoints {
    std::vector<RigKit::JointPlacement> joints;
    int neck = -1, head = -1, jaw = -1, leftEye = -1, rightEye = -1;
    bool jawBuilt = false;                 // no jaw in the skeleton: built from the landmarks
    std::vector<std::string> found, built;  // for the report
};

// The skeleton's joints with the roles their names (or the map file) give.
// Throws a ToolError when the skeleton has no head joint and no map names
// one, or when the map file is malformed or names a joint the mesh lacks.
HeadJoints FindSkeletonJoints(const SourceMesh& mesh, const std::string& mapPath);
// Builds the joints the skeleton lacks (all five without one) from the
// landmarks and tags them for the engine.
void CompleteHeadJoints(HeadJoints& joints, const Landmarks& landmarks);

}  // namespace Tavora::Tool::Import
