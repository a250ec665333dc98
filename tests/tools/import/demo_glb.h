// The demo head as a user would bring it to the import: its files written
// into a folder, loaded into a session, and the rest pose written as
// demo.glb (metres, y up, the face along +z) beside them.
#pragma once

#include <vector>

#include "common/session.h"
#include "demo/demo_files.h"
#include "gltf/glb_writer.h"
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

}  // namespace Tavora::Tool::Testing
