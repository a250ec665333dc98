/*
 * Scores viseme cues against a truth given as phones or as viseme spans. Both scorers step through
 * the truth in 10 ms frames, look up the cue showing at each with VisemeAt, and count exact and
 * coarse hits; then they check the middle of each bilabial, and last let CountClosures look for
 * closed lips that the truth does not have. Cues and truth must be in order of time, since the
 * cues are searched by bisection and the truth is walked forward once. The result holds bare
 * counts, so scores can be added up before shares are taken.
 */
#include "lipsync/lipsync_score.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Tavora::Tool {

namespace {

constexpr double kFrame = 0.01, kBoundaryMargin = 0.02;
// Has to stay the number that CoarseClass returns for these two.
constexpr int kRoundClass = 4;  // oh, ou

// The reference points into cues or at the static string, so it is good only while cues lives
// unchanged.
const std::string& VisemeAt(const std::vector<VisemeStart>& cues, double t) {
    static const std::string rest = "sil";
    // Finds the first cue that starts after t; the one before it is showing. With cues at 0.0 and
    // 0.2, t = 0.2 already gives the second.
    auto after = std::upper_bound(cues.begin(), cues.end(), t,
                                  [](double time, const VisemeStart& c) { return time < c.start; });
    return after == cues.begin() ? rest : std::prev(after)->viseme;
}

bool IsBilabial(const std::string& phone) { return phone == "p" || phone == "b" || phone == "m" || phone == "em"; }

// Counts the runs of PP in cues before `end` into score, and those that
// overlap no closure of the truth (closedIn(start, end) tells).
template <typename ClosedIn>
void CountClosures(const std::vector<VisemeStart>& cues, double end, ClosedIn closedIn, LipsyncScore& score) {
    for (std::size_t i = 0; i < cues.size() && cues[i].start < end; ++i) {
        // Only the first PP of a run counts, so several PP cues in a row make one closure.
        if (cues[i].viseme != "PP" || (i > 0 && cues[i - 1].viseme == "PP")) continue;
        std::size_t last = i;
        while (last + 1 < cues.size() && cues[last + 1].viseme == "PP") ++last;
        // The last cue has no successor to end it, so its run lasts to the end of the truth.
        const double runEnd = last + 1 < cues.size() ? cues[last + 1].start : end;
        ++score.closures;
        if (!closedIn(cues[i].start, runEnd)) ++score.falseClosures;
    }
}

}  // namespace

std::string TruthViseme(const std::string& phone) {
    // festival's US English phones; diphthongs by their larger first part;
    // "hh" has no shape of its own (the scorer gives it the next phone's).
    static const std::map<std::string, std::string> table{
        {"pau", "sil"}, {"h#", "sil"}, {"brth", "sil"},
        {"p", "PP"},   {"b", "PP"},   {"m", "PP"},   {"em", "PP"},
        {"f", "FF"},   {"v", "FF"},
        {"th", "TH"},  {"dh", "TH"},
        {"t", "DD"},   {"d", "DD"},   {"dx", "DD"},
        {"k", "kk"},   {"g", "kk"},   {"ng", "kk"},
        {"ch", "CH"},  {"jh", "CH"},  {"sh", "CH"},  {"zh", "CH"},
        {"s", "SS"},   {"z", "SS"},
        {"n", "nn"},   {"l", "nn"},   {"el", "nn"},  {"en", "nn"},  {"nx", "nn"},
        {"r", "RR"},   {"er", "RR"},  {"axr", "RR"},
        {"aa", "aa"},  {"ae", "aa"},  {"ah", "aa"},  {"ay", "aa"},  {"aw", "aa"},
        {"eh", "E"},   {"ey", "E"},   {"ax", "E"},
        {"ih", "ih"},  {"iy", "ih"},  {"y", "ih"},
        {"ao", "oh"},  {"ow", "oh"},  {"oy", "oh"},
        {"uw", "ou"},  {"uh", "ou"},  {"w", "ou"},
    };
    const auto found = table.find(phone);
    // A phone missing from the table is scored as rest.
    return found == table.end() ? "sil" : found->second;
}

int CoarseClass(const std::string& v) {
    if (v == "sil") return 0;
    if (v == "PP") return 1;
    if (v == "FF") return 2;
    if (v == "aa" || v == "E" || v == "ih") return 3;
    if (v == "oh" || v == "ou") return 4;
    if (v == "TH" || v == "DD" || v == "kk" || v == "CH" || v == "SS" || v == "nn" || v == "RR") return 5;
    return -1;
}

// Adds counts, not shares, so longer utterances weigh more: 50 of 100 and 90 of 300 give 140 of
// 400, 0.35, not the 0.4 between 0.5 and 0.3. A count added to the struct needs its line here, or
// it is lost from totals.
void LipsyncScore::Add(const LipsyncScore& o) {
    frames += o.frames;
    coarseHits += o.coarseHits;
    exactHits += o.exactHits;
    bilabials += o.bilabials;
    bilabialHits += o.bilabialHits;
    roundFrames += o.roundFrames;
    roundHits += o.roundHits;
    closures += o.closures;
    falseClosures += o.falseClosures;
}

LipsyncScore ScoreVisemes(const std::vector<TruthPhone>& truth, const std::vector<VisemeStart>& cues) {
    LipsyncScore score;
    if (truth.empty()) return score;
    const double end = truth.back().end;
    // "hh" shapes the mouth for the sound that follows it.
    const auto expectedOf = [&](std::size_t i) {
        while (truth[i].phone == "hh" && i + 1 < truth.size()) ++i;
        // An "hh" with nothing after it is not in the table and so comes out as "sil". The index
        // is a copy, so looking ahead does not move the frame loop's place.
        return TruthViseme(truth[i].phone);
    };
    std::size_t phone = 0;
    for (int k = 0;; ++k) {
        // The middle of frame k: 0.005, 0.015 and so on. Working it out from k keeps rounding
        // errors from piling up over a long recording.
        const double t = (k + 0.5) * kFrame;
        if (t >= end) break;
        while (phone + 1 < truth.size() && truth[phone].end <= t) ++phone;
        const TruthPhone& p = truth[phone];
        // Of a phone from 0.10 to 0.16 only the frames at 0.125 and 0.135 count. One shorter than
        // 40 ms has no frame left.
        if (t - p.start < kBoundaryMargin || p.end - t < kBoundaryMargin) continue;
        const std::string expected = expectedOf(phone);
        const std::string& got = VisemeAt(cues, t);
        ++score.frames;
        if (got == expected) ++score.exactHits;
        if (CoarseClass(got) == CoarseClass(expected)) ++score.coarseHits;
        if (CoarseClass(expected) == kRoundClass) ++score.roundFrames, score.roundHits += CoarseClass(got) == kRoundClass;
    }
    for (const TruthPhone& p : truth) {
        if (!IsBilabial(p.phone)) continue;
        ++score.bilabials;
        // Judged at the middle alone and without the margin, so a bilabial too short to have
        // frames still counts here.
        if (VisemeAt(cues, 0.5 * (p.start + p.end)) == "PP") ++score.bilabialHits;
    }
    CountClosures(cues, end, [&](double a, double b) {
        // The two stretches must truly overlap: a run from 0.20 to 0.30 does not meet a phone that
        // starts at 0.30.
        return std::any_of(truth.begin(), truth.end(),
                           [&](const TruthPhone& p) { return IsBilabial(p.phone) && p.start < b && a < p.end; });
    }, score);
    return score;
}

LipsyncScore ScoreVisemeSpans(const std::vector<VisemeSpan>& truth, const std::vector<VisemeStart>& cues) {
    LipsyncScore score;
    std::size_t span = 0;
    // The test for an empty truth comes before back() is read in the body; nothing is counted
    // then.
    for (int k = 0; !truth.empty(); ++k) {
        const double t = (k + 0.5) * kFrame;
        if (t >= truth.back().end) break;
        while (span + 1 < truth.size() && truth[span].end <= t) ++span;
        const VisemeSpan& s = truth[span];
        if (t - s.start < kBoundaryMargin || s.end - t < kBoundaryMargin) continue;
        const std::string& got = VisemeAt(cues, t);
        ++score.frames;
        if (got == s.viseme) ++score.exactHits;
        if (CoarseClass(got) == CoarseClass(s.viseme)) ++score.coarseHits;
        if (CoarseClass(s.viseme) == kRoundClass) ++score.roundFrames, score.roundHits += CoarseClass(got) == kRoundClass;
    }
    // Each PP span is a closure of its own, even beside another, whereas PP cues in a row are
    // merged.
    for (const VisemeSpan& s : truth) {
        if (s.viseme != "PP") continue;
        ++score.bilabials;
        if (VisemeAt(cues, s.Centre()) == "PP") ++score.bilabialHits;
    }
    if (!truth.empty())
        CountClosures(cues, truth.back().end, [&](double a, double b) {
            return std::any_of(truth.begin(), truth.end(),
                               [&](const VisemeSpan& s) { return s.viseme == "PP" && s.start < b && a < s.end; });
        }, score);
    return score;
}

}  // namespace Tavora::Tool
