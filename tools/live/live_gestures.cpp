/*
 * Turns frame times and visemes into blink and head weights, one call of Next per frame. Observe
 * makes accents from long vowels and phrase ends, and their summed bumps drive nod and tilt, while
 * blinks and sway follow time alone. The random draws share one state with a fixed seed, so adding
 * or reordering draws changes the gestures that follow.
 */
#include "live/live_gestures.h"

#include <algorithm>
#include <cmath>

#include "visemes/viseme_map.h"

namespace Tavora::Tool {

namespace {

// The speech sequences' gestures, in the same units (percent there,
// fractions here).
struct Rules {
    double blinkSeconds = 0.22, firstBlinkFrom = 0.4, firstBlinkTo = 2.0, blinkGapFrom = 2.0, blinkGapTo = 6.0;
    double phrasePause = 0.150;
    double stressHalfWidth = 0.20, stressHeightFrom = 0.6, stressHeightTo = 1.0;
    double phraseHalfWidth = 0.35, phraseHeightFrom = 0.7, phraseHeightTo = 1.0;
    double stressedVowel = 1.25;  // times the median vowel's length
    std::size_t vowelsKept = 31;
    double nodPerStress = 0.07, nodPerPhrase = 0.12, nodMax = 0.20;
    double tiltPerPhrase = 0.08, tiltMax = 0.10;
    double swayFadeIn = 0.5, swayAmplitude = 0.04, swayRate = 0.9, sway2Amplitude = 0.02, sway2Rate = 2.3;
};
constexpr Rules kRules{};

// The lids over one blink: closure at fractions of its length.
constexpr std::array<float, 5> kBlinkAt{0, 0.15f, 0.35f, 0.55f, 1}, kBlinkClosure{0, 0.6f, 1, 0.55f, 0};

float BlinkClosure(double fraction) {
    // Besides giving open lids outside the blink, this keeps the search below within the table,
    // whose last entry is 1. A fraction of 0.25 lies halfway between 0.15 and 0.35 and gives 0.8.
    if (fraction <= 0 || fraction >= 1) return 0;
    std::size_t k = 1;
    while (kBlinkAt[k] < fraction) ++k;
    const double u = (fraction - kBlinkAt[k - 1]) / (kBlinkAt[k] - kBlinkAt[k - 1]);
    return static_cast<float>(kBlinkClosure[k - 1] + u * (kBlinkClosure[k] - kBlinkClosure[k - 1]));
}

}  // namespace

LiveGestures::LiveGestures() {
    nextBlink_ = kRules.firstBlinkFrom + (kRules.firstBlinkTo - kRules.firstBlinkFrom) * Random();
    swayPhase_ = 6.283 * Random();
    swayPhase2_ = 6.283 * Random();
    // Drawn once, so the head tilts to the same side for the whole stream.
    tiltSign_ = Random() < 0.5 ? -1 : 1;
}

// splitmix64: the same gestures for the same stream on every platform.
double LiveGestures::Random() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // The top 53 bits fill a double's mantissa exactly, giving a value in [0, 1).
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
}

// Accents from the runs of visemes: a long vowel once it ends, a phrase
// end once the silence after speech has lasted.
void LiveGestures::Observe(double t, std::size_t viseme) {
    const Rules& r = kRules;
    if (viseme != runViseme_) {
        if (IsVowelViseme(kVisemeCodes[runViseme_])) {
            const double length = t - runStart_;
            std::vector<double> sorted = vowelLengths_;
            std::sort(sorted.begin(), sorted.end());
            // The median is of earlier vowels only, and needs three of them; with a median of 0.10
            // s, a vowel counts as stressed from 0.125 s.
            if (sorted.size() >= 3 && length >= r.stressedVowel * sorted[sorted.size() / 2])
                stressed_.push_back({t, r.stressHalfWidth, r.stressHeightFrom + (r.stressHeightTo - r.stressHeightFrom) * Random()});
            vowelLengths_.push_back(length);
            if (vowelLengths_.size() > r.vowelsKept) vowelLengths_.erase(vowelLengths_.begin());
        }
        runViseme_ = viseme;
        runStart_ = t;
    }
    // phraseOpen_ allows one phrase end per silence, and none before the first sound. With the
    // last sound at 1.00 s, it comes at the first silent frame from 1.15 s on.
    if (viseme != 0) {
        lastSound_ = t;
        phraseOpen_ = true;
    } else if (phraseOpen_ && t - lastSound_ >= r.phrasePause) {
        phraseEnds_.push_back({t, r.phraseHalfWidth, r.phraseHeightFrom + (r.phraseHeightTo - r.phraseHeightFrom) * Random()});
        phraseOpen_ = false;
    }
    // Accents over are forgotten.
    for (std::vector<Accent>* accents : {&stressed_, &phraseEnds_})
        std::erase_if(*accents, [&](const Accent& a) { return t > a.start + 2 * a.halfWidth; });
}

// Raised-cosine bumps that start at their accent.
double LiveGestures::Sum(const std::vector<Accent>& accents, double t) {
    double v = 0;
    for (const Accent& a : accents) {
        // u runs from -1 at the accent's start to 1 two half widths later, so a phrase bump peaks
        // after 0.35 s and is over after 0.70 s.
        const double u = (t - a.start - a.halfWidth) / a.halfWidth;
        if (std::abs(u) < 1) v += a.height * 0.5 * (1 + std::cos(3.14159265358979 * u));
    }
    return v;
}

GestureFrame LiveGestures::Next(double t, std::size_t viseme) {
    const Rules& r = kRules;
    Observe(t, viseme);
    GestureFrame g;
    while (t >= nextBlink_ + r.blinkSeconds) nextBlink_ += r.blinkGapFrom + (r.blinkGapTo - r.blinkGapFrom) * Random();
    // Before nextBlink_ the fraction is negative and the lids stay open; the loop above moves on
    // only when a blink is over, so gaps count from start to start.
    g.blink = BlinkClosure((t - nextBlink_) / r.blinkSeconds);
    // The sway grows from zero over the first half second, so the head does not start off centre.
    const double fade = std::min(1.0, t / r.swayFadeIn);
    g.head[0] = static_cast<float>(fade * (r.swayAmplitude * std::sin(r.swayRate * t + swayPhase_) +
                                           r.sway2Amplitude * std::sin(r.sway2Rate * t + swayPhase2_)));
    const double phrase = Sum(phraseEnds_, t);
    // Overlapping bumps add up: two full stresses and a phrase end would give 0.26, held at 0.20.
    g.head[1] = static_cast<float>(std::clamp(r.nodPerStress * Sum(stressed_, t) + r.nodPerPhrase * phrase, 0.0, r.nodMax));
    g.head[2] = static_cast<float>(tiltSign_ * std::clamp(r.tiltPerPhrase * phrase, 0.0, r.tiltMax));
    return g;
}

}  // namespace Tavora::Tool
