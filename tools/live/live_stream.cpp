/*
 * Carries audio bytes from a file descriptor to lines of frames on an output stream. Each read
 * passes through the reader, which yields whole sample frames, and then the session, whose ready
 * frames are written before the next read. The session is built late, because its rate and channel
 * count may come from a WAV header.
 */
#include "live/live_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/tool_error.h"
#include "live/pcm_stream.h"

namespace Tavora::Tool {

namespace {

std::size_t WriteFrames(LiveSession& session, std::FILE* output) {
    const std::vector<LiveFrame> frames = session.TakeFrames();
    for (const LiveFrame& f : frames) {
        const std::string line = LiveFrameJson(f) + "\n";
        if (std::fwrite(line.data(), 1, line.size(), output) != line.size()) throw ToolError("cannot write the frames");
    }
    if (!frames.empty() && std::fflush(output) != 0) throw ToolError("cannot write the frames");
    return frames.size();
}

}  // namespace

std::size_t StreamLive(int input, std::FILE* output, LiveOptions options) {
    PcmStreamReader reader("standard input", options.rate, options.channels);
    std::unique_ptr<LiveSession> session;
    std::vector<std::uint8_t> buffer(4096);
    std::vector<std::int16_t> samples;
    std::size_t written = 0;
    auto pass = [&] {
        if (session == nullptr && reader.FormatKnown()) {
            options.rate = reader.Rate();
            options.channels = reader.Channels();
            session = std::make_unique<LiveSession>(options);
        }
        if (session == nullptr) return;
        const std::size_t channels = static_cast<std::size_t>(options.channels);
        // The reader appends whole sample frames only, so the division is exact. While the format
        // is unknown samples is empty, so the early return above loses no audio.
        session->Feed(samples.data(), samples.size() / channels);
        samples.clear();
        written += WriteFrames(*session, output);
    };
    for (;;) {
        const ssize_t n = read(input, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(std::string("standard input: cannot read: ") + std::strerror(errno));
        if (n == 0) break;
        reader.Feed(buffer.data(), static_cast<std::size_t>(n), samples);
        pass();
    }
    // Finish can append samples and then throw, so its error waits until those samples have been
    // through the session and their frames are written.
    std::exception_ptr error;
    try {
        reader.Finish(samples);
    } catch (const ToolError&) {
        error = std::current_exception();
    }
    pass();
    if (session != nullptr) {
        session->Finish();
        written += WriteFrames(*session, output);
    }
    if (error) std::rethrow_exception(error);
    return written;
}

}  // namespace Tavora::Tool
