/*
 * Finds the loudest frame of the range, then pushes each boundary between a sound and the pause
 * after it later, frame by frame, while the voice holds. A boundary is never moved earlier.
 */
#include "lipsync/voiced_ends.h"

#include <algorithm>
#include <cmath>

#include "lipsync/mfcc.h"

namespace Tavora::Tool {

void ExtendIntoVoicing(const std::function<const FrameVoice&(int)>& voiceAt, int from, int to, bool atEnd,
                       PhonemeTrack& out) {
    float loudest = -120;
    for (int f = from; f < to; ++f) loudest = std::max(loudest, voiceAt(f).decibels);
    for (std::size_t i = 1; i < out.size(); ++i) {
        TimedPhoneme& pause = out[i];
        TimedPhoneme& before = out[i - 1];
        // A pause that starts before from is left alone, as voiceAt has no frames there.
        if (pause.phoneme != "_" || before.phoneme == "_" || pause.start < from * kFrameSeconds) continue;
        int f = static_cast<int>(std::lround(pause.start / kFrameSeconds));
        const int last = std::min(to, static_cast<int>(std::lround(pause.end / kFrameSeconds)));
        while (f < last && IsVoicedSpeech(voiceAt(f)) && voiceAt(f).decibels > loudest - 30) ++f;
        // Rounding to frames can overshoot the pause's end, hence the cap; a pause voiced
        // throughout shrinks to zero length but stays in out.
        const double moved = std::min(pause.end, f * kFrameSeconds);
        if (moved > pause.start) before.end = pause.start = moved;
    }
    if (atEnd && !out.empty() && out.back().phoneme != "_") {
        int f = static_cast<int>(std::lround(out.back().end / kFrameSeconds));
        while (f < to && IsVoicedSpeech(voiceAt(f)) && voiceAt(f).decibels > loudest - 30) ++f;
        out.back().end = std::max(out.back().end, f * kFrameSeconds);
    }
}

}  // namespace Tavora::Tool
