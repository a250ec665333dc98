#include "visemes/speech_sequence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace Tavora::Tool {

namespace {

struct BlinkRules {
    std::uint32_t durationMs = 220;  // ms: one blink
    double firstFrom = 0.4;          // seconds: the first blink starts no sooner
    double firstTo = 2.0;            // seconds: and no later
    double gapFrom = 2.0;            // seconds: the shortest time between two blinks' starts
    double gapTo = 6.0;              // seconds: the longest
    std::array<float, 5> xs = {0, 0.15f, 0.35f, 0.55f, 1};  // fraction of the blink: its keys
    std::array<float, 5> ys = {0, 60, 100, 55, 0};          // percent: the lids' closure there
};

// Accents are the raised-cosine bumps that nods and tilts follow.
struct AccentRules {
    double phrasePause = 0.150;       // seconds of silence that end a phrase
    int primaryStress = 2;            // a vowel's stress from which it is accented
    double stressHalfWidth = 0.20;    // seconds: half the width of a stressed vowel's accent
    double stressHeightFrom = 0.6;    // fraction: the lowest height of a stressed vowel's accent
    double stressHeightTo = 1.0;      // fraction: the highest
    double phraseEndDelay = 0.08;     // seconds: a phrase's accent peaks this long after its last sound
    double phraseEndHalfWidth = 0.35;  // seconds: half the width of a phrase end's accent
    double phraseEndHeightFrom = 0.7;  // fraction: the lowest height of a phrase end's accent
    double phraseEndHeightTo = 1.0;    // fraction: the highest
};

// The head and the eyes; the gestures' curves are in percent.
struct GestureRules {
    std::uint32_t nodStepMs = 20;   // ms between the nod's keys
    double nodPerStress = 7.0;      // percent per unit of stressed-vowel accent
    double nodPerPhraseEnd = 12.0;  // percent per unit of phrase-end accent
    double nodMax = 20.0;           // percent
    std::uint32_t swayStepMs = 50;  // ms between the sway's keys
    double swayFadeIn = 0.5;        // seconds: the sway grows to full over this long
    double swayPhaseTo = 6.283;     // radians: the sways' random phases lie below this
    double swayAmplitude = 4.0;     // percent: the slow sway
    double swayRate = 0.9;          // radians per second
    double sway2Amplitude = 2.0;    // percent: the faster sway on top
    double sway2Rate = 2.3;         // radians per second
    double tiltNegativeChance = 0.5;  // probability that the head tilts the negative way
    std::uint32_t tiltStepMs = 20;  // ms between the tilt's keys
    double tiltPerPhraseEnd = 8.0;  // percent per unit of phrase-end accent
    double tiltMax = 10.0;          // percent
    std::uint32_t gazeStepMs = 20;  // ms between the eye tracking's keys
    double gazeSettle = 0.5;        // seconds: the gaze reaches its target after this long
    double gazeStart = 60.0;        // percent: eye tracking at the start
    double gazeRise = 40.0;         // percent: added by the time the gaze has settled
};

constexpr BlinkRules kBlink{};
constexpr AccentRules kAccents{};
constexpr GestureRules kGestures{};

// The random streams drawn from the text and the seed.
constexpr std::uint64_t kBlinkStream = 1, kGestureStream = 2;

// A small deterministic generator (splitmix64), the same on every
// platform, seeded from the text and the seed.
class Random {
public:
    // The stream number separates generators that share a text and seed: blinks use 1 and head
    // motion 2, so an extra blink does not shift the nods.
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
        // The top 53 bits fit a double exactly, and the largest result is 1 - 2^-53, so 1 is never
        // returned.
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    double Between(double a, double b) { return a + (b - a) * Next(); }

private:
    std::uint64_t state_;
};

// Negative times become 0 before the cast, since a negative double has no valid unsigned value.
// Rounds to nearest: 0.0996 s gives 100.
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
    // u is the distance in half widths. With halfWidth 0.20, a point 0.10 s from the centre has u
    // = 0.5 and a height of 0.5.
    const double u = (t - centre) / halfWidth;
    return std::abs(u) >= 1 ? 0.0 : 0.5 * (1.0 + std::cos(3.14159265358979 * u));
}

struct Accent {
    double at, halfWidth, height;
};

// Accents as they are found, and the widest reach: an accent is zero
// beyond its half width of its peak, so at t only those peaking within
// twice the widest half width of t are summed (twice, to spare the
// rounding). Accents whose peaks are out of order are all summed.
struct Accents {
    std::vector<Accent> list;
    double reach = 0;
    bool ordered = true;

    void Add(const Accent& a) {
        ordered = ordered && (list.empty() || list.back().at <= a.at);
        reach = std::max(reach, 2 * std::abs(a.halfWidth));
        list.push_back(a);
    }
};

// Primary-stressed vowels, and phrase ends: the last sound before a pause
// of at least phrasePause or before the end.
void FindAccents(const std::vector<VisemeSpan>& spans, Random& random, Accents& stressed, Accents& phraseEnds) {
    const AccentRules& a = kAccents;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const VisemeSpan& s = spans[i];
        if (s.viseme == kSilence) continue;
        if (IsVowelViseme(s.viseme) && s.stress >= a.primaryStress)
            stressed.Add({s.Centre(), a.stressHalfWidth, random.Between(a.stressHeightFrom, a.stressHeightTo)});
        const bool last = i + 1 == spans.size() || (spans[i + 1].viseme == kSilence &&
                                                    (i + 2 == spans.size() || spans[i + 1].end - spans[i + 1].start >= a.phrasePause));
        if (last)
            phraseEnds.Add({s.end + a.phraseEndDelay, a.phraseEndHalfWidth,
                                  random.Between(a.phraseEndHeightFrom, a.phraseEndHeightTo)});
    }
}

double Sum(const Accents& accents, double t) {
    auto from = accents.list.begin(), to = accents.list.end();
    if (accents.ordered) {
        from = std::lower_bound(from, to, t - accents.reach, [](const Accent& a, double at) { return a.at < at; });
        to = std::upper_bound(from, to, t + accents.reach, [](double at, const Accent& a) { return at < a.at; });
    }
    double v = 0;
    for (auto a = from; a != to; ++a) v += a->height * Bump(t, a->at, a->halfWidth);
    return v;
}

// The random part of the head's movement, drawn once per sequence.
struct HeadMotion {
    Accents stressed, phraseEnds;
    double swayPhase = 0, swayPhase2 = 0;
    double tiltSign = 1;  // -1 or 1
};

HeadMotion DrawHeadMotion(const std::vector<VisemeSpan>& spans, const std::string& text, std::uint32_t seed) {
    const GestureRules& g = kGestures;
    Random random(text, seed, kGestureStream);
    HeadMotion motion;
    FindAccents(spans, random, motion.stressed, motion.phraseEnds);
    motion.swayPhase = random.Between(0, g.swayPhaseTo);
    motion.swayPhase2 = random.Between(0, g.swayPhaseTo);
    motion.tiltSign = random.Next() < g.tiltNegativeChance ? -1.0 : 1.0;
    return motion;
}

// Percent at t seconds.
double NodAt(const HeadMotion& m, double t) {
    const GestureRules& g = kGestures;
    return std::clamp(g.nodPerStress * Sum(m.stressed, t) + g.nodPerPhraseEnd * Sum(m.phraseEnds, t), 0.0, g.nodMax);
}

double SwayAt(const HeadMotion& m, double t) {
    const GestureRules& g = kGestures;
    const double fade = std::min(1.0, t / g.swayFadeIn);
    return fade * (g.swayAmplitude * std::sin(g.swayRate * t + m.swayPhase) +
                   g.sway2Amplitude * std::sin(g.sway2Rate * t + m.swayPhase2));
}

double TiltAt(const HeadMotion& m, double t) {
    const GestureRules& g = kGestures;
    return m.tiltSign * std::clamp(g.tiltPerPhraseEnd * Sum(m.phraseEnds, t), 0.0, g.tiltMax);
}

// The gaze settles on its target over the first gazeSettle seconds.
double GazeAt(double t) {
    const GestureRules& g = kGestures;
    const double u = std::min(1.0, t / g.gazeSettle);
    return g.gazeStart + g.gazeRise * u * u * (3 - 2 * u);
}

// The sounding part carries the text.
Authoring::TrackDesc TextTrack(const std::string& text, const std::vector<VisemeSpan>& spans) {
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
    return {kTextTrack, 1, {textClip}};
}

Authoring::TrackDesc SegmentTrack(const std::vector<VisemeSpan>& spans, std::uint32_t length) {
    Authoring::ClipDesc segments;
    segments.kind = Authoring::ClipKind::Segments;
    segments.name = kVisemeSegmentTrack;
    segments.start = 0;
    segments.duration = length;
    for (const VisemeSpan& s : spans)
        if (Ms(s.end) > Ms(s.start)) segments.segments.push_back({s.viseme, Ms(s.start), Ms(s.end) - Ms(s.start)});
    return {kVisemeSegmentTrack, 1, {segments}};
}

void AddVisemeTracks(const std::vector<VisemeSpan>& spans, const VisemeMap& map, const CoarticulationRules& rules,
                     std::uint32_t length, Authoring::SequenceDesc& sequence) {
    for (const VisemeCurve& curve : VisemeCurves(spans, rules)) {
        const std::string expression = map.ExpressionOf(curve.viseme);
        if (expression.empty()) continue;
        Authoring::TrackDesc track{"Viseme " + curve.viseme, 1, {}};
        track.clips.reserve(curve.pieces.size());
        for (const VisemePiece& piece : curve.pieces) {
            if (piece.endMs <= piece.startMs || piece.startMs >= length) continue;
            Authoring::ClipDesc clip = Curve(expression, piece.startMs, piece.endMs - piece.startMs);
            const std::size_t n = piece.weights.size() - 1;
            clip.xs.reserve(n + 1);
            clip.ys.reserve(n + 1);
            for (std::size_t k = 0; k <= n; ++k) {
                clip.xs.push_back(static_cast<float>(k) / static_cast<float>(n));
                clip.ys.push_back(100.0f * piece.weights[k]);  // percent
            }
            track.clips.push_back(std::move(clip));
        }
        sequence.tracks.push_back(std::move(track));
    }
}

void AddBlinkTrack(const VisemeMap& map, const std::string& text, std::uint32_t seed, std::uint32_t length,
                   Authoring::SequenceDesc& sequence) {
    const std::string blink = map.ExpressionOf("blink");
    if (blink.empty()) return;
    Authoring::TrackDesc track{"Blink", 1, {}};
    for (std::uint32_t at : BlinkTimes(length, text, seed)) {
        Authoring::ClipDesc clip = Curve(blink, at, kBlink.durationMs);
        clip.xs.assign(kBlink.xs.begin(), kBlink.xs.end());
        clip.ys.assign(kBlink.ys.begin(), kBlink.ys.end());
        track.clips.push_back(std::move(clip));
    }
    sequence.tracks.push_back(std::move(track));
}

// Nod, sway and tilt, for the gestures the map gives an expression.
void AddHeadTracks(const std::vector<VisemeSpan>& spans, const VisemeMap& map, const std::string& text, std::uint32_t seed,
                   std::uint32_t length, Authoring::SequenceDesc& sequence) {
    const GestureRules& g = kGestures;
    const HeadMotion motion = DrawHeadMotion(spans, text, seed);
    const std::string nod = map.ExpressionOf("nod"), turn = map.ExpressionOf("turn"), tilt = map.ExpressionOf("tilt");
    if (!nod.empty())
        sequence.tracks.push_back({"HeadNod", 1, {Sampled(nod, length, g.nodStepMs, [&](double t) { return NodAt(motion, t); })}});
    if (!turn.empty())
        sequence.tracks.push_back({"HeadTurn", 1, {Sampled(turn, length, g.swayStepMs, [&](double t) { return SwayAt(motion, t); })}});
    if (!tilt.empty())
        sequence.tracks.push_back({"HeadTilt", 1, {Sampled(tilt, length, g.tiltStepMs, [&](double t) { return TiltAt(motion, t); })}});
}

}  // namespace

std::vector<std::uint32_t> BlinkTimes(std::uint32_t lengthMs, const std::string& text, std::uint32_t seed) {
    Random random(text, seed, kBlinkStream);
    std::vector<std::uint32_t> times;
    double t = random.Between(kBlink.firstFrom, kBlink.firstTo);
    while (Ms(t) + kBlink.durationMs < lengthMs) {
        times.push_back(Ms(t));
        t += random.Between(kBlink.gapFrom, kBlink.gapTo);
    }
    return times;
}

Authoring::SequenceDesc BuildSpeechSequence(const std::string& text, const std::vector<VisemeSpan>& spans, const VisemeMap& map,
                                 std::uint32_t seed, const CoarticulationRules& rules) {
    Authoring::SequenceDesc sequence;
    if (spans.empty()) return sequence;
    const std::uint32_t length = std::max<std::uint32_t>(1, Ms(spans.back().end));
    sequence.length = length;
    sequence.tracks.push_back(TextTrack(text, spans));
    sequence.tracks.push_back(SegmentTrack(spans, length));
    AddVisemeTracks(spans, map, rules, length, sequence);
    AddBlinkTrack(map, text, seed, length, sequence);
    AddHeadTracks(spans, map, text, seed, length, sequence);
    sequence.tracks.push_back({"Eyes", 1, {Sampled(kEyeTrackingClip, length, kGestures.gazeStepMs, GazeAt)}});
    return sequence;
}

}  // namespace Tavora::Tool
