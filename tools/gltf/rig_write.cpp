// Writing a recorded rig, and the one-call form that plays a sequence.
#include <filesystem>

#include "common/performance.h"
#include "common/session.h"
#include "gltf/rig.h"
#include "gltf/rig_glb.h"

namespace Tavora::Tool {

RigReport RigRecorder::Write(const std::string& path, const RigOptions& options) const {
    RigReport report;
    report.error = fitted_.Summary();
    // The file is written before the rest of the report is filled, because the byte, primitive and
    // target counts exist only in the summary that WriteRigFile returns.
    const RigFileSummary file = WriteRigFile(rig_, *frames_, path, options);
    report.bytes = file.bytes;
    report.primitives = file.primitives;
    report.targets = file.targets;
    report.frames = static_cast<int>(frames_->Count());
    report.joints = static_cast<int>(rig_.joints.size());
    report.correctedVertices = corrected_;
    return report;
}

RigReport WriteRigGlb(Session& session, float fps, std::optional<V3> lookAt, const std::string& path,
                      const RigOptions& options) {
    RigRecorder recorder(session, fps);
    // The callback holds the recorder by reference and adds one recorded frame per call; Write
    // must come after Perform, since it writes the frames gathered here.
    Perform(session, fps, lookAt, [&](const Frame& frame) { recorder.AddFrame(frame.time, frame.positions); });
    return recorder.Write(path, options);
}

}  // namespace Tavora::Tool
