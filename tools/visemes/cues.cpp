/*
 * Merges brief silences at the ends of a span list and writes spans as JSON or tab-separated cues;
 * WriteCues does not call CueSpans, so the caller merges first.
 */
#include "visemes/cues.h"

#include <cstdio>

#include "common/atomic_file.h"

namespace Tavora::Tool {

namespace {

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

}  // namespace

std::vector<VisemeSpan> CueSpans(std::vector<VisemeSpan> spans, double minSpan) {
    // The 1e-9 slack keeps a silence of exactly minSpan, such as 1.000 to 1.045, from counting as
    // shorter through rounding.
    const auto brief = [&](const VisemeSpan& s) { return s.viseme == kSilence && s.end - s.start < minSpan - 1e-9; };
    if (spans.size() >= 2 && brief(spans.front())) {
        spans[1].start = spans.front().start;
        spans.erase(spans.begin());
    }
    // Size is checked again because the front merge may have left one span, which must stay.
    if (spans.size() >= 2 && brief(spans.back())) {
        spans[spans.size() - 2].end = spans.back().end;
        spans.pop_back();
    }
    return spans;
}

std::string CuesJson(const std::vector<VisemeSpan>& spans) {
    std::string out = "{\"mouthCues\": [";
    for (std::size_t i = 0; i < spans.size(); ++i) {
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"start\": " + Seconds(spans[i].start) + ", \"end\": " + Seconds(spans[i].end) + ", \"value\": \"" +
               spans[i].viseme + "\"}";
    }
    out += spans.empty() ? "]}\n" : "\n]}\n";
    return out;
}

std::string CuesTsv(const std::vector<VisemeSpan>& spans) {
    std::string out;
    // End times are not written, so the last span's end is lost here.
    for (const VisemeSpan& s : spans) out += Seconds(s.start) + "\t" + s.viseme + "\n";
    return out;
}

void WriteCues(const std::string& path, const std::vector<VisemeSpan>& spans) {
    // Case matters: ".TSV" gets JSON.
    const bool tsv = path.size() >= 4 && path.compare(path.size() - 4, 4, ".tsv") == 0;
    const std::string text = tsv ? CuesTsv(spans) : CuesJson(spans);
    WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace Tavora::Tool
