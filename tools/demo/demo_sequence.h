// The demo performance: the demo sentence as the speech pipeline times it
// (espeak-ng's phonemes, the visemes and their coarticulation, blinks and
// head movement), with brow raises and a smile on top. Times are
// milliseconds.
#pragma once

#include <cstdint>

#include "authoring/sequence_desc.h"
#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

inline constexpr const char* kDemoSentence = "Hello! I am the Tavora demo head. Look at my eyes, they follow you.";
// The voice and rate (words per minute) that speak it.
inline constexpr const char* kDemoVoice = "en-us";
inline constexpr int kDemoRate = 175;
// Silence added before and after the speech, in seconds, so that the head
// is seen at rest before the first word and after the last.
inline constexpr double kDemoLeadSeconds = 0.2, kDemoTailSeconds = 0.3;

// What espeak-ng says for the sentence: its phonemes and the length of its
// sound, without the lead and tail.
struct DemoSpeech {
    PhonemeTrack phonemes;
    double seconds = 0;
};

// The speech as espeak-ng 1.51 gave it for the sentence, voice and rate,
// its stops from their closures on as say times them, kept with the
// source so that the shipped sequence is the same on every machine
// without running the synthesizer (the demo command speaks the sentence
// itself and builds its sequence from what it hears).
const DemoSpeech& RecordedDemoSpeech();
// The espeak-ng version that RecordedDemoSpeech comes from.
inline constexpr const char* kRecordedDemoSpeechVersion = "1.51";

// The performance for the speech: the lead and tail added to its length,
// its phonemes moved by the lead.
Authoring::SequenceDesc BuildDemoSequence(const DemoSpeech& speech);
// The same for the recorded speech: what the demo files ship.
Authoring::SequenceDesc BuildDemoSequence();

}  // namespace Tavora::Tool
