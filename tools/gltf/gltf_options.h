// The glTF choices of the commands that write an animation (the kind and
// whether to compress) and the writer they choose: the rig (rig.h) or the baked
// per-frame file (glb_writer.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/session.h"
#include "gltf/rig.h"

namespace Tavora::Tool {

struct GltfOptions {
    std::string kind = "rig";  // "rig" or "bake"
    bool compress = false;
};

// The writer of one .glb: made before the performance is played, handed
// every frame as it is computed, written at the end. A rig records each
// frame's joints and weights into a temporary file (in a private folder
// made in scratch, the system's temporary folder when empty); a baked file
// keeps every frame.
class GltfOutput {
public:
    GltfOutput(const GltfOptions& options, Session& session, float fps, const std::filesystem::path& scratch = {});
    void Add(std::uint32_t t, const std::vector<V3>& vertices);
    // Writes path; returns the lines for the user.
    std::string Write(const std::string& path);

private:
    GltfOptions options_;
    Session& session_;
    float fps_;
    std::unique_ptr<RigRecorder> rig_;
    std::vector<std::vector<V3>> frames_;
};

}  // namespace Tavora::Tool
