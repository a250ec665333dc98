// The faces file reader on arbitrary bytes: a ToolError or a topology whose
// indices hold and which writes back to the same bytes, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/faces_file.h"
#include "common/tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    Tavora::Tool::Topology t;
    try {
        t = Tavora::Tool::DecodeFaces(bytes, "input");
    } catch (const Tavora::Tool::ToolError&) {
        return 0;
    }
    for (const Tavora::Tool::Triangle& triangle : t.triangles) {
        for (std::uint32_t v : triangle.v)
            if (v >= t.vertexCount) std::abort();
        if (!t.surfaces.empty() && triangle.surface >= t.surfaces.size()) std::abort();
    }
    // Colours are stored as bytes, so a file read and written again is the
    // same file.
    if (Tavora::Tool::EncodeFaces(t) != bytes) std::abort();
    return 0;
}
