// The landmark file's points: any bytes give points or a ToolError, and
// points that are accepted hold every required one, lie finite within the
// mesh's box and its margin, keep the eye centres apart and leave the
// points not given at zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/tool_error.h"
#include "import/landmark_file.h"

namespace {

using Tavora::Tool::V3;

// The mesh's box in the head's frame: its margin is a tenth of the diagonal.
constexpr V3 kLo{-10, -10, -10}, kHi{10, 10, 10};
const float kReach = 10 + 0.1f * std::sqrt(3 * 20.0f * 20.0f);

bool InBox(V3 p) {
    for (const float c : {p.x, p.y, p.z})
        if (!std::isfinite(c) || std::fabs(c) > kReach * 1.0001f) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool::Import;
    try {
        const LandmarkPoints read = ParseLandmarkPoints(std::string(reinterpret_cast<const char*>(data), size),
                                                        "fuzz.json", Orientation{}, kLo, kHi);
        const auto& fields = LandmarkFields();
        if (read.given.size() != fields.size()) std::abort();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const V3 p = read.points.*fields[i].member;
            if (fields[i].required && !read.given[i]) std::abort();
            if (read.given[i] ? !InBox(p) : (p.x != 0 || p.y != 0 || p.z != 0)) std::abort();
        }
        if (Length(read.points.eyeLeft - read.points.eyeRight) < 1e-6f) std::abort();
    } catch (const Tavora::Tool::ToolError&) {
    }
    return 0;
}
