// What a page sends over the WebSocket, checked before anything acts on it.
// Text messages are JSON objects:
//   {"type":"listen","rate":16000}   audio follows as binary messages:
//                                    16-bit little-endian mono samples
//   {"type":"stop"}                  the end of that audio
//   {"type":"say","text":"Hello."}   speak the text back
// Anything else (not JSON, another type, a missing or mistyped member, a
// rate outside [8000, 48000], text that is not clean UTF-8 or is longer
// than the limit) is refused with a one-line reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Tavora::Tool {

inline constexpr int kMinListenRate = 8000;
inline constexpr int kMaxListenRate = 48000;

struct ListenRequest {
    int rate = 16000;
};
struct StopRequest {};
struct SayRequest {
    std::string text;
};
struct RefusedMessage {
    std::string reason;
    // A well-formed request the server declines (its text): answered with
    // an error, the connection stays. Otherwise the client is closed.
    bool answerable = false;
};

using ClientMessage = std::variant<ListenRequest, StopRequest, SayRequest, RefusedMessage>;

// Reads one text message; maxChars bounds the text of a "say".
ClientMessage ParseClientMessage(std::string_view text, std::size_t maxChars);

// The samples of a binary message, or false (and nothing) when its size is
// odd.
bool DecodeSamples(const void* data, std::size_t size, std::vector<std::int16_t>& samples);

}  // namespace Tavora::Tool
