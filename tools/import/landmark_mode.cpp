/*
 * Takes the imported head back out of the head's frame and writes its mesh, with a viewing matrix,
 * and then the page with its points. Mesh, points and eye depth all use the file's own coordinates
 * and units, so they line up with each other.
 */
#include "import/landmark_mode.h"

#include <filesystem>

#include "demo/demo_head_parts.h"
#include "gltf/mesh_glb.h"
#include "gltf/player_page.h"

namespace Tavora::Tool::Import {

std::string WriteLandmarkMode(const ImportedHead& head, const ImportOptions& options, const std::string& folder) {
    // These must be the options the head was imported with, or FromHeadFrame would not undo that
    // conversion.
    const Orientation o = MakeOrientation(ParseAxis(options.up, "--up"), ParseAxis(options.forward, "--forward"),
                                          options.scale);
    std::vector<V3> positions;
    positions.reserve(head.positions.size());
    for (V3 p : head.positions) positions.push_back(FromHeadFrame(o, p));
    // File to view: into the head's frame, then into glTF's (metres, y up,
    // the face along +z): the rows are the head's left, up and forward.
    const V3 left = Cross(o.up, o.forward);
    const double k = 0.01 * static_cast<double>(o.scale);
    std::vector<double> toView(16, 0.0);
    // Column-major: column c is where the file's axis c goes. With up = z and forward = x, left is
    // y, and the file's x axis gives (0, 0, k), the view's +z.
    for (int c = 0; c < 3; ++c) {
        const float V3::*axis = c == 0 ? &V3::x : c == 1 ? &V3::y : &V3::z;
        toView[static_cast<std::size_t>(4 * c)] = k * static_cast<double>(left.*axis);
        toView[static_cast<std::size_t>(4 * c + 1)] = k * static_cast<double>(o.up.*axis);
        toView[static_cast<std::size_t>(4 * c + 2)] = k * static_cast<double>(o.forward.*axis);
    }
    toView[15] = 1;
    WriteMeshGlb((std::filesystem::path(folder) / "landmarks.glb").string(), positions, head.topology, toView);

    LandmarkPage page;
    page.glb = "landmarks.glb";
    page.guessed = head.guessedLandmarks;
    page.confidence = head.confidence;
    // The demo eye's radius is sized to this head by its eye spacing, then divided by the scale to
    // return to file units.
    page.eyeDepth = DemoParts::kEyeRadius * HeadScale(head.landmarks) / o.scale;
    for (const LandmarkField& f : LandmarkFields()) {
        const std::string name = f.name;
        // Matched by the names in LandmarkFields(), so a renamed point must change here too.
        const bool inside = name == "eye_left" || name == "eye_right" || name == "jaw_pivot" || name == "neck_base";
        page.points.push_back({name, f.required, inside, FromHeadFrame(o, head.landmarks.*f.member)});
    }
    return WriteLandmarkPage(folder, page);
}

}  // namespace Tavora::Tool::Import
