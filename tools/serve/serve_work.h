// What the server hands a client's requests to, and the limits it keeps.
// The server moves bytes; the work (lip sync of a stream, speech) is given
// to it, so that the command plugs in the real pipelines and a test plugs
// in what shows the fault it looks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavora::Tool {

// One client's stream of audio: frames come out as JSON lines.
class FrameStream {
public:
    virtual ~FrameStream() = default;
    virtual void Feed(const std::int16_t* samples, std::size_t count) = 0;
    virtual void Finish() = 0;
    // The frames ready since the last call, one JSON object each.
    virtual std::vector<std::string> TakeLines() = 0;
};

struct TimedLine {
    double time = 0;  // seconds from the start of the sound
    std::string json;
};

// A line of text spoken: mono sound and the frames that go with it.
struct SpokenText {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
    std::vector<TimedLine> frames;  // in order of time
};

struct ServeWork {
    // A stream of mono audio at rate; throws a ToolError when it cannot start.
    std::function<std::unique_ptr<FrameStream>(int rate)> listen;
    // Speaks checked text; throws a ToolError when it cannot.
    std::function<SpokenText(const std::string& text)> say;
};

struct ServeLimits {
    int maxClients = 16;                    // connections at once, HTTP and WebSocket; more get 503
    std::size_t maxMessageBytes = 64 * 1024;  // a WebSocket message from a client
    double maxAudioSpeed = 4;               // audio faster than this many times real time is refused
    double audioBurstSeconds = 1;           // of audio a client may send ahead of that pace
    std::size_t maxQueuedBytes = 1 << 20;   // unsent bytes to one client before it is dropped
    std::size_t maxSayChars = 1000;         // characters of a "say"
    double sayLeadSeconds = 0.5;            // sound sent ahead of its time while speaking
    int socketSendBuffer = 128 * 1024;      // the kernel's send buffer of each connection
};

}  // namespace Tavora::Tool
