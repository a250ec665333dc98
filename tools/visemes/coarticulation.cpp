#include "visemes/coarticulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <utility>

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
// until none is left (of equally short ones the earliest). The outer
// silences stay. The spans come without equal neighbours; a join can only
// make the two spans beside the joined one equal, and they join too. The
// spans are a linked list over s, the candidates a heap by length and
// place: a join only lengthens spans, so a candidate whose length changed
// since it was queued has been queued again.
void JoinShortSpans(std::vector<MsSpan>& s, std::int64_t minSpan) {
    const std::size_t n = s.size(), none = s.size();
    if (n < 3) return;
    std::vector<std::size_t> prev(n), next(n);
    std::vector<bool> alive(n, true);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = i == 0 ? none : i - 1;
        next[i] = i + 1 == n ? none : i + 1;
    }
    using Entry = std::pair<std::int64_t, std::size_t>;  // length, place
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    const auto offer = [&](std::size_t i) {
        if (s[i].viseme != kBilabial && s[i].Length() < minSpan) queue.push({s[i].Length(), i});
    };
    for (std::size_t i = 1; i + 1 < n; ++i) offer(i);
    const std::size_t head = 0;
    std::size_t tail = n - 1;
    while (!queue.empty()) {
        const auto [length, i] = queue.top();
        queue.pop();
        if (!alive[i] || i == tail || s[i].Length() != length) continue;
        const std::size_t b = prev[i], a = next[i];
        bool intoBefore = s[b].Length() >= s[a].Length();
        if (IsVowelViseme(s[i].viseme) && IsVowelViseme(s[b].viseme) != IsVowelViseme(s[a].viseme))
            intoBefore = IsVowelViseme(s[b].viseme);
        // The outer silences take nothing while a sound is beside.
        if (b == head && s[b].viseme == kSilence) intoBefore = false;
        if (a == tail && s[a].viseme == kSilence && b != head) intoBefore = true;
        MsSpan& into = intoBefore ? s[b] : s[a];
        (intoBefore ? into.end : into.start) = intoBefore ? s[i].end : s[i].start;
        into.stress = std::max(into.stress, s[i].stress);
        alive[i] = false;
        next[b] = a;
        prev[a] = b;
        if (s[b].viseme == s[a].viseme) {
            s[b].end = s[a].end;
            s[b].stress = std::max(s[b].stress, s[a].stress);
            alive[a] = false;
            next[b] = next[a];
            if (next[a] != none) prev[next[a]] = b;
            if (a == tail) tail = b;
        }
        if (b != head) offer(b);
        if (next[b] != none && next[b] != tail) offer(next[b]);
    }
    std::vector<MsSpan> kept;
    for (std::size_t i = head; i != none; i = next[i]) kept.push_back(std::move(s[i]));
    s.swap(kept);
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

namespace {

// Where viseme v's weight changes how it moves: 0, the length, and the
// ends of every transition into or out of one of its spans. Between two of
// them its weight only rises, only falls or holds. Clips start on whole
// milliseconds, so a transition's ends are rounded outwards (the piece that
// moves takes in a little of the hold beside it, keeping its keys one way),
// except where one transition ends as the next begins.
std::vector<std::uint32_t> Breaks(const std::vector<VisemeSpan>& spans, const std::string& v, std::uint32_t length,
                                  const CoarticulationRules& rules) {
    std::vector<std::uint32_t> times{0, length};
    auto add = [&](double ms) { times.push_back(static_cast<std::uint32_t>(std::clamp<double>(ms, 0, length))); };
    double lastTo = -1;
    for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
        if (spans[k].viseme != v && spans[k + 1].viseme != v) continue;
        double from, to;
        Window(spans, k, rules, from, to);
        from *= 1000.0;
        to *= 1000.0;
        const bool meets = std::fabs(from - lastTo) < 1e-6;
        add(meets ? std::round(from) : std::floor(from + 1e-6));
        add(std::ceil(to - 1e-6));
        if (meets) times[times.size() - 3] = times[times.size() - 2];  // the previous end on the same millisecond
        lastTo = to;
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// The spans of one viseme, and which of them can weigh at a time. A span's
// weight is zero before the transition into it starts, which is after the
// centre of the span before, and after the transition out of it ends, which
// is before the end of the span after; so at t only the spans from the one
// before the first span ending after t to the one after the last span
// starting before it can weigh (one more on each side to spare). That holds
// while the spans run in order; spans out of order are all summed.
class VisemeSpans {
public:
    VisemeSpans(const std::vector<VisemeSpan>& spans, const std::string& viseme) : spans_(spans) {
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (spans[i].viseme == viseme) of_.push_back(i);
        for (std::size_t i = 0; i < spans.size(); ++i)
            ordered_ = ordered_ && spans[i].start <= spans[i].end &&
                       (i == 0 || (spans[i - 1].start <= spans[i].start && spans[i - 1].end <= spans[i].end));
    }

    // The spans' summed weight at t seconds, at most 1, added in the spans' order.
    float WeightAt(double t, const CoarticulationRules& rules) const {
        auto from = of_.begin(), to = of_.end();
        if (ordered_) {
            const auto endsAfter = std::upper_bound(spans_.begin(), spans_.end(), t,
                                                    [](double at, const VisemeSpan& s) { return at < s.end; });
            const auto startsBefore = std::lower_bound(spans_.begin(), spans_.end(), t,
                                                       [](const VisemeSpan& s, double at) { return s.start < at; });
            const std::size_t first = static_cast<std::size_t>(endsAfter - spans_.begin());
            const std::size_t last = static_cast<std::size_t>(startsBefore - spans_.begin());  // one past
            from = std::lower_bound(of_.begin(), of_.end(), first < 2 ? 0 : first - 2);
            to = std::upper_bound(from, of_.end(), last + 1);
        }
        float w = 0;
        for (auto i = from; i != to; ++i) w += SpanWeight(spans_, *i, t, rules);
        return std::min(w, 1.0f);
    }

private:
    const std::vector<VisemeSpan>& spans_;
    std::vector<std::size_t> of_;
    bool ordered_ = true;
};

// The piece over [a, b]: evenly spaced keys, at most keyStepMs apart and
// at least three.
VisemePiece Piece(const VisemeSpans& of, std::uint32_t a, std::uint32_t b, const CoarticulationRules& rules) {
    const std::uint32_t step = std::max<std::uint32_t>(1, rules.keyStepMs);
    const std::uint32_t n = std::max<std::uint32_t>(2, (b - a + step - 1) / step);
    VisemePiece piece{a, b, {}};
    for (std::uint32_t j = 0; j <= n; ++j)
        piece.weights.push_back(of.WeightAt((a + (b - a) * (static_cast<double>(j) / n)) / 1000.0, rules));
    return piece;
}

bool IsZero(const VisemePiece& p) {
    return std::all_of(p.weights.begin(), p.weights.end(), [](float w) { return w == 0.0f; });
}

}  // namespace

std::vector<VisemeCurve> VisemeCurves(const std::vector<VisemeSpan>& spans, const CoarticulationRules& rules) {
    std::vector<VisemeCurve> curves;
    const std::uint32_t length =
        spans.empty() ? 0 : static_cast<std::uint32_t>(std::llround(spans.back().end * 1000.0));
    for (const char* code : kVisemeCodes) {
        VisemeCurve curve{code, {}};
        const VisemeSpans of(spans, code);
        const std::vector<std::uint32_t> breaks = Breaks(spans, code, std::max<std::uint32_t>(1, length), rules);
        for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
            VisemePiece piece = Piece(of, breaks[k], breaks[k + 1], rules);
            // A run of zero is one piece of three zero keys.
            if (IsZero(piece) && !curve.pieces.empty() && IsZero(curve.pieces.back())) {
                curve.pieces.back().endMs = piece.endMs;
                continue;
            }
            if (IsZero(piece)) piece.weights.assign(3, 0.0f);
            curve.pieces.push_back(std::move(piece));
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

}  // namespace Tavora::Tool
