// The IQM skeleton reader and the mesh-table check on arbitrary bytes: a
// ToolError or a skeleton whose indices hold, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/tool_error.h"
#include "import/iqm_skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    try {
        const Tavora::Tool::Import::IqmSkeleton s = Tavora::Tool::Import::ReadIqmSkeleton(bytes, "input");
        for (std::size_t j = 0; j < s.joints.size(); ++j)
            if (s.joints[j].parent >= static_cast<int>(j)) std::abort();
        for (const auto& list : s.weights)
            for (const auto& [joint, weight] : list)
                if (joint < 0 || static_cast<std::size_t>(joint) >= s.joints.size() || !(weight > 0)) std::abort();
    } catch (const Tavora::Tool::ToolError&) {
    }
    try {
        Tavora::Tool::Import::CheckIqmMeshTables(bytes, "input");
    } catch (const Tavora::Tool::ToolError&) {
    }
    return 0;
}
