#include "demo/demo_sequence.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>

#include "demo/demo_library.h"

namespace Tavora::Tool {

namespace {

// The spoken sentence: each letter, space and punctuation mark takes a
// fixed time; milliseconds unless said otherwise.
struct SpeechRules {
    std::uint32_t lead = 300;     // silence before the first word
    std::uint32_t letter = 62;    // one spoken letter
    std::uint32_t space = 50;     // a space between words
    std::uint32_t pause = 220;    // after punctuation
    std::uint32_t overlap = 60;   // visemes blend into their neighbours by this much either side
    std::uint32_t tail = 500;     // from the end of the speech to the end of the sequence
    float closedPeak = 100.0f;    // percent: the peak of a lip closure ("PP")
    float openPeak = 90.0f;       // percent: the peak of every other viseme
};

// A bell over a clip: rising to its peak at the middle.
struct BellRules {
    std::array<float, 5> xs = {0, 0.25f, 0.5f, 0.75f, 1};  // fraction of the clip: the keys
    float shoulder = 0.6f;  // fraction of the peak at the second and fourth keys
};

// A curve over the whole sequence.
struct CurveKeys {
    std::array<float, 6> xs;  // fraction of the sequence
    std::array<float, 6> ys;  // percent
};

// A bell clip placed from a reference time.
struct BellClip {
    std::uint32_t offset;    // ms after (brows) or before (smile) the reference
    std::uint32_t duration;  // ms
    float peak;              // percent
};

// The face's movements around the speech.
struct GestureRules {
    std::array<std::uint32_t, 2> blinksAt = {900u, 2900u};  // ms from the start
    std::uint32_t lastBlinkFromEnd = 500;  // ms: the last blink starts this long before the end
    std::uint32_t blinkDuration = 220;     // ms
    float blinkPeak = 100.0f;              // percent
    CurveKeys turn = {{0, 0.2f, 0.45f, 0.7f, 0.9f, 1}, {0, 25, -10, -30, -5, 0}};  // the head turning side to side
    CurveKeys nod = {{0, 0.15f, 0.35f, 0.55f, 0.8f, 1}, {0, -15, 10, -10, 15, 0}};  // and nodding
    std::array<BellClip, 2> browRaises = {{{0, 700, 80.0f}, {1900, 900, 60.0f}}};  // after the lead
    BellClip smile = {600, 1100, 70.0f};   // before the end of the speech
    // Eye tracking: the eyes follow their target at full weight once the
    // greeting is over.
    CurveKeys eyes = {{0, 0.05f, 0.1f, 0.15f, 0.9f, 1}, {30, 60, 100, 100, 100, 100}};
};

constexpr SpeechRules kSpeech{};
constexpr BellRules kBell{};
constexpr GestureRules kGestures{};

// The mouth shape of a letter; "sil" for silence.
std::string VisemeOf(char c) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'a': return "aa";
        case 'e': return "E";
        case 'i': case 'y': return "ih";
        case 'o': return "oh";
        case 'u': case 'w': return "ou";
        case 'm': case 'b': case 'p': return "PP";
        case 'f': case 'v': return "FF";
        default: break;
    }
    return std::isalpha(static_cast<unsigned char>(c)) ? "SS" : "sil";
}

// A bell over the clip, peaking at `peak` percent.
Authoring::ClipDesc Bell(const std::string& name, std::uint32_t start, std::uint32_t duration, float peak) {
    Authoring::ClipDesc clip;
    clip.name = name;
    clip.start = start;
    clip.duration = duration;
    clip.xs.assign(kBell.xs.begin(), kBell.xs.end());
    clip.ys = {0, kBell.shoulder * peak, peak, kBell.shoulder * peak, 0};
    return clip;
}

// A clip over the whole sequence following the keys.
Authoring::ClipDesc Keyed(const std::string& name, std::uint32_t length, const CurveKeys& keys) {
    Authoring::ClipDesc clip = Bell(name, 0, length, 0);
    clip.xs.assign(keys.xs.begin(), keys.xs.end());
    clip.ys.assign(keys.ys.begin(), keys.ys.end());
    return clip;
}

// Runs of equal visemes over the sentence, starting after the lead.
Authoring::ClipDesc VisemeSegments(const std::string& sentence) {
    Authoring::ClipDesc segments;
    segments.kind = Authoring::ClipKind::Segments;
    segments.name = "Visemes";
    segments.start = kSpeech.lead;
    std::uint32_t t = 0;
    for (char c : sentence) {
        const std::string code = VisemeOf(c);
        const std::uint32_t length = std::isalpha(static_cast<unsigned char>(c)) ? kSpeech.letter
                                     : c == ' '                                  ? kSpeech.space
                                                                                 : kSpeech.pause;
        if (!segments.segments.empty() && segments.segments.back().code == code)
            segments.segments.back().length += length;
        else
            segments.segments.push_back({code, t, length});
        t += length;
    }
    segments.duration = t;
    return segments;
}

Authoring::TrackDesc TextTrack(const std::string& sentence, std::uint32_t duration) {
    Authoring::TrackDesc text{"Text", 1, {}};
    Authoring::ClipDesc sentenceClip;
    sentenceClip.kind = Authoring::ClipKind::Text;
    sentenceClip.name = "Sentence";
    sentenceClip.start = kSpeech.lead;
    sentenceClip.duration = duration;
    sentenceClip.text = sentence;
    text.clips.push_back(sentenceClip);
    return text;
}

// One track per viseme: clips may not overlap within a track, while
// neighbouring visemes do overlap in time.
void AddVisemeTracks(const Authoring::ClipDesc& segments, Authoring::SequenceDesc& sequence) {
    const std::uint32_t lead = kSpeech.lead, overlap = kSpeech.overlap;
    std::map<std::string, Authoring::TrackDesc> visemeTracks;
    for (const std::string& v : DemoVisemes()) visemeTracks[v] = {v, 1, {}};
    for (const Authoring::SegmentDesc& s : segments.segments) {
        if (s.code == "sil") continue;
        Authoring::TrackDesc& track = visemeTracks[s.code];
        std::uint32_t start = lead + s.start > overlap ? lead + s.start - overlap : 0;
        if (!track.clips.empty()) start = std::max(start, track.clips.back().start + track.clips.back().duration);
        const std::uint32_t end = lead + s.start + s.length + overlap;
        track.clips.push_back(Bell(s.code, start, end - start, s.code == "PP" ? kSpeech.closedPeak : kSpeech.openPeak));
    }
    for (const std::string& v : DemoVisemes())
        if (!visemeTracks[v].clips.empty()) sequence.tracks.push_back(visemeTracks[v]);
}

// Blinks, head turn and nod, brows, smile and eyes, in that order.
void AddGestureTracks(std::uint32_t speechEnd, std::uint32_t length, Authoring::SequenceDesc& sequence) {
    const GestureRules& g = kGestures;
    Authoring::TrackDesc blink{"Blink", 1, {}};
    for (std::uint32_t at : g.blinksAt) blink.clips.push_back(Bell("Blink", at, g.blinkDuration, g.blinkPeak));
    blink.clips.push_back(Bell("Blink", length - g.lastBlinkFromEnd, g.blinkDuration, g.blinkPeak));
    sequence.tracks.push_back(blink);

    sequence.tracks.push_back({"HeadTurn", 1, {Keyed("HeadTurn", length, g.turn)}});
    sequence.tracks.push_back({"HeadNod", 1, {Keyed("HeadNod", length, g.nod)}});

    Authoring::TrackDesc brows{"Brows", 1, {}};
    for (const BellClip& raise : g.browRaises)
        brows.clips.push_back(Bell("BrowRaise", kSpeech.lead + raise.offset, raise.duration, raise.peak));
    sequence.tracks.push_back(brows);

    sequence.tracks.push_back({"Smile", 1, {Bell("Smile", speechEnd - g.smile.offset, g.smile.duration, g.smile.peak)}});
    sequence.tracks.push_back({"Eyes", 1, {Keyed("EYE_TRACKING", length, g.eyes)}});
}

}  // namespace

Authoring::SequenceDesc BuildDemoSequence() {
    const std::string sentence = kDemoSentence;
    const Authoring::ClipDesc segments = VisemeSegments(sentence);
    const std::uint32_t speechEnd = kSpeech.lead + segments.duration;
    const std::uint32_t length = speechEnd + kSpeech.tail;

    Authoring::SequenceDesc sequence;
    sequence.length = length;
    sequence.tracks.push_back(TextTrack(sentence, segments.duration));
    sequence.tracks.push_back({"Segments", 1, {segments}});
    AddVisemeTracks(segments, sequence);
    AddGestureTracks(speechEnd, length, sequence);
    return sequence;
}

}  // namespace Tavora::Tool
