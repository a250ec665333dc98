// Lip sync of a stream as it is spoken: 16-bit audio goes in, in chunks
// of any size, and frames at a fixed rate come out as soon as enough of
// the audio past each one has been heard (the lookahead). Phones come from
// PocketSphinx's all-phone search run incrementally over the stream; the
// visemes follow the rules of the offline path (visemes/coarticulation),
// applied to what is known up to the lookahead, so that no frame depends
// on audio heard after it was emitted. Blink and head motion follow the
// rules of the speech sequences, driven by what has been heard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavora::Tool {

struct LiveOptions {
    int rate = 16000;  // samples per second of the input, per channel
    int channels = 1;  // interleaved; mixed down to one
    double fps = 30;   // frames per second of the output
    // Seconds of audio past a frame that are heard before it is emitted:
    // more is more accurate, less is sooner.
    double lookaheadSeconds = 0.08;
    std::string acousticModel;  // folder of the English model; "" for Debian's
};

// One frame at fps.
struct LiveFrame {
    double time = 0;                  // seconds of audio the frame shows
    std::array<float, 15> visemes{};  // weights in [0, 1], in the order of LiveVisemeNames()
    float blink = 0;                  // closure of the lids in [0, 1]
    // Head motion as expression weights in [-1, 1]: turn (yaw), nod
    // (pitch), tilt (roll), as the speech sequences' HeadTurn, HeadNod and
    // HeadTilt tracks have them (in percent there).
    std::array<float, 3> head{};
};

class LiveGestures;

// Sets the blink and head motion of a frame whose time and visemes are
// set, the next of the stream that gestures has followed so far.
void AddGestures(LiveGestures& gestures, LiveFrame& frame);

// Not thread-safe; one per stream. Throws a ToolError for options out of
// range or a missing acoustic model.
class LiveSession {
public:
    explicit LiveSession(const LiveOptions& options);
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Audio as it arrives: frames of `channels` interleaved samples. It is
    // heard in blocks of 10 ms, so the frames are the same however the
    // stream is cut into chunks, and a frame is ready after the block in
    // which its lookahead has been fed.
    void Feed(const int16_t* interleaved, size_t frames);
    // End of the stream: the frames still held for their lookahead are
    // made ready, those of times before the end of the audio (none for no
    // audio). Feed is not called after.
    void Finish();
    // The frames ready since the last call, in order of time.
    std::vector<LiveFrame> TakeFrames();

    // Seconds of audio fed so far (at the input's rate).
    double SecondsFed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One JSON line, no newline: {"time":0.033,"visemes":{"sil":1,...},
// "blink":0,"head":{"turn":0,"nod":0,"tilt":0}}.
std::string LiveFrameJson(const LiveFrame& frame);

// The viseme codes in the order of LiveFrame::visemes.
const std::array<const char*, 15>& LiveVisemeNames();

}  // namespace Tavora::Tool
