// MP4 video from a folder of numbered PNG frames, through ffmpeg.
#pragma once

#include <string>

namespace Tavora::Tool {

// The name of frame i in a frames folder: frame_0000.png, frame_0001.png ...
std::string FrameFileName(std::size_t index);

// Encodes folder/frame_%04d.png into mp4 with ffmpeg. Returns a line for the
// user: what was written, or why not.
std::string EncodeMp4(const std::string& folder, const std::string& mp4, float fps);

}  // namespace Tavora::Tool
