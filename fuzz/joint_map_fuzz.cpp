// The joint map of `--joints`: any bytes give roles or a ToolError, and
// roles that are set point at joints of the skeleton, which stays as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/tool_error.h"
#include "import/joint_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool::Import;
    HeadJoints h;
    for (const char* name : {"Hips", "Spine", "Neck", "Head", "Jaw", "LeftEye", "RightEye", "", "Head"})
        h.joints.push_back({name, static_cast<int>(h.joints.size()) - 1, {0, 0, 0}, 0, {}});
    const HeadJoints before = h;
    try {
        ApplyJointMap(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", h);
    } catch (const Tavora::Tool::ToolError&) {
    }
    if (h.joints.size() != before.joints.size()) std::abort();
    for (std::size_t j = 0; j < h.joints.size(); ++j)
        if (h.joints[j].name != before.joints[j].name || h.joints[j].parent != before.joints[j].parent) std::abort();
    for (const int role : {h.neck, h.head, h.jaw, h.leftEye, h.rightEye})
        if (role < -1 || role >= static_cast<int>(h.joints.size())) std::abort();
    if (!h.found.empty() || !h.built.empty() || h.jawBuilt) std::abort();
    return 0;
}
