/*
 * Settles which joints of an imported head act as neck, head, jaw and eyes. FindSkeletonJoints
 * copies the skeleton's bones and fills the role slots, from a map file if one is given, else from
 * the joint names. CompleteHeadJoints then works on that result: it appends joints placed from the
 * landmarks for roles still missing, notes what was found and built, and sets the tags.
 */
#include "import/head_joints.h"

#include <algorithm>
#include <cctype>

#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "demo/demo_head.h"
#include "import/joint_map.h"

namespace Tavora::Tool::Import {

namespace {

std::string Lower(const std::string& s) {
    std::string out;
    for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// "LeftEye", "eye.L", "Eye_L", "l_eye": +1 left, -1 right, 0 unknown.
int SideOf(const std::string& lower) {
    if (Has(lower, "left")) return +1;
    if (Has(lower, "right")) return -1;
    // A lone l or r counts only with no letter on either side: the l in eye_l1 does, the one in
    // eyelid does not.
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (lower[i] != 'l' && lower[i] != 'r') continue;
        const bool before = i == 0 || !std::isalpha(static_cast<unsigned char>(lower[i - 1]));
        const bool after = i + 1 == lower.size() || !std::isalpha(static_cast<unsigned char>(lower[i + 1]));
        if (before && after) return lower[i] == 'l' ? +1 : -1;
    }
    return 0;
}

// The role a joint name suggests: the usual names of common rigs.
enum class Role { None, Neck, Head, Jaw, Eye };
Role RoleOf(const std::string& name) {
    const std::string n = Lower(name);
    // End markers such as HeadTop_End give no role. The order of the tests matters too: head_eye_l
    // must be taken as an eye before the head test sees it.
    const bool leaf = Has(n, "end") || Has(n, "top") || Has(n, "nub") || Has(n, "tip");
    if (Has(n, "eye") && !Has(n, "lid") && !Has(n, "brow") && !Has(n, "lash") && !leaf) return Role::Eye;
    if ((Has(n, "jaw") || Has(n, "mandible") || Has(n, "chin")) && !leaf) return Role::Jaw;
    if (Has(n, "neck") && !leaf) return Role::Neck;
    if (Has(n, "head") && !leaf && !Has(n, "forehead")) return Role::Head;
    return Role::None;
}

}  // namespace

HeadJoints FindSkeletonJoints(const SourceMesh& mesh, const std::string& mapPath) {
    HeadJoints h;
    // The joints keep the order of mesh.bones because the mesh's weights refer to bones by index.
    for (const SourceBone& b : mesh.bones) h.joints.push_back({b.name, b.parent, b.pivot, 0, {}});

    if (!mapPath.empty()) {
        const std::vector<unsigned char> bytes = ReadFileBytes(mapPath);
        ApplyJointMap(std::string(bytes.begin(), bytes.end()), mapPath, h);
    } else {
        // The first joint of each role, parents first: the one highest in the hierarchy.
        for (std::size_t j = 0; j < h.joints.size(); ++j) {
            const int index = static_cast<int>(j);
            switch (RoleOf(h.joints[j].name)) {
                case Role::Neck: if (h.neck < 0) h.neck = index; break;
                case Role::Head: if (h.head < 0) h.head = index; break;
                case Role::Jaw: if (h.jaw < 0) h.jaw = index; break;
                case Role::Eye: {
                    int side = SideOf(Lower(h.joints[j].name));
                    // A name without a side goes by position: y = 2 is left, y = -2 right.
                    if (side == 0) side = h.joints[j].pivot.y >= 0 ? +1 : -1;
                    int& slot = side > 0 ? h.leftEye : h.rightEye;
                    if (slot < 0) slot = index;
                    break;
                }
                case Role::None: break;
            }
        }
    }
    if (!h.joints.empty() && h.head < 0)
        throw ToolError("the skeleton has no head joint that its name shows; name it with --joints map.json "
                        "({\"head\": \"...\"})");
    return h;
}

void CompleteHeadJoints(HeadJoints& h, const Landmarks& l) {
    const float k = HeadScale(l);
    const V3 mid = (l.eyeLeft + l.eyeRight) * 0.5f;
    auto build = [&](const char* name, int parent, V3 pivot) {
        // Appending leaves the indices of the skeleton's joints valid. A parent must be in place
        // before its children, hence the order neck, head, then jaw and eyes.
        h.joints.push_back({name, parent, pivot, 0, {}});
        h.built.push_back(name);
        return static_cast<int>(h.joints.size() - 1);
    };
    // A skeleton with a head but no neck stays without one, and neck remains -1.
    if (h.neck < 0 && h.head < 0) h.neck = build(kNeckJoint, -1, l.neckBase);
    // The height is 60% of the way from the neck base to the jaw pivot: z of 0 and 10 give 6.
    if (h.head < 0) h.head = build(kHeadJoint, h.neck, {l.jawPivot.x - 2.1f * k, mid.y, l.neckBase.z + 0.6f * (l.jawPivot.z - l.neckBase.z)});
    if (h.jaw < 0) {
        h.jaw = build(kJawJoint, h.head, l.jawPivot);
        // PlaceHeadRig moves weight from the head to the jaw only when this is set; a skeleton's
        // own jaw keeps the file's weights.
        h.jawBuilt = true;
    }
    if (h.leftEye < 0) h.leftEye = build(kLeftEyeJoint, h.head, l.eyeLeft);
    if (h.rightEye < 0) h.rightEye = build(kRightEyeJoint, h.head, l.eyeRight);
    for (const auto& [slot, what] : {std::pair{h.neck, "neck"}, {h.head, "head"}, {h.jaw, "jaw"}, {h.leftEye, "left eye"}, {h.rightEye, "right eye"}})
        if (slot >= 0 && std::find(h.built.begin(), h.built.end(), h.joints[static_cast<std::size_t>(slot)].name) == h.built.end())
            h.found.push_back(std::string(what) + " = " + h.joints[static_cast<std::size_t>(slot)].name);
    // The engine's neck zones and eye tracking look for these tags.
    if (h.neck >= 0) h.joints[static_cast<std::size_t>(h.neck)].tag = 4;
    // The head and both eyes are set by now; only the neck may still be -1.
    h.joints[static_cast<std::size_t>(h.head)].tag = 3;
    h.joints[static_cast<std::size_t>(h.leftEye)].tag = 1;
    h.joints[static_cast<std::size_t>(h.rightEye)].tag = 2;
}

}  // namespace Tavora::Tool::Import
