// `tavora live` without its command line: audio from a file descriptor
// (raw PCM or a WAV stream, see PcmStreamReader) through a LiveSession,
// one JSON line per frame on an output stream, flushed as each read's
// frames are written.
#pragma once

#include <cstdio>

#include "live/live_session.h"

namespace Tavora::Tool {

// Reads input until its end. options.rate and channels are those of raw
// PCM; a WAV header's replace them. Returns the number of frames written.
// Throws a ToolError for a bad header, a read error or a stream that ends
// inside a sample frame (the frames of the audio before are written).
std::size_t StreamLive(int input, std::FILE* output, LiveOptions options);

}  // namespace Tavora::Tool
