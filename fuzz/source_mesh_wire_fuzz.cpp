// The decoder of the mesh reader's answer on arbitrary bytes: a ToolError
// or a mesh whose every index holds and that encodes to the same bytes,
// never a crash nor an allocation sized by a count the bytes cannot hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/tool_error.h"
#include "import/source_mesh_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool::Import;
    const std::vector<unsigned char> bytes(data, data + size);
    try {
        const SourceMesh m = DecodeSourceMesh(bytes);
        const std::size_t vertices = m.positions.size();
        if (m.triangles.empty() || m.materials.empty() || m.triangleMaterial.size() != m.triangles.size() ||
            m.vertexPart.size() != vertices || m.weights.size() != vertices)
            std::abort();
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            for (std::uint32_t v : m.triangles[t])
                if (v >= vertices) std::abort();
            if (m.triangleMaterial[t] < 0 || static_cast<std::size_t>(m.triangleMaterial[t]) >= m.materials.size()) std::abort();
        }
        for (int part : m.vertexPart)
            if (part < 0 || static_cast<std::size_t>(part) >= m.partNames.size()) std::abort();
        for (std::size_t b = 0; b < m.bones.size(); ++b)
            if (m.bones[b].parent < -1 || m.bones[b].parent >= static_cast<int>(b)) std::abort();
        for (const auto& list : m.weights)
            for (const auto& [bone, weight] : list)
                if (bone < 0 || static_cast<std::size_t>(bone) >= m.bones.size()) std::abort();
        if (EncodeSourceMesh(m) != bytes) std::abort();
    } catch (const Tavora::Tool::ToolError&) {
    }
    return 0;
}
