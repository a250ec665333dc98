#include "demo/demo_sequence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "visemes/coarticulation.h"
#include "visemes/speech_sequence.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

namespace {

// A bell rising to its peak at the middle of its clip.
struct BellRules {
    std::array<float, 5> xs = {0, 0.25f, 0.5f, 0.75f, 1};  // fraction of the clip: the keys
    float shoulder = 0.6f;  // fraction of the peak at the second and fourth keys
};

// A bell clip placed from a reference time.
struct BellClip {
    std::int64_t offset;     // ms after the reference
    std::uint32_t duration;  // ms
    float peak;              // percent
};

// The face's movements on top of the speech's own (blinks, nods, sway):
// the brows rise with the greeting and once more, the face smiles on the
// last words.
struct GestureRules {
    std::array<BellClip, 2> browRaises = {{{0, 700, 80.0f}, {1900, 900, 60.0f}}};  // after the first sound
    BellClip smile = {-600, 1100, 70.0f};  // from the end of the last sound
};

constexpr BellRules kBell{};
constexpr GestureRules kGestures{};

// The sequence's random gestures come from the sentence and this seed.
constexpr std::uint32_t kDemoSeed = 0;

// A bell over the clip placed at `at` ms, kept within [0, length].
Authoring::ClipDesc Bell(const std::string& name, std::int64_t at, const BellClip& b, std::uint32_t length) {
    Authoring::ClipDesc clip;
    clip.name = name;
    const std::int64_t start = std::clamp<std::int64_t>(at + b.offset, 0, length - 1);
    clip.start = static_cast<std::uint32_t>(start);
    clip.duration = static_cast<std::uint32_t>(std::min<std::int64_t>(b.duration, length - start));
    clip.xs.assign(kBell.xs.begin(), kBell.xs.end());
    clip.ys = {0, kBell.shoulder * b.peak, b.peak, kBell.shoulder * b.peak, 0};
    return clip;
}

// The first and last millisecond of sound.
void SoundingPart(const std::vector<VisemeSpan>& spans, std::int64_t& first, std::int64_t& last) {
    const auto sounding = [](const VisemeSpan& s) { return s.viseme != kSilence; };
    const auto from = std::find_if(spans.begin(), spans.end(), sounding);
    const auto to = std::find_if(spans.rbegin(), spans.rend(), sounding);
    first = from == spans.end() ? 0 : std::llround(from->start * 1000.0);
    last = to == spans.rend() ? 0 : std::llround(to->end * 1000.0);
}

void AddGestureTracks(const std::vector<VisemeSpan>& spans, Authoring::SequenceDesc& sequence) {
    std::int64_t first = 0, last = 0;
    SoundingPart(spans, first, last);
    Authoring::TrackDesc brows{"Brows", 1, {}};
    for (const BellClip& raise : kGestures.browRaises) brows.clips.push_back(Bell("BrowRaise", first, raise, sequence.length));
    sequence.tracks.push_back(brows);
    sequence.tracks.push_back({"Smile", 1, {Bell("Smile", last, kGestures.smile, sequence.length)}});
}

}  // namespace

Authoring::SequenceDesc BuildDemoSequence(const DemoSpeech& speech) {
    PhonemeTrack phonemes = speech.phonemes;
    for (TimedPhoneme& p : phonemes) {
        p.start += kDemoLeadSeconds;
        p.end += kDemoLeadSeconds;
    }
    const VisemeMap map = BuiltinVisemeMap();
    const std::vector<VisemeSpan> spans =
        TimeVisemes(phonemes, map, kDemoLeadSeconds + speech.seconds + kDemoTailSeconds);
    Authoring::SequenceDesc sequence = BuildSpeechSequence(kDemoSentence, spans, map, kDemoSeed);
    AddGestureTracks(spans, sequence);
    return sequence;
}

Authoring::SequenceDesc BuildDemoSequence() { return BuildDemoSequence(RecordedDemoSpeech()); }

}  // namespace Tavora::Tool
