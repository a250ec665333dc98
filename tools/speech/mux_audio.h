// The video with its sound: PNG frames and a WAV file muxed into one MP4
// by ffmpeg.
#pragma once

#include <string>

namespace Tavora::Tool {

// Encodes folder/frame_%04d.png at fps with the audio of wav (AAC with
// the WAV's channels, at its rate when AAC has that rate, else 48 kHz)
// into mp4, through a temporary file moved into place. ffmpeg reads the
// WAV from its file. Returns a line for the user: what was written, or
// why not.
std::string EncodeMp4WithAudio(const std::string& folder, const std::string& wav, const std::string& mp4, float fps);

}  // namespace Tavora::Tool
