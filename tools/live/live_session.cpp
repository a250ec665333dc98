#include "live/live_session.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/tool_error.h"
#include "lipsync/audio_input.h"
#include "live/live_gestures.h"
#include "live/live_visemes.h"
#include "live/stream_recognizer.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

namespace {

// Phones this long before the next frame are no longer needed.
constexpr double kKeptSeconds = 2;

// The best path so far places a phone's start late while little has been
// heard past it: the search keeps the phone before until the new one's
// evidence outweighs it. A frame heard so little past shows the moment
// kShift later (chosen on the development sentences of the evaluation).
double FrontierShift(double heardPast) {
    constexpr double kShift = 0.02, kFade = 0.2;
    return heardPast < kFade ? std::clamp(heardPast / 2, 0.0, kShift) : 0.0;
}

void CheckOptions(const LiveOptions& o) {
    if (o.rate < 4000 || o.rate > 192000) throw ToolError("--rate " + std::to_string(o.rate) + ": must be 4000 to 192000");
    if (o.channels < 1 || o.channels > 16)
        throw ToolError("--channels " + std::to_string(o.channels) + ": must be 1 to 16");
    if (!(o.fps >= 1 && o.fps <= 240)) throw ToolError("--fps: must be 1 to 240");
    if (!(o.lookaheadSeconds >= 0 && o.lookaheadSeconds <= 2)) throw ToolError("--lookahead: must be 0 to 2000 ms");
}

}  // namespace

struct LiveSession::State {
    explicit State(const LiveOptions& o) : options(o), recognizer(o.acousticModel), map(BuiltinVisemeMap()) {}
    ~State() {
        if (resampler != nullptr) src_delete(resampler);
    }
    void Hear(const float* mono, std::size_t count, bool last);
    void Emit(bool final);

    LiveOptions options;
    StreamRecognizer recognizer;
    VisemeMap map;
    LiveGestures gestures;
    SRC_STATE* resampler = nullptr;
    std::int64_t fed = 0;        // input frames heard (whole blocks)
    std::int64_t received = 0;   // input frames given to Feed
    std::int64_t nextFrame = 0;  // index of the next frame at fps
    bool finished = false;
    std::vector<float> pending, resampled;  // mono input not yet a whole block
    std::vector<LiveFrame> ready;
};

// Mono samples at the input's rate into the recognizer at 16 kHz.
void LiveSession::State::Hear(const float* samples, std::size_t count, bool last) {
    if (resampler == nullptr) {
        recognizer.Feed(samples, count);
        return;
    }
    SRC_DATA data{};
    data.src_ratio = static_cast<double>(kSpeechRate) / options.rate;
    data.end_of_input = last ? 1 : 0;
    do {
        resampled.resize(static_cast<std::size_t>(static_cast<double>(count) * data.src_ratio) + 256);
        data.data_in = samples;
        data.input_frames = static_cast<long>(count);
        data.data_out = resampled.data();
        data.output_frames = static_cast<long>(resampled.size());
        const int status = src_process(resampler, &data);
        if (status != 0) throw ToolError(std::string("resampling: ") + src_strerror(status));
        recognizer.Feed(resampled.data(), static_cast<std::size_t>(data.output_frames_gen));
        samples += data.input_frames_used;
        count -= static_cast<std::size_t>(data.input_frames_used);
    } while (count > 0 || (last && data.output_frames_gen > 0));
}

void AddGestures(LiveGestures& gestures, LiveFrame& frame) {
    const GestureFrame g = gestures.Next(frame.time, DominantViseme(frame.visemes));
    frame.blink = g.blink;
    frame.head = g.head;
}

// Every frame whose lookahead has been fed (when final, every frame of
// the audio's time [0, its length)).
void LiveSession::State::Emit(bool final) {
    const double fedSeconds = static_cast<double>(fed) / options.rate;
    for (;;) {
        const double t = static_cast<double>(nextFrame) / options.fps;
        if (final ? t >= fedSeconds - 1e-9 : t + options.lookaheadSeconds > fedSeconds + 1e-9) break;
        LiveFrame frame;
        frame.time = t;
        const double heard = recognizer.Heard();
        frame.visemes = VisemeWeightsAt(recognizer.Phones(), heard, final, t + (final ? 0 : FrontierShift(heard - t)), map);
        AddGestures(gestures, frame);
        ready.push_back(frame);
        ++nextFrame;
    }
    recognizer.Forget(static_cast<double>(nextFrame) / options.fps - kKeptSeconds);
}

LiveSession::LiveSession(const LiveOptions& options) {
    CheckOptions(options);
    state_ = std::make_unique<State>(options);
    if (options.rate != kSpeechRate) {
        int error = 0;
        state_->resampler = src_new(SRC_SINC_FASTEST, 1, &error);
        if (state_->resampler == nullptr) throw ToolError(std::string("resampling: ") + src_strerror(error));
    }
}

LiveSession::~LiveSession() = default;

// The input is heard in blocks of 10 ms, each followed by the frames it
// makes ready, so that the frames do not depend on how the stream was cut
// into chunks.
void LiveSession::Feed(const int16_t* interleaved, size_t frames) {
    State& s = *state_;
    if (s.finished || frames == 0) return;
    const std::size_t channels = static_cast<std::size_t>(s.options.channels);
    const std::size_t block = static_cast<std::size_t>(s.options.rate / 100);
    for (std::size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
        s.pending.push_back(static_cast<float>(sum) / (32768.0f * static_cast<float>(channels)));
        if (s.pending.size() < block) continue;
        s.fed += static_cast<std::int64_t>(block);
        s.Hear(s.pending.data(), block, false);
        s.pending.clear();
        s.Emit(false);
    }
    s.received += static_cast<std::int64_t>(frames);
}

void LiveSession::Finish() {
    State& s = *state_;
    if (s.finished) return;
    s.finished = true;
    s.fed += static_cast<std::int64_t>(s.pending.size());
    if (s.resampler != nullptr || !s.pending.empty()) s.Hear(s.pending.data(), s.pending.size(), true);
    s.recognizer.Finish();
    s.Emit(true);
}

std::vector<LiveFrame> LiveSession::TakeFrames() {
    std::vector<LiveFrame> out;
    out.swap(state_->ready);
    return out;
}

double LiveSession::SecondsFed() const { return static_cast<double>(state_->received) / state_->options.rate; }

const std::array<const char*, 15>& LiveVisemeNames() { return kVisemeCodes; }

namespace {

// A number with at most three decimals and no trailing zeros.
void AppendNumber(std::string& out, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::abs(value) < 5e-4 ? 0.0 : value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    out += s;
}

}  // namespace

std::string LiveFrameJson(const LiveFrame& frame) {
    std::string out = "{\"time\":";
    AppendNumber(out, frame.time);
    out += ",\"visemes\":{";
    for (std::size_t i = 0; i < frame.visemes.size(); ++i) {
        out += i == 0 ? "\"" : ",\"";
        out += kVisemeCodes[i];
        out += "\":";
        AppendNumber(out, frame.visemes[i]);
    }
    out += "},\"blink\":";
    AppendNumber(out, frame.blink);
    static const char* const kHead[] = {"turn", "nod", "tilt"};
    out += ",\"head\":{";
    for (std::size_t i = 0; i < 3; ++i) {
        out += i == 0 ? "\"" : ",\"";
        out += kHead[i];
        out += "\":";
        AppendNumber(out, frame.head[i]);
    }
    out += "}}";
    return out;
}

}  // namespace Tavora::Tool
