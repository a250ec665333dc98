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
    std::uint32_t keyStepMs = 10;  // longest spacing of the curves' keys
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

// One viseme's weight over the whole speech, in pieces that cover
// [0, length] end to end (whole milliseconds). Over a piece the weight only
// rises, only falls or holds, and the piece's keys are evenly spaced from
// its start to its end (at most keyStepMs apart, at least three), so the
// engine's curve through them (slopes by central differences, the end
// ones along the first and last step) stays between the piece's end
// weights. One curve over all the keys would swing past a held weight
// wherever the weight starts or stops moving: below zero before each rise
// and after each fall, above the peak around a held closure.
struct VisemePiece {
    std::uint32_t startMs = 0, endMs = 0;
    std::vector<float> weights;  // in [0, 1], evenly spaced from startMs to endMs
};

struct VisemeCurve {
    std::string viseme;
    std::vector<VisemePiece> pieces;
};

// The curve of every viseme code (unused ones one piece at zero); the
// pieces break at 0, the length and the ends of every transition into or
// out of the viseme's spans.
std::vector<VisemeCurve> VisemeCurves(const std::vector<VisemeSpan>& spans, const CoarticulationRules& rules = {});

}  // namespace Tavora::Tool
