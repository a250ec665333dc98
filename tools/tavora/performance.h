// Playing a loaded session's sequence frame by frame, and writing what it
// produced: PNG frames, a contact sheet, an MP4 through ffmpeg.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image.h"
#include "rasterizer.h"
#include "session.h"

namespace Tavora::Tool {

struct Performance {
    std::vector<std::vector<V3>> frames;
    std::vector<std::uint32_t> times;  // sequence time of each frame
    double computeSeconds = 0;         // engine time for all frames
    int vertexCount = 0;
};

// The eyes' target at time t (milliseconds): a point that wanders in front
// of the face.
V3 MovingTarget(std::uint32_t t);

// Called with each frame's time and vertices as soon as it is computed.
using FrameSink = std::function<void(std::uint32_t t, const std::vector<V3>& vertices)>;

// Frames at fps over the sequence (time unit: milliseconds). With lookAt the
// eyes aim at that point, otherwise at the moving target.
Performance Perform(Session& session, float fps, std::optional<V3> lookAt, const FrameSink& onFrame = {});

// The demo camera, or one that frames the first frame when the model is
// not the demo head.
Camera CameraFor(const std::vector<V3>& firstFrame, bool demoHead, int size);

// Renders every frame into folder/frame_0000.png ...; returns the images.
std::vector<Image> WriteFrames(const std::string& folder, const Performance& performance, const Topology* faces,
                               const Camera& camera);

// Encodes the PNG frames of folder into an MP4 with ffmpeg. Returns a line
// for the user: what was written, or why not.
std::string EncodeMp4(const std::string& folder, const std::string& mp4, float fps);

}  // namespace Tavora::Tool
