// From timed phonemes to timed visemes, and from timed visemes to the
// weight curves that drive the viseme expressions. The rules, in order:
//  1. Each phoneme takes its viseme from the map; a phoneme without one of
//     its own ("h", markers) takes the next phoneme's (the last one's the
//     previous). Neighbours with the same viseme join into one span.
//  2. No flicker: a span shorter than minSpan joins the neighbour it looks
//     most like (a vowel a vowel, else the longer neighbour), except a
//     bilabial, which instead widens to minClosure around its centre,
//     taking the time from its neighbours.
//  3. Silence covers the audio before the first and after the last sound,
//     so the spans cover [0, length] without gaps, first and last "sil".
//  4. Weights: each span's weight is 1 from the end of its rise to the
//     start of its fall; between two spans the weight passes from one to
//     the other along a smoothstep over a window around their boundary
//     that reaches at most `ramp` before and after it and never past
//     either centre. So a viseme rises before its sound and falls after
//     it, neighbours overlap, the weights sum to 1, and each span is at
//     its full weight at its centre. Bilabials hold full weight over
//     minClosure around their centre, so the lips close completely
//     whatever surrounds them; silence spans weigh the mouth's rest.
//  5. Each span's weight is scaled by its peak: bilabials and stressed
//     vowels 1, other vowels and consonants a little less.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "visemes/timed_phoneme.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

struct CoarticulationRules {
    double minSpan = 0.045;     // seconds: shorter spans would flicker
    double minClosure = 0.050;  // seconds: bilabials close for at least this long
    double ramp = 0.080;        // seconds: longest rise before and fall after a span
    float stressedPeak = 1.0f;  // bilabials and stressed vowels
    float vowelPeak = 0.85f;    // unstressed vowels
    float consonantPeak = 0.8f;
    std::uint32_t keyStepMs = 10;  // spacing of the curves' keys
};

struct VisemeSpan {
    std::string viseme;  // one of kVisemeCodes
    double start = 0, end = 0;  // seconds, whole milliseconds
    int stress = 0;             // highest stress of its phonemes
    double Centre() const { return 0.5 * (start + end); }
};

// Rules 1 to 3: timed visemes covering [0, length], length in seconds
// rounded down to whole milliseconds (0: the end of the last phoneme);
// phonemes past the length are cut there. Boundaries are rounded to whole
// milliseconds.
std::vector<VisemeSpan> TimeVisemes(const PhonemeTrack& phonemes, const VisemeMap& map, double length,
                                    const CoarticulationRules& rules = {});

// Rules 4 and 5: the weight of span i at time t (seconds), in [0, 1].
float SpanWeight(const std::vector<VisemeSpan>& spans, std::size_t i, double t, const CoarticulationRules& rules = {});

// One viseme's weight over the whole speech: keys at whole milliseconds
// from 0 to the length, weights in [0, 1]. Runs of zero keep only their
// two outer keys at each end, so a curve through the keys with
// central-difference slopes stays flat there.
struct VisemeCurve {
    std::string viseme;
    std::vector<std::uint32_t> timesMs;
    std::vector<float> weights;
};

// The curve of every viseme code (unused ones flat at zero), sampled every
// keyStepMs and at every span's centre and transition ends.
std::vector<VisemeCurve> VisemeCurves(const std::vector<VisemeSpan>& spans, const CoarticulationRules& rules = {});

}  // namespace Tavora::Tool
