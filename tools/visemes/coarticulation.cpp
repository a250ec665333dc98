#include "visemes/coarticulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace Tavora::Tool {

namespace {

// Spans in whole milliseconds while they are being built.
struct MsSpan {
    std::string viseme;
    std::int64_t start, end;
    int stress;
    std::int64_t Length() const { return end - start; }
};

std::int64_t ToMs(double seconds) { return std::llround(seconds * 1000.0); }

void JoinEqualNeighbours(std::vector<MsSpan>& spans) {
    std::vector<MsSpan> joined;
    for (const MsSpan& s : spans) {
        if (!joined.empty() && joined.back().viseme == s.viseme) {
            joined.back().end = s.end;
            joined.back().stress = std::max(joined.back().stress, s.stress);
        } else {
            joined.push_back(s);
        }
    }
    spans.swap(joined);
}

// Rule 1: visemes of the phonemes, the ones without a shape of their own
// resolved to a neighbour's, gaps between phonemes filled.
std::vector<MsSpan> RawSpans(const PhonemeTrack& phonemes, const VisemeMap& map, const CoarticulationRules& rules) {
    std::vector<MsSpan> spans;
    for (const TimedPhoneme& p : phonemes) {
        std::int64_t start = ToMs(p.start);
        const std::int64_t end = ToMs(p.end);
        if (!spans.empty()) start = std::max(start, spans.back().end);
        if (end <= start) continue;
        if (!spans.empty() && start > spans.back().end) {
            // A gap: silence when it is long enough to show, else the
            // previous sound lasts until the next.
            if (start - spans.back().end >= ToMs(rules.minSpan))
                spans.push_back({kSilence, spans.back().end, start, 0});
            else
                spans.back().end = start;
        }
        spans.push_back({map.VisemeOf(p.phoneme), start, end, p.stress});
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (!spans[i].viseme.empty()) continue;
        std::size_t j = i + 1;
        while (j < spans.size() && spans[j].viseme.empty()) ++j;
        if (j < spans.size()) {
            spans[i].viseme = spans[j].viseme;
        } else {
            spans[i].viseme = i > 0 ? spans[i - 1].viseme : kSilence;
        }
    }
    return spans;
}

// Rule 2 for bilabials: widen to minClosure, half from each side, leaving
// every neighbour at least a millisecond.
void WidenClosures(std::vector<MsSpan>& s, std::int64_t minClosure) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i].viseme != kBilabial || s[i].Length() >= minClosure) continue;
        std::int64_t need = minClosure - s[i].Length();
        // Half from the span before, the rest from the one after, and what
        // that one lacks from the one before again.
        auto takeBefore = [&](std::int64_t want) {
            const std::int64_t take = i > 0 ? std::clamp<std::int64_t>(s[i - 1].Length() - 1, 0, want) : 0;
            if (take > 0) {
                s[i - 1].end -= take;
                s[i].start -= take;
                need -= take;
            }
        };
        takeBefore(need / 2);
        const std::int64_t after = i + 1 < s.size() ? std::clamp<std::int64_t>(s[i + 1].Length() - 1, 0, need) : 0;
        if (after > 0) {
            s[i + 1].start += after;
            s[i].end += after;
            need -= after;
        }
        takeBefore(need);
    }
}

// Rule 2 for the rest: the shortest span below minSpan joins a neighbour,
// until none is left. The outer silences stay.
void JoinShortSpans(std::vector<MsSpan>& s, std::int64_t minSpan) {
    for (;;) {
        std::size_t shortest = s.size();
        for (std::size_t i = 1; i + 1 < s.size(); ++i)
            if (s[i].viseme != kBilabial && s[i].Length() < minSpan &&
                (shortest == s.size() || s[i].Length() < s[shortest].Length()))
                shortest = i;
        if (shortest == s.size()) return;
        const std::size_t i = shortest;
        const MsSpan& before = s[i - 1];
        const MsSpan& after = s[i + 1];
        bool intoBefore = before.Length() >= after.Length();
        if (IsVowelViseme(s[i].viseme) && IsVowelViseme(before.viseme) != IsVowelViseme(after.viseme))
            intoBefore = IsVowelViseme(before.viseme);
        // The outer silences take nothing while a sound is beside.
        if (i - 1 == 0 && before.viseme == kSilence) intoBefore = false;
        if (i + 1 == s.size() - 1 && after.viseme == kSilence && i - 1 != 0) intoBefore = true;
        if (intoBefore) {
            s[i - 1].end = s[i].end;
            s[i - 1].stress = std::max(s[i - 1].stress, s[i].stress);
        } else {
            s[i + 1].start = s[i].start;
            s[i + 1].stress = std::max(s[i + 1].stress, s[i].stress);
        }
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
        JoinEqualNeighbours(s);
    }
}

// Rule 3: silence at both ends, up to the length.
void FrameWithSilence(std::vector<MsSpan>& s, std::int64_t length) {
    if (s.empty()) {
        s.push_back({kSilence, 0, length, 0});
        return;
    }
    if (s.front().start > 0) s.insert(s.begin(), {kSilence, 0, s.front().start, 0});
    if (s.back().end < length) s.push_back({kSilence, s.back().end, length, 0});
    JoinEqualNeighbours(s);
    // Sound from the very first or to the very last millisecond: carve a
    // short silence out of it, so that the cues start and end closed.
    if (s.front().viseme != kSilence && s.front().Length() >= 2) {
        const std::int64_t carve = std::min<std::int64_t>(10, s.front().Length() / 2);
        s.insert(s.begin(), {kSilence, 0, carve, 0});
        s[1].start = carve;
    }
    if (s.back().viseme != kSilence && s.back().Length() >= 2) {
        const std::int64_t carve = std::min<std::int64_t>(10, s.back().Length() / 2);
        s.back().end -= carve;
        s.push_back({kSilence, s.back().end, s.back().end + carve, 0});
    }
}

float Smoothstep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return static_cast<float>(u * u * (3.0 - 2.0 * u));
}

double Hold(const VisemeSpan& s, const CoarticulationRules& rules) {
    return s.viseme == kBilabial ? std::min(0.5 * rules.minClosure, 0.5 * (s.end - s.start)) : 0.0;
}

// The transition window between span k and span k + 1.
void Window(const std::vector<VisemeSpan>& spans, std::size_t k, const CoarticulationRules& rules, double& from,
            double& to) {
    const double boundary = spans[k].end;
    from = std::max(spans[k].Centre() + Hold(spans[k], rules), boundary - rules.ramp);
    to = std::min(spans[k + 1].Centre() - Hold(spans[k + 1], rules), boundary + rules.ramp);
    from = std::min(from, boundary);
    to = std::max(to, boundary);
}

float Peak(const VisemeSpan& s, const CoarticulationRules& rules) {
    if (s.viseme == kSilence || s.viseme == kBilabial) return rules.stressedPeak;
    if (IsVowelViseme(s.viseme)) return s.stress > 0 ? rules.stressedPeak : rules.vowelPeak;
    return rules.consonantPeak;
}

}  // namespace

std::vector<VisemeSpan> TimeVisemes(const PhonemeTrack& phonemes, const VisemeMap& map, double length,
                                    const CoarticulationRules& rules) {
    std::vector<MsSpan> s = RawSpans(phonemes, map, rules);
    // The length in whole milliseconds, rounded down, so that a video of
    // the sequence's frames never outlasts the audio by a whole frame.
    const std::int64_t lengthMs = length > 0 ? static_cast<std::int64_t>(std::floor(length * 1000.0 + 1e-6))
                                             : (s.empty() ? 0 : s.back().end);
    while (!s.empty() && s.back().start >= lengthMs) s.pop_back();
    if (!s.empty()) s.back().end = std::min(s.back().end, lengthMs);
    JoinEqualNeighbours(s);
    FrameWithSilence(s, lengthMs);
    WidenClosures(s, ToMs(rules.minClosure));
    JoinShortSpans(s, ToMs(rules.minSpan));
    std::vector<VisemeSpan> spans;
    spans.reserve(s.size());
    for (const MsSpan& m : s)
        spans.push_back({m.viseme, static_cast<double>(m.start) / 1000.0, static_cast<double>(m.end) / 1000.0, m.stress});
    return spans;
}

float SpanWeight(const std::vector<VisemeSpan>& spans, std::size_t i, double t, const CoarticulationRules& rules) {
    if (i >= spans.size()) return 0;
    float w = 1;
    if (i > 0) {
        double from, to;
        Window(spans, i - 1, rules, from, to);
        if (t <= from) return 0;
        if (t < to) w = Smoothstep((t - from) / (to - from));
    }
    if (i + 1 < spans.size()) {
        double from, to;
        Window(spans, i, rules, from, to);
        if (t >= to) return 0;
        if (t > from) w = 1 - Smoothstep((t - from) / (to - from));
    }
    return w * Peak(spans[i], rules);
}

std::vector<VisemeCurve> VisemeCurves(const std::vector<VisemeSpan>& spans, const CoarticulationRules& rules) {
    std::vector<VisemeCurve> curves;
    std::map<std::string, std::size_t> index;
    for (const char* code : kVisemeCodes) {
        index[code] = curves.size();
        curves.push_back({code, {}, {}});
    }
    if (spans.empty()) return curves;
    const std::uint32_t length = static_cast<std::uint32_t>(std::llround(spans.back().end * 1000.0));
    // Key times: the grid, each centre and each transition's ends.
    std::vector<std::uint32_t> times;
    const std::uint32_t step = std::max<std::uint32_t>(1, rules.keyStepMs);
    for (std::uint32_t t = 0; t < length; t += step) times.push_back(t);
    times.push_back(length);
    auto addTime = [&](double seconds) {
        times.push_back(static_cast<std::uint32_t>(std::clamp<long long>(std::llround(seconds * 1000.0), 0, length)));
    };
    for (std::size_t k = 0; k < spans.size(); ++k) {
        addTime(spans[k].Centre());
        if (k + 1 < spans.size()) {
            double from, to;
            Window(spans, k, rules, from, to);
            addTime(from);
            addTime(to);
        }
    }
    if (length > 0 && times.size() < 3) times.push_back(length / 2);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    while (times.size() < 3) times.push_back(times.back() + 1);  // a curve needs three keys

    std::vector<std::vector<float>> weights(curves.size(), std::vector<float>(times.size(), 0.0f));
    std::size_t j = 0;
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double t = times[k] / 1000.0;
        while (j + 1 < spans.size() && spans[j].end <= t) ++j;
        // Only the span at t and its neighbours can weigh anything there.
        for (std::size_t i = j > 0 ? j - 1 : 0; i <= j + 1 && i < spans.size(); ++i)
            weights[index[spans[i].viseme]][k] += SpanWeight(spans, i, t, rules);
    }
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const std::vector<float>& w = weights[c];
        const std::size_t n = w.size();
        auto nonzero = [&](std::ptrdiff_t k) { return k >= 0 && k < static_cast<std::ptrdiff_t>(n) && w[k] != 0.0f; };
        for (std::size_t k = 0; k < n; ++k) {
            const auto s = static_cast<std::ptrdiff_t>(k);
            const bool keep = k < 2 || k + 2 >= n || nonzero(s - 2) || nonzero(s - 1) || nonzero(s) ||
                              nonzero(s + 1) || nonzero(s + 2);
            if (!keep) continue;
            curves[c].timesMs.push_back(times[k]);
            curves[c].weights.push_back(std::min(w[k], 1.0f));
        }
    }
    return curves;
}

}  // namespace Tavora::Tool
