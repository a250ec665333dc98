/*
 * Turns axis texts into unit vectors, checks that they make a usable frame, and maps points
 * between the file's coordinates and the head's frame. Both mappings derive the left axis as up
 * cross forward, so they undo each other only for unit axes at right angles.
 */
#include <cctype>
#include <cmath>

#include "common/tool_error.h"
#include "import/source_mesh.h"

namespace Tavora::Tool::Import {

V3 ParseAxis(const std::string& text, const std::string& option) {
    if (text.size() == 2 && (text[0] == '+' || text[0] == '-')) {
        const float s = text[0] == '+' ? 1.0f : -1.0f;
        switch (std::tolower(static_cast<unsigned char>(text[1]))) {
            case 'x': return {s, 0, 0};
            case 'y': return {0, s, 0};
            case 'z': return {0, 0, s};
            default: break;
        }
    }
    throw ToolError(option + " " + text + ": expected an axis such as +Y or -Z");
}

Orientation MakeOrientation(V3 up, V3 forward, float scale) {
    if (std::fabs(Dot(up, forward)) > 1e-6f) throw ToolError("--up and --forward must be different axes at right angles");
    // Written as a negation so that NaN is refused too.
    if (!(scale > 0) || !std::isfinite(scale)) throw ToolError("--scale must be a positive number");
    return {up, forward, scale};
}

V3 ToHeadFrame(const Orientation& o, V3 p) {
    const V3 left = Cross(o.up, o.forward);
    // With up +Y and forward +Z, left is +X: the file's (1, 2, 3) becomes (3, 1, 2) before
    // scaling.
    return V3{Dot(p, o.forward), Dot(p, left), Dot(p, o.up)} * o.scale;
}

V3 FromHeadFrame(const Orientation& o, V3 h) {
    const V3 left = Cross(o.up, o.forward);
    return (o.forward * h.x + left * h.y + o.up * h.z) * (1.0f / o.scale);
}

std::string AxisName(V3 a) {
    const float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    // On a tie x wins over y and y over z.
    const float v = ax >= ay && ax >= az ? a.x : ay >= az ? a.y : a.z;
    return std::string(v < 0 ? "-" : "+") + (ax >= ay && ax >= az ? "X" : ay >= az ? "Y" : "Z");
}

}  // namespace Tavora::Tool::Import
