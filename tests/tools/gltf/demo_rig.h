// The demo head's performance recorded as a rig and written to a .glb, as
// the glTF tests read it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/performance.h"
#include "common/session.h"
#include "demo/demo_files.h"
#include "gltf/rig.h"
#include "tool_test_support.h"

namespace Tavora::Tool::Testing {

struct DemoRig {
    Session session;
    std::unique_ptr<RigRecorder> recorder;
    std::string glb;
    RigReport report;
};

// The demo files written into folder/demo, played at 30 fps, the rig
// written to folder/demo.glb.
inline std::unique_ptr<DemoRig> RecordDemoRig(const ScratchFolder& folder) {
    auto d = std::make_unique<DemoRig>();
    const DemoPaths paths = WriteDemoFiles(folder / "demo");
    d->session.LoadModel(paths.model);
    d->session.LoadTree(paths.tree);
    d->session.LoadSequence(paths.sequence);
    d->session.Prepare();
    d->recorder = std::make_unique<RigRecorder>(d->session, 30);
    Perform(d->session, 30, std::nullopt,
            [&](const Frame& frame) { d->recorder->AddFrame(frame.time, frame.positions); });
    d->glb = folder / "demo.glb";
    d->report = d->recorder->Write(d->glb, {});
    return d;
}

}  // namespace Tavora::Tool::Testing
