// The import pipeline: mesh, landmarks, joints, muscles, then the model
// image, its faces file and the expression library.
#pragma once

#include <string>
#include <vector>

#include "common/mesh.h"
#include "demo/demo_library.h"
#include "import/landmarks.h"
#include "authoring/model_desc.h"

namespace Tavora::Tool::Import {

struct ImportOptions {
    std::string mesh, landmarks, joints, out;
    float scale = 1;
    std::string up = "+Y", forward = "+Z";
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
};

struct ImportPaths {
    std::string model, faces, tree;
};

// Throws a ToolError naming the input at fault.
ImportedHead ImportHead(const ImportOptions& options);
void WriteImportedHead(const ImportedHead& head, const std::string& folder, ImportPaths& paths);
// The command: imports, writes head.model, head.faces and head.tree into
// the folder with the landmark page and prints what it found and what it
// guessed.
void RunImport(const ImportOptions& options);

}  // namespace Tavora::Tool::Import
