/*
 * Collects an animation's frames as they are computed and turns them into one .glb at the end,
 * keeping to the rig path or the baked path according to whether the constructor made a recorder.
 */
#include "gltf/gltf_options.h"

#include <cstdio>

#include "common/tool_error.h"
#include "gltf/glb_writer.h"

namespace Tavora::Tool {

GltfOutput::GltfOutput(const GltfOptions& options, Session& session, float fps, const std::filesystem::path& scratch)
    : options_(options), session_(session), fps_(fps) {
    if (options_.compress && options_.kind != "rig") throw ToolError("--compress: only the rig (--gltf rig) is compressed");
    // Any kind other than "rig" leaves rig_ null, and that null alone sends Add and Write down the
    // baked path.
    if (options_.kind == "rig") rig_ = std::make_unique<RigRecorder>(session, fps, RigRules{}, scratch);
}

void GltfOutput::Add(std::uint32_t t, const std::vector<V3>& vertices) {
    if (rig_)
        rig_->AddFrame(t, vertices);
    else
        frames_.push_back(vertices);
}

std::string GltfOutput::Write(const std::string& path) {
    if (!rig_) {
        WriteGlb(path, frames_, session_.Faces(), fps_);
        return "wrote " + path + " (" + std::to_string(frames_.size()) + " frames, one morph target each)";
    }
    RigOptions options;
    options.compress = options_.compress;
    const RigReport report = rig_->Write(path, options);
    char size[64];
    // Megabytes are decimal: 2,500,000 bytes print as 2.50 MB.
    std::snprintf(size, sizeof size, "%.2f MB", static_cast<double>(report.bytes) / 1e6);
    return "wrote " + path + " (" + size + (options.compress ? ", compressed" : "") + ")\n" + DescribeRig(report);
}

}  // namespace Tavora::Tool
