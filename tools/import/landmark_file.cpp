/*
 * Reads named landmark points from JSON into the head's frame, driven by one table that pairs each
 * name with its member and whether it is required. The document's keys are first checked against
 * the table, then the table is walked to convert and check each value. The result's flags follow
 * the table's order, which tells later code which optional points still have to be derived.
 */
#include "import/landmark_file.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/json_document.h"
#include "common/tool_error.h"

namespace Tavora::Tool::Import {

namespace {

using L = Landmarks;

// The margin widens the box on all six sides, edges included; a NaN or infinite coordinate fails.
bool Within(V3 p, V3 lo, V3 hi, float margin) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.x >= lo.x - margin &&
           p.y >= lo.y - margin && p.z >= lo.z - margin && p.x <= hi.x + margin && p.y <= hi.y + margin &&
           p.z <= hi.z + margin;
}

}  // namespace

// The order matters: LandmarkPoints::given is indexed by position in this table. It is built once,
// so the returned reference stays valid between calls.
const std::vector<LandmarkField>& LandmarkFields() {
    static const std::vector<LandmarkField> fields{
        {"mouth_corner_left", &L::mouthLeft, true},    {"mouth_corner_right", &L::mouthRight, true},
        {"upper_lip", &L::upperLip, true},             {"lower_lip", &L::lowerLip, true},
        {"chin", &L::chin, true},                      {"nose_tip", &L::noseTip, true},
        {"eye_left", &L::eyeLeft, true},               {"eye_right", &L::eyeRight, true},
        {"eye_left_inner", &L::eyeLeftInner, false},   {"eye_left_outer", &L::eyeLeftOuter, false},
        {"eye_right_inner", &L::eyeRightInner, false}, {"eye_right_outer", &L::eyeRightOuter, false},
        {"lid_upper_left", &L::lidUpperLeft, false},   {"lid_lower_left", &L::lidLowerLeft, false},
        {"lid_upper_right", &L::lidUpperRight, false}, {"lid_lower_right", &L::lidLowerRight, false},
        {"brow_inner_left", &L::browInnerLeft, false}, {"brow_middle_left", &L::browMiddleLeft, false},
        {"brow_outer_left", &L::browOuterLeft, false}, {"brow_inner_right", &L::browInnerRight, false},
        {"brow_middle_right", &L::browMiddleRight, false}, {"brow_outer_right", &L::browOuterRight, false},
        {"jaw_pivot", &L::jawPivot, true},             {"neck_base", &L::neckBase, true},
    };
    return fields;
}

LandmarkPoints ParseLandmarkPoints(const std::string& text, const std::string& name, const Orientation& orientation,
                                   V3 lo, V3 hi) {
    nlohmann::json doc = ParseJsonDocument(text, name);
    // Both the wrapped form and a bare object of points are accepted. When wrapped, other
    // top-level keys are dropped here and so never reach the unknown-name check.
    if (doc.is_object() && doc.contains("points")) doc = doc["points"];
    if (!doc.is_object()) throw FileError(name, "expected an object of named points");
    const auto& fields = LandmarkFields();
    // Without this pass a misspelt optional point would silently count as not given.
    for (const auto& item : doc.items()) {
        const std::string& key = item.key();
        const bool known = std::any_of(fields.begin(), fields.end(), [&](const LandmarkField& f) { return key == f.name; });
        if (!known) throw FileError(name, "unknown point \"" + key + "\"");
    }
    // A box of 3 by 4 by 12 has a diagonal of 13, so points may lie up to 1.3 outside it along
    // each axis.
    const float margin = 0.1f * Length(hi - lo);
    LandmarkPoints out{{}, std::vector<bool>(fields.size(), false)};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const LandmarkField& f = fields[i];
        // This test must precede doc[f.name], which on a non-const object would insert a null for
        // a missing key.
        if (!doc.contains(f.name)) {
            if (f.required) throw FileError(name, std::string("the required point \"") + f.name + "\" is missing");
            continue;
        }
        const nlohmann::json& v = doc[f.name];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            throw FileError(name, std::string("point \"") + f.name + "\": expected [x, y, z]");
        // Converted before the range check because lo and hi are in the head's frame, not the
        // file's.
        const V3 p = ToHeadFrame(orientation, {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()});
        if (!Within(p, lo, hi, margin))
            throw FileError(name, std::string("point \"") + f.name + "\" lies far outside the mesh");
        out.points.*f.member = p;
        out.given[i] = true;
    }
    // The distance between the eyes sets HeadScale, which sizes the offsets of derived points;
    // near zero, those points would collapse onto the eyes.
    if (Length(out.points.eyeLeft - out.points.eyeRight) < 1e-6f) throw FileError(name, "the two eye centres coincide");
    return out;
}

}  // namespace Tavora::Tool::Import
