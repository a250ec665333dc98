// Pictures of an imported head as the engine poses it, with a camera on
// its face: for the user to check the import, and for the tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/session.h"
#include "import/landmarks.h"
#include "render/image.h"
#include "render/rasterizer.h"

namespace Tavora::Tool::Import {

using Pose = std::vector<std::pair<std::string, float>>;

// A camera in front of the face, slightly to its left, framing the head.
Camera FaceCamera(const Landmarks& landmarks, int size);

// The poses of the contact sheet: rest, a vowel, a closed-lips viseme, a
// smile, a blink, a look to the side.
const std::vector<Pose>& PreviewPoses();

// The rest pose with a small dark marker on every landmark.
Image RenderLandmarks(Session& session, const Landmarks& landmarks, const Camera& camera);

// Renders each pose of a loaded and prepared session.
std::vector<Image> RenderPoses(Session& session, const std::vector<Pose>& poses, const Camera& camera);

}  // namespace Tavora::Tool::Import
