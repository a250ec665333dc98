/*
 * Reads numbers strictly and registers the options that several commands share. ParseFiniteFloat
 * is the base: FiniteRange wraps it as a CLI11 validator, and AddCameraOptions uses that in turn
 * for its angle. The two Add functions bind options to the caller's structs by reference, so those
 * structs must outlive the parse.
 */
#include "cli/option_checks.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace Tavora::Tool {

bool ParseFiniteFloat(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    // The whole text must be used up, so "1.5x" fails; "1e99" overflows to infinity and fails too.
    // On failure value may already be overwritten, so callers must go by the result.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

CLI::Validator FiniteRange(double lo, double hi) {
    const std::string range = "[" + CLI::detail::to_string(lo) + ", " + CLI::detail::to_string(hi) + "]";
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            float value = 0;
            if (!ParseFiniteFloat(text, value)) return text + " is not a finite number";
            // Both bounds are allowed: with 1 and 240, "240" passes and "240.5" is refused.
            if (value < lo || value > hi) return text + " is outside " + range;
            // To CLI11 an empty string means that the value passed; other text is the error
            // message.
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
                     "Compress the rig with meshoptimizer (EXT_meshopt_compression, KHR_mesh_quantization): three.js and the "
                     "player page read it; Blender 3.4 and Assimp do not, so the plain file is the default");
}

void AddCameraOptions(CLI::App& command, CameraChoice& camera) {
    const CLI::Validator byName(
        [](std::string& text) -> std::string {
            const std::map<std::string, Framing> views{{"face", Framing::Face}, {"head", Framing::Head}, {"body", Framing::Body}};
            const auto found = views.find(text);
            if (found == views.end()) return text + " is none of face, head, body";
            // Replaces the typed name with the enumerator's number, which CLI11 then converts into
            // framing. A number typed by the user is refused above, as only the three names are in
            // the map.
            text = std::to_string(static_cast<int>(found->second));
            return {};
        },
        "face, head or body");
    command.add_option("--view", camera.framing, "What the frames show: face (brows to chin), head (head and shoulders) "
                                                 "or body (all of the mesh)")
        ->default_str("head")
        ->transform(byName);
    command.add_option("--orbit", camera.orbitDegrees, "Degrees to turn the camera round the head, to its left")
        ->capture_default_str()
        ->check(FiniteRange(-360, 360));
}

}  // namespace Tavora::Tool
