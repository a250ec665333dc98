#include "demo/demo_sequence.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "demo/demo_library.h"

namespace Tavora::Tool {

namespace {

constexpr std::uint32_t kLead = 300;       // silence before the first word
constexpr std::uint32_t kLetter = 62;      // one spoken letter
constexpr std::uint32_t kSpace = 50;
constexpr std::uint32_t kPause = 220;      // after punctuation
constexpr std::uint32_t kOverlap = 60;     // visemes blend into their neighbours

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
    clip.xs = {0, 0.25f, 0.5f, 0.75f, 1};
    clip.ys = {0, 0.6f * peak, peak, 0.6f * peak, 0};
    return clip;
}

}  // namespace

Authoring::SequenceDesc BuildDemoSequence() {
    const std::string sentence = kDemoSentence;
    // Runs of equal visemes over the sentence.
    Authoring::ClipDesc segments;
    segments.kind = Authoring::ClipKind::Segments;
    segments.name = "Visemes";
    segments.start = kLead;
    std::uint32_t t = 0;
    for (char c : sentence) {
        const std::string code = VisemeOf(c);
        const std::uint32_t length = std::isalpha(static_cast<unsigned char>(c)) ? kLetter
                                     : c == ' '                                  ? kSpace
                                                                                 : kPause;
        if (!segments.segments.empty() && segments.segments.back().code == code)
            segments.segments.back().length += length;
        else
            segments.segments.push_back({code, t, length});
        t += length;
    }
    segments.duration = t;
    const std::uint32_t speechEnd = kLead + t;
    const std::uint32_t length = speechEnd + 500;

    Authoring::SequenceDesc sequence;
    sequence.length = length;
    Authoring::TrackDesc text{"Text", 1, {}};
    Authoring::ClipDesc sentenceClip;
    sentenceClip.kind = Authoring::ClipKind::Text;
    sentenceClip.name = "Sentence";
    sentenceClip.start = kLead;
    sentenceClip.duration = t;
    sentenceClip.text = sentence;
    text.clips.push_back(sentenceClip);
    sequence.tracks.push_back(text);
    sequence.tracks.push_back({"Segments", 1, {segments}});

    // One track per viseme: clips may not overlap within a track, while
    // neighbouring visemes do overlap in time.
    std::map<std::string, Authoring::TrackDesc> visemeTracks;
    for (const std::string& v : DemoVisemes()) visemeTracks[v] = {v, 1, {}};
    for (const Authoring::SegmentDesc& s : segments.segments) {
        if (s.code == "sil") continue;
        Authoring::TrackDesc& track = visemeTracks[s.code];
        std::uint32_t start = kLead + s.start > kOverlap ? kLead + s.start - kOverlap : 0;
        if (!track.clips.empty()) start = std::max(start, track.clips.back().start + track.clips.back().duration);
        const std::uint32_t end = kLead + s.start + s.length + kOverlap;
        track.clips.push_back(Bell(s.code, start, end - start, s.code == "PP" ? 100.0f : 90.0f));
    }
    for (const std::string& v : DemoVisemes())
        if (!visemeTracks[v].clips.empty()) sequence.tracks.push_back(visemeTracks[v]);

    Authoring::TrackDesc blink{"Blink", 1, {}};
    for (std::uint32_t at : {900u, 2900u, length - 500})
        blink.clips.push_back(Bell("Blink", at, 220, 100.0f));
    sequence.tracks.push_back(blink);

    Authoring::TrackDesc turn{"HeadTurn", 1, {}};
    Authoring::ClipDesc turnClip = Bell("HeadTurn", 0, length, 0);
    turnClip.xs = {0, 0.2f, 0.45f, 0.7f, 0.9f, 1};
    turnClip.ys = {0, 25, -10, -30, -5, 0};
    turn.clips.push_back(turnClip);
    sequence.tracks.push_back(turn);

    Authoring::TrackDesc nod{"HeadNod", 1, {}};
    Authoring::ClipDesc nodClip = Bell("HeadNod", 0, length, 0);
    nodClip.xs = {0, 0.15f, 0.35f, 0.55f, 0.8f, 1};
    nodClip.ys = {0, -15, 10, -10, 15, 0};
    nod.clips.push_back(nodClip);
    sequence.tracks.push_back(nod);

    Authoring::TrackDesc brows{"Brows", 1, {}};
    brows.clips.push_back(Bell("BrowRaise", kLead, 700, 80.0f));
    brows.clips.push_back(Bell("BrowRaise", kLead + 1900, 900, 60.0f));
    sequence.tracks.push_back(brows);

    Authoring::TrackDesc smile{"Smile", 1, {}};
    smile.clips.push_back(Bell("Smile", speechEnd - 600, 1100, 70.0f));
    sequence.tracks.push_back(smile);

    // The eyes follow their target at full weight once the greeting is over.
    Authoring::TrackDesc eyes{"Eyes", 1, {}};
    Authoring::ClipDesc eyeClip = Bell("EYE_TRACKING", 0, length, 0);
    eyeClip.xs = {0, 0.05f, 0.1f, 0.15f, 0.9f, 1};
    eyeClip.ys = {30, 60, 100, 100, 100, 100};
    eyes.clips.push_back(eyeClip);
    sequence.tracks.push_back(eyes);
    return sequence;
}

}  // namespace Tavora::Tool
