// Cue files: the timed visemes in the layouts that lip-sync tools and game
// integrations read.
#pragma once

#include <string>
#include <vector>

#include "visemes/coarticulation.h"

namespace Tavora::Tool {

// The spans as cues: a silence at either end shorter than minSpan (too
// short to show, as espeak-ng's first milliseconds or the closing carved
// from a sound that reaches the end) joins the sound beside it.
std::vector<VisemeSpan> CueSpans(std::vector<VisemeSpan> spans, double minSpan = CoarticulationRules{}.minSpan);

// {"mouthCues": [{"start": 0.000, "end": 0.120, "value": "sil"}, ...]}:
// one cue per span, times in seconds with three decimals, in order.
std::string CuesJson(const std::vector<VisemeSpan>& spans);

// One "start<TAB>value" line per span.
std::string CuesTsv(const std::vector<VisemeSpan>& spans);

// Writes CuesTsv when the path ends in ".tsv", else CuesJson, through a
// temporary file moved into place. Throws a ToolError naming the file.
void WriteCues(const std::string& path, const std::vector<VisemeSpan>& spans);

}  // namespace Tavora::Tool
