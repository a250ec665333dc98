// The import pipeline: mesh, landmarks, joints, muscles, then the model
// image, its faces file and the expression library.
#pragma once

#include <string>
#include <vector>

#include "common/mesh.h"
#include "common/tool_error.h"
#include "demo/demo_library.h"
#include "import/landmarks.h"
#include "authoring/model_desc.h"

namespace Tavora::Tool::Import {

struct ImportOptions {
    std::string mesh, landmarks, joints, out;
    float scale = 1;
    bool scaleGiven = false;  // false: a head of implausible size is scaled to a human head's
    std::string up = "+Y", forward = "+Z";
    bool force = false;  // rig a mesh that does not look like a head all the same
};

// How sure a guess of the landmarks must be for the import to go on
// without --force, and the head's size a scale is guessed from.
struct ImportRules {
    float refuseBelow = 0.5f;
    float headHeight = 19.6f;  // cm, the crown to the neck's middle, as on the demo head
    float plausibleLow = 10, plausibleHigh = 60;  // cm
};
inline const ImportRules kImportRules{};

// An import refused because the mesh does not look like a head: nothing
// has been written.
class ImportRefused : public ToolError {
public:
    using ToolError::ToolError;
};

struct ImportedHead {
    Authoring::ModelDesc model;
    std::vector<V3> positions;  // the mesh as read, in the head's frame
    Topology topology;
    LibraryJoints joints;
    Landmarks landmarks;
    std::vector<std::string> report;  // what was found and what was guessed
    bool guessedLandmarks = false;
    float confidence = 1;
    // The axes and the scale the mesh was read with: the options', or the
    // ones the import found when those gave no head.
    std::string up, forward;
    float scale = 1;
};

struct ImportPaths {
    std::string model, faces, tree;
};

// Throws a ToolError naming the input at fault, an ImportRefused when the
// guessed landmarks' confidence stays below kImportRules.refuseBelow with
// every right-angle orientation (unless options.force).
ImportedHead ImportHead(const ImportOptions& options);
void WriteImportedHead(const ImportedHead& head, const std::string& folder, ImportPaths& paths);
// The command: imports, writes head.model, head.faces and head.tree into
// the folder with the landmark page and prints what it found and what it
// guessed.
void RunImport(const ImportOptions& options);

}  // namespace Tavora::Tool::Import
