// The glTF options of the commands that write an animation (--gltf,
// --compress) and the writer they choose: the rig (rig.h) or the baked
// per-frame file (glb_writer.h).
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "performance.h"
#include "rig.h"

namespace Tavora::Tool {

struct GltfOptions {
    std::string kind = "rig";  // "rig" or "bake"
    bool compress = false;
};

void AddGltfOptions(CLI::App& command, GltfOptions& options);

// Made before the performance is played: the rig records every frame
// through Sink().
class GltfOutput {
public:
    GltfOutput(const GltfOptions& options, Session& session);
    // What Perform should call for each frame (nothing for a baked file).
    FrameSink Sink();
    // Writes path; returns the lines for the user.
    std::string Write(const std::string& path, const Performance& performance, float fps);

private:
    GltfOptions options_;
    Session& session_;
    std::shared_ptr<RigRecorder> rig_;
};

}  // namespace Tavora::Tool
