#include "gltf_options.h"

#include <cstdio>

#include "glb_writer.h"
#include "tool_error.h"

namespace Tavora::Tool {

void AddGltfOptions(CLI::App& command, GltfOptions& options) {
    command
        .add_option("--gltf", options.kind,
                    "glTF kind: rig (a skin, one morph target per expression, an animation of both) or bake "
                    "(one morph target per frame)")
        ->capture_default_str()
        ->check(CLI::IsMember({"rig", "bake"}));
    command.add_flag("--compress", options.compress,
                     "Compress the rig with meshoptimizer (EXT_meshopt_compression, KHR_mesh_quantization)");
}

GltfOutput::GltfOutput(const GltfOptions& options, Session& session) : options_(options), session_(session) {
    if (options_.compress && options_.kind != "rig") throw ToolError("--compress: only the rig (--gltf rig) is compressed");
    if (options_.kind == "rig") rig_ = std::make_shared<RigRecorder>(session);
}

FrameSink GltfOutput::Sink() {
    if (!rig_) return {};
    std::shared_ptr<RigRecorder> rig = rig_;
    return [rig](std::uint32_t t, const std::vector<V3>& vertices) { rig->AddFrame(t, vertices); };
}

std::string GltfOutput::Write(const std::string& path, const Performance& performance, float fps) {
    if (!rig_) {
        WriteGlb(path, performance.frames, session_.Faces(), fps);
        return "wrote " + path + " (" + std::to_string(performance.frames.size()) + " frames, one morph target each)";
    }
    RigOptions options;
    options.compress = options_.compress;
    const RigReport report = rig_->Write(path, options);
    char size[64];
    std::snprintf(size, sizeof size, "%.2f MB", static_cast<double>(report.bytes) / 1e6);
    return "wrote " + path + " (" + size + (options.compress ? ", compressed" : "") + ")\n" + DescribeRig(report);
}

}  // namespace Tavora::Tool
