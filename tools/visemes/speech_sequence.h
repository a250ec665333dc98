// The sequence that makes a head speak timed visemes: what `say` and
// `lipsync` write for the engine to play. Times are in milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/sequence_desc.h"
#include "visemes/coarticulation.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

// Track names of the sequence.
inline constexpr const char* kTextTrack = "Text";
inline constexpr const char* kVisemeSegmentTrack = "Visemes";
inline constexpr const char* kEyeTrackingClip = "EYE_TRACKING";

// The sequence for spans covering [0, length] (TimeVisemes), length the
// end of the last span:
//  - "Text": a text clip with the text over the sounding part;
//  - "Visemes": a segment clip over the whole length, one segment per span
//    with the viseme's code;
//  - "Viseme <code>": for every viseme that the map gives an expression,
//    curve clips end to end over the whole length, one per piece of the
//    viseme's weight curve (VisemeCurves), named by that expression, in
//    percent;
//  - "Blink": a blink clip every 2 to 6 seconds, irregularly;
//  - "HeadNod", "HeadTurn", "HeadTilt": small nods on primary-stressed
//    vowels and at phrase ends (before pauses of at least 150 ms and at the
//    end), a slow sway, a tilt at phrase ends;
//  - "Eyes": an EYE_TRACKING curve that brings the gaze to its target.
// Gesture tracks are written for the gestures that the map gives an
// expression. Everything random comes from the text and the seed, so the
// same input gives the same sequence.
Authoring::SequenceDesc BuildSpeechSequence(const std::string& text, const std::vector<VisemeSpan>& spans, const VisemeMap& map,
                                 std::uint32_t seed, const CoarticulationRules& rules = {});

// Blink start times in milliseconds for a sequence of the given length:
// the first within 0.4 to 2 s, then 2 to 6 s apart, each ending before the
// length.
std::vector<std::uint32_t> BlinkTimes(std::uint32_t lengthMs, const std::string& text, std::uint32_t seed);

}  // namespace Tavora::Tool
