#include "visemes/speech_sequence.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Tavora::Tool {

namespace {

constexpr std::uint32_t kBlinkMs = 220;
constexpr double kPhrasePause = 0.150;  // seconds of silence that end a phrase

// A small deterministic generator (splitmix64), the same on every
// platform, seeded from the text and the seed.
class Random {
public:
    Random(const std::string& text, std::uint32_t seed, std::uint64_t stream) {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a of the text
        for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
        state_ = h ^ (static_cast<std::uint64_t>(seed) << 32) ^ (stream * 0x9E3779B97F4A7C15ull);
    }
    // Uniform in [0, 1).
    double Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    double Between(double a, double b) { return a + (b - a) * Next(); }

private:
    std::uint64_t state_;
};

std::uint32_t Ms(double seconds) { return static_cast<std::uint32_t>(std::llround(std::max(0.0, seconds) * 1000.0)); }

Authoring::ClipDesc Curve(const std::string& name, std::uint32_t start, std::uint32_t duration) {
    Authoring::ClipDesc clip;
    clip.kind = Authoring::ClipKind::Curve;
    clip.name = name;
    clip.start = start;
    clip.duration = std::max<std::uint32_t>(1, duration);
    return clip;
}

// A clip over [0, length) sampling f (seconds to percent) every stepMs.
Authoring::ClipDesc Sampled(const std::string& name, std::uint32_t length, std::uint32_t stepMs,
                 const std::function<double(double)>& f) {
    Authoring::ClipDesc clip = Curve(name, 0, length);
    std::vector<std::uint32_t> times;
    for (std::uint32_t t = 0; t < length; t += stepMs) times.push_back(t);
    times.push_back(length);
    if (times.size() < 3) times.insert(times.begin() + 1, length / 2);
    for (std::uint32_t t : times) {
        clip.xs.push_back(static_cast<float>(t) / static_cast<float>(clip.duration));
        clip.ys.push_back(static_cast<float>(f(t / 1000.0)));
    }
    return clip;
}

// A raised-cosine bump of height 1 at centre, zero beyond halfWidth.
double Bump(double t, double centre, double halfWidth) {
    const double u = (t - centre) / halfWidth;
    return std::abs(u) >= 1 ? 0.0 : 0.5 * (1.0 + std::cos(3.14159265358979 * u));
}

struct Accent {
    double at, halfWidth, height;
};

// Primary-stressed vowels, and phrase ends: the last sound before a pause
// of at least kPhrasePause or before the end.
void Accents(const std::vector<VisemeSpan>& spans, Random& random, std::vector<Accent>& stressed,
             std::vector<Accent>& phraseEnds) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const VisemeSpan& s = spans[i];
        if (s.viseme == kSilence) continue;
        if (IsVowelViseme(s.viseme) && s.stress >= 2) stressed.push_back({s.Centre(), 0.20, random.Between(0.6, 1.0)});
        const bool last = i + 1 == spans.size() || (spans[i + 1].viseme == kSilence &&
                                                    (i + 2 == spans.size() || spans[i + 1].end - spans[i + 1].start >= kPhrasePause));
        if (last) phraseEnds.push_back({s.end + 0.08, 0.35, random.Between(0.7, 1.0)});
    }
}

}  // namespace

std::vector<std::uint32_t> BlinkTimes(std::uint32_t lengthMs, const std::string& text, std::uint32_t seed) {
    Random random(text, seed, 1);
    std::vector<std::uint32_t> times;
    double t = random.Between(0.4, 2.0);
    while (Ms(t) + kBlinkMs < lengthMs) {
        times.push_back(Ms(t));
        t += random.Between(2.0, 6.0);
    }
    return times;
}

Authoring::SequenceDesc BuildSpeechSequence(const std::string& text, const std::vector<VisemeSpan>& spans, const VisemeMap& map,
                                 std::uint32_t seed, const CoarticulationRules& rules) {
    Authoring::SequenceDesc sequence;
    if (spans.empty()) return sequence;
    const std::uint32_t length = std::max<std::uint32_t>(1, Ms(spans.back().end));
    sequence.length = length;

    // The sounding part carries the text.
    double first = 0, last = spans.back().end;
    const auto sounding = [](const VisemeSpan& s) { return s.viseme != kSilence; };
    const auto from = std::find_if(spans.begin(), spans.end(), sounding);
    if (from != spans.end()) {
        first = from->start;
        last = std::find_if(spans.rbegin(), spans.rend(), sounding)->end;
    }
    Authoring::ClipDesc textClip;
    textClip.kind = Authoring::ClipKind::Text;
    textClip.name = "Sentence";
    textClip.start = Ms(first);
    textClip.duration = std::max<std::uint32_t>(1, Ms(last) - Ms(first));
    textClip.text = text;
    sequence.tracks.push_back({kTextTrack, 1, {textClip}});

    Authoring::ClipDesc segments;
    segments.kind = Authoring::ClipKind::Segments;
    segments.name = kVisemeSegmentTrack;
    segments.start = 0;
    segments.duration = length;
    for (const VisemeSpan& s : spans)
        if (Ms(s.end) > Ms(s.start)) segments.segments.push_back({s.viseme, Ms(s.start), Ms(s.end) - Ms(s.start)});
    sequence.tracks.push_back({kVisemeSegmentTrack, 1, {segments}});

    for (const VisemeCurve& curve : VisemeCurves(spans, rules)) {
        const std::string expression = map.ExpressionOf(curve.viseme);
        if (expression.empty()) continue;
        Authoring::ClipDesc clip = Curve(expression, 0, length);
        for (std::size_t k = 0; k < curve.timesMs.size(); ++k) {
            clip.xs.push_back(static_cast<float>(curve.timesMs[k]) / static_cast<float>(length));
            clip.ys.push_back(100.0f * curve.weights[k]);
        }
        sequence.tracks.push_back({"Viseme " + curve.viseme, 1, {clip}});
    }

    const std::string blink = map.ExpressionOf("blink");
    if (!blink.empty()) {
        Authoring::TrackDesc track{"Blink", 1, {}};
        for (std::uint32_t at : BlinkTimes(length, text, seed)) {
            Authoring::ClipDesc clip = Curve(blink, at, kBlinkMs);
            clip.xs = {0, 0.15f, 0.35f, 0.55f, 1};
            clip.ys = {0, 60, 100, 55, 0};
            track.clips.push_back(clip);
        }
        sequence.tracks.push_back(track);
    }

    Random random(text, seed, 2);
    std::vector<Accent> stressed, phraseEnds;
    Accents(spans, random, stressed, phraseEnds);
    const double swayPhase = random.Between(0, 6.283), swayPhase2 = random.Between(0, 6.283);
    const double tiltSign = random.Next() < 0.5 ? -1.0 : 1.0;
    const auto sum = [](const std::vector<Accent>& accents, double t) {
        double v = 0;
        for (const Accent& a : accents) v += a.height * Bump(t, a.at, a.halfWidth);
        return v;
    };
    const std::string nod = map.ExpressionOf("nod"), turn = map.ExpressionOf("turn"), tilt = map.ExpressionOf("tilt");
    if (!nod.empty())
        sequence.tracks.push_back({"HeadNod", 1, {Sampled(nod, length, 20, [&](double t) {
                                       return std::clamp(7.0 * sum(stressed, t) + 12.0 * sum(phraseEnds, t), 0.0, 20.0);
                                   })}});
    if (!turn.empty())
        sequence.tracks.push_back({"HeadTurn", 1, {Sampled(turn, length, 50, [&](double t) {
                                       const double fade = std::min(1.0, t / 0.5);
                                       return fade * (4.0 * std::sin(0.9 * t + swayPhase) + 2.0 * std::sin(2.3 * t + swayPhase2));
                                   })}});
    if (!tilt.empty())
        sequence.tracks.push_back({"HeadTilt", 1, {Sampled(tilt, length, 20, [&](double t) {
                                       return tiltSign * std::clamp(8.0 * sum(phraseEnds, t), 0.0, 10.0);
                                   })}});

    // The gaze settles on its target over the first half second.
    const Authoring::ClipDesc eyes = Sampled(kEyeTrackingClip, length, 20, [](double t) {
        const double u = std::min(1.0, t / 0.5);
        return 60.0 + 40.0 * u * u * (3 - 2 * u);
    });
    sequence.tracks.push_back({"Eyes", 1, {eyes}});
    return sequence;
}

}  // namespace Tavora::Tool
