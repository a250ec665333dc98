/*
 * Gives the mesh bones and weights from its IQM file once the file's vertices, turned to the
 * head's frame, land on the mesh's own. The weights are matched by vertex number, so a single
 * vertex out of place refuses the skeleton under that choice of axes.
 */
#include "import/iqm_attach.h"

#include <algorithm>

#include "common/file_bytes.h"
#include "import/iqm_skeleton.h"

namespace Tavora::Tool::Import {

std::string AttachIqmSkeleton(SourceMesh& mesh, const std::string& path, const Orientation& orientation) {
    if (!mesh.bones.empty()) return "";
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    if (!LooksLikeIqm(bytes)) return "";
    const IqmSkeleton skeleton = ReadIqmSkeleton(bytes, path);
    if (skeleton.joints.empty()) return "";
    if (skeleton.positions.size() != mesh.positions.size())
        return "the IQM file's joints were left out: its vertices are not the mesh's";
    float size = 0;
    for (V3 p : mesh.positions) size = std::max(size, Length(p - mesh.positions[0]));
    // The tolerance grows with the mesh: 20 units from the first vertex to the farthest allow
    // 0.002.
    const float tolerance = 1e-4f * std::max(size, 1e-6f);
    using Axes = V3 (*)(V3);
    // A z-up (0, 0, 1) becomes (0, 1, 0) under the second.
    const Axes candidates[] = {[](V3 p) { return p; }, [](V3 p) { return V3{p.x, p.z, -p.y}; }};
    for (Axes axes : candidates) {
        bool same = true;
        for (std::size_t v = 0; v < mesh.positions.size() && same; ++v)
            same = Length(ToHeadFrame(orientation, axes(skeleton.positions[v])) - mesh.positions[v]) <= tolerance;
        if (!same) continue;
        for (const IqmJoint& j : skeleton.joints) mesh.bones.push_back({j.name, j.parent, ToHeadFrame(orientation, axes(j.position))});
        mesh.weights = skeleton.weights;
        return "skeleton: " + std::to_string(skeleton.joints.size()) + " joints read from the IQM file itself";
    }
    return "the IQM file's joints were left out: its vertices are not the mesh's";
}

}  // namespace Tavora::Tool::Import
