/*
 * Frames a head from its landmarks and renders it through a session. Both render functions first
 * have the session write posed vertices into a buffer, then pass that buffer with matching faces
 * and a camera to Render. Sizes follow HeadScale, so large and small heads are framed alike.
 */
#include "import/preview.h"

namespace Tavora::Tool::Import {

Camera FaceCamera(const Landmarks& l, int size) {
    Camera camera;
    camera.width = camera.height = size;
    const float k = HeadScale(l);
    const V3 eyes = (l.eyeLeft + l.eyeRight) * 0.5f;
    // The view centres halfway in height between the eyes and the chin.
    camera.target = V3{eyes.x, eyes.y, 0.5f * (eyes.z + l.chin.z)};
    const V3 direction = Normalize(V3{62, 16, 6});
    camera.eye = camera.target + direction * (45.0f * k);
    return camera;
}

const std::vector<Pose>& PreviewPoses() {
    static const std::vector<Pose> poses{
        {}, {{"aa", 1}}, {{"PP", 1}}, {{"ou", 1}}, {{"Smile", 1}}, {{"Blink", 1}},
    };
    return poses;
}

Image RenderLandmarks(Session& session, const Landmarks& l, const Camera& camera) {
    std::vector<V3> positions;
    session.PoseFrame({}, positions);
    // A copy, because the markers' triangles are added to it and the session's own faces must stay
    // as they are.
    Topology topology = *session.Faces();
    const float r = 0.25f * HeadScale(l);
    for (const LandmarkField& f : LandmarkFields()) {
        const V3 c = l.*f.member;
        // Corners are numbered from here: 0 and 1 on x, 2 and 3 on y, 4 and 5 on z.
        const auto base = static_cast<std::uint32_t>(positions.size());
        for (V3 d : {V3{r, 0, 0}, V3{-r, 0, 0}, V3{0, r, 0}, V3{0, -r, 0}, V3{0, 0, r}, V3{0, 0, -r}}) positions.push_back(c + d);
        // An octahedron: each of the eight faces takes one x, one y, one z corner.
        for (std::uint32_t x : {0u, 1u})
            for (std::uint32_t y : {2u, 3u})
                for (std::uint32_t z : {4u, 5u}) topology.triangles.push_back({{base + x, base + y, base + z}, Material::Pupil});
    }
    topology.vertexCount = static_cast<std::uint32_t>(positions.size());
    return Render(positions, &topology, camera);
}

std::vector<Image> RenderPoses(Session& session, const std::vector<Pose>& poses, const Camera& camera) {
    std::vector<Image> images;
    std::vector<V3> positions;
    for (const Pose& pose : poses) {
        session.PoseFrame(pose, positions);
        images.push_back(Render(positions, session.Faces(), camera));
    }
    return images;
}

}  // namespace Tavora::Tool::Import
