/*
 * Overrides the joints chosen for a head's roles with those named in a JSON object. Each entry
 * passes in turn through a role lookup, a type check and a search of the skeleton by name before
 * its index is stored, so a throw leaves earlier entries applied. Roles the document omits keep
 * their current joint.
 */
#include "import/joint_map.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

#include "common/json_document.h"
#include "common/tool_error.h"

namespace Tavora::Tool::Import {

namespace {

int FindByName(const std::vector<RigKit::JointPlacement>& joints, const std::string& name) {
    // The match is exact and case-sensitive; of joints sharing a name, the first wins.
    for (std::size_t j = 0; j < joints.size(); ++j)
        if (joints[j].name == name) return static_cast<int>(j);
    return -1;
}

// The first dozen joint names, quoted, for a message.
std::string SomeNames(const std::vector<RigKit::JointPlacement>& joints) {
    std::string names;
    // Exactly 12 joints are listed in full; a 13th adds only the ellipsis.
    for (std::size_t k = 0; k < joints.size() && k < 12; ++k) names += (k == 0 ? "" : ", ") + ("\"" + joints[k].name + "\"");
    if (joints.size() > 12) names += ", ...";
    return names.empty() ? "none" : names;
}

}  // namespace

void ApplyJointMap(const std::string& text, const std::string& name, HeadJoints& h) {
    const nlohmann::json doc = ParseJsonDocument(text, name);
    if (!doc.is_object()) throw FileError(name, "expected a JSON object of joint names");
    // Member pointers let one loop assign every role. A new role needs a row here and its name in
    // the unknown-role message below.
    const std::pair<const char*, int HeadJoints::*> roles[] = {{"neck", &HeadJoints::neck},
                                                               {"head", &HeadJoints::head},
                                                               {"jaw", &HeadJoints::jaw},
                                                               {"eye_left", &HeadJoints::leftEye},
                                                               {"eye_right", &HeadJoints::rightEye}};
    for (const auto& item : doc.items()) {
        const std::string& key = item.key();
        const nlohmann::json& value = item.value();
        const auto role = std::find_if(std::begin(roles), std::end(roles), [&](const auto& r) { return key == r.first; });
        if (role == std::end(roles)) throw FileError(name, "unknown role \"" + key + "\" (neck, head, jaw, eye_left, eye_right)");
        if (!value.is_string()) throw FileError(name, "\"" + key + "\": expected a joint name");
        const int j = FindByName(h.joints, value.get<std::string>());
        if (j < 0)
            throw FileError(name, "\"" + key + "\": the mesh has no joint \"" + value.get<std::string>() +
                                      "\" (its joints: " + SomeNames(h.joints) + ")");
        // The stored value indexes h.joints, so it holds only while that order is unchanged.
        h.*(role->second) = j;
    }
}

}  // namespace Tavora::Tool::Import
