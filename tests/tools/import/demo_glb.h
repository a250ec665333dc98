// The demo head as a user would bring it to the import: its files written
// into a folder, loaded into a session, and the rest pose written as
// demo.glb (metres, y up, the face along +z) beside them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/file_bytes.h"
#include "common/session.h"
#include "demo/demo_files.h"
#include "gltf/glb_writer.h"
#include "import/landmarks.h"
#include "tool_test_support.h"

namespace Tavora::Tool::Testing {

// Leaves `session` holding the demo head; returns its rest positions.
inline std::vector<V3> WriteDemoGlb(Session& session, const ScratchFolder& folder) {
    const DemoPaths demo = WriteDemoFiles(folder / "demo");
    session.LoadModel(demo.model);
    session.LoadTree(demo.tree);
    session.Prepare();
    std::vector<V3> rest;
    session.PoseFrame({}, rest);
    WriteGlb(folder / "demo.glb", {rest}, session.Faces(), 30);
    return rest;
}

// The generator's landmarks as a landmark file for demo.glb: in metres,
// y up, the face along +z, the head's left along +x.
inline void WriteDemoLandmarks(const std::string& path) {
    std::string json = "{\"points\": {";
    bool first = true;
    for (const Import::LandmarkField& f : Import::LandmarkFields()) {
        const V3 p = Import::DemoLandmarks().*f.member;
        char text[160];
        std::snprintf(text, sizeof text, "%s\"%s\": [%.6f, %.6f, %.6f]", first ? "" : ", ", f.name,
                      0.01 * p.y, 0.01 * p.z, 0.01 * p.x);
        json += text;
        first = false;
    }
    json += "}}";
    WriteFileBytes(path, std::vector<unsigned char>(json.begin(), json.end()));
}

}  // namespace Tavora::Tool::Testing
