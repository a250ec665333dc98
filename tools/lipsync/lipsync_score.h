// Scoring timed visemes against festival's phones: frame by frame at 100
// frames per second, frames within 20 ms of a phone boundary left out.
#pragma once

#include <string>
#include <vector>

#include "lipsync/festival_corpus.h"
#include "visemes/coarticulation.h"

namespace Tavora::Tool {

// A viseme from its start until the next one starts.
struct VisemeStart {
    double start = 0;
    std::string viseme;
};

// The viseme of festival's phone (one of the 15 codes), and the six mouth
// classes: rest, closed, lip, open, round, tongue (-1 for a code outside the 15).
std::string TruthViseme(const std::string& festivalPhone);
int CoarseClass(const std::string& viseme);

struct LipsyncScore {
    int frames = 0, coarseHits = 0, exactHits = 0;
    int bilabials = 0, bilabialHits = 0;
    int roundFrames = 0, roundHits = 0;  // frames of rounded sounds, and those shown round
    // Closed-lips cues (runs of PP), and those that meet no closure of the truth.
    int closures = 0, falseClosures = 0;
    double Coarse() const { return frames > 0 ? static_cast<double>(coarseHits) / frames : 0; }
    double Exact() const { return frames > 0 ? static_cast<double>(exactHits) / frames : 0; }
    double Bilabial() const { return bilabials > 0 ? static_cast<double>(bilabialHits) / bilabials : 0; }
    double FalseClosures() const { return closures > 0 ? static_cast<double>(falseClosures) / closures : 0; }
    double Round() const { return roundFrames > 0 ? static_cast<double>(roundHits) / roundFrames : 0; }
    void Add(const LipsyncScore& other);
};

// cues in order of start; before the first one the mouth is at rest.
LipsyncScore ScoreVisemes(const std::vector<TruthPhone>& truth, const std::vector<VisemeStart>& cues);

// The same against timed visemes (a synthesizer's phonemes through the
// coarticulation rules): frames within 20 ms of a span boundary left
// out, each closed-lips span's centre a closure.
LipsyncScore ScoreVisemeSpans(const std::vector<VisemeSpan>& truth, const std::vector<VisemeStart>& cues);

}  // namespace Tavora::Tool
