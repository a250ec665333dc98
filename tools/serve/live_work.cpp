/*
 * Connects the server's abstract work to the live speech code. The returned functions hold copies
 * of the options and voice, so they may outlive the arguments. Each listen call makes a separate
 * stream with its own session.
 */
#include "serve/live_work.h"

#include <memory>

#include "serve/say_speech.h"

namespace Tavora::Tool {

namespace {

class LiveFrameStream : public FrameStream {
public:
    explicit LiveFrameStream(const LiveOptions& options) : session_(options) {}
    void Feed(const std::int16_t* samples, std::size_t count) override { session_.Feed(samples, count); }
    void Finish() override { session_.Finish(); }
    std::vector<std::string> TakeLines() override {
        std::vector<std::string> lines;
        for (const LiveFrame& frame : session_.TakeFrames()) lines.push_back(LiveFrameJson(frame));
        return lines;
    }

private:
    LiveSession session_;
};

}  // namespace

ServeWork LiveWork(const LiveOptions& options, const std::string& voice) {
    ServeWork work;
    work.listen = [options](int rate) {
        // The shared options stay unchanged; this copy takes the client's rate and one channel,
        // since clients send mono samples.
        LiveOptions o = options;
        o.rate = rate;
        o.channels = 1;
        return std::make_unique<LiveFrameStream>(o);
    };
    work.say = [voice, fps = options.fps](const std::string& text) { return SpeakText(text, voice, fps); };
    return work;
}

}  // namespace Tavora::Tool
