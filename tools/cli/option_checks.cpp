#include "cli/option_checks.h"

#include <cmath>
#include <cstdlib>

namespace Tavora::Tool {

bool ParseFiniteFloat(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

CLI::Validator FiniteRange(double lo, double hi) {
    const std::string range = "[" + CLI::detail::to_string(lo) + ", " + CLI::detail::to_string(hi) + "]";
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            float value = 0;
            if (!ParseFiniteFloat(text, value)) return text + " is not a finite number";
            if (value < lo || value > hi) return text + " is outside " + range;
            return {};
        },
        "in " + range);
}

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

}  // namespace Tavora::Tool
