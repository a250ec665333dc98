// Lip sync from a recording: the phonemes of the speech with their times,
// found by the best means at hand. With a transcript, forced alignment,
// and where the transcript does not fit the audio, that stretch alone by
// the means used without one: phone recognition for English, and for
// other languages the signal alone. The
// recording is read in windows of tens of seconds, so an hour of audio
// needs no more memory than a minute.
#pragma once

#include <string>
#include <vector>

#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

enum class LipsyncMethod { Aligned, Recognized, FromSignal, NoSpeech };

struct LipsyncOptions {
    std::string text;             // the transcript, or "" for none
    std::string voice = "en-us";  // espeak-ng's voice for the transcript's language
    std::string acousticModel;    // folder of the English model; "" for Debian's
    bool recognize = true;        // false: no phone recognition, the signal even for English
    bool acousticAlignment = true;  // false: align by time warping alone
    // A transcript that fits less than this share of the speech is not
    // used at all; below it, only the stretches where it does not fit are
    // heard by recognition (or the signal).
    double minFitted = 0.5;
    // Where recognition hears a vowel: one heard as the unrounded member
    // of a confusable pair (AA/AO, IH/UW, EH/OW) shown rounded where the
    // sound says its lips are (lipsync/lip_rounding.h).
    bool chooseRounding = true;
    // Where recognition hears a consonant right after a pause: shown as a
    // lip closure where the sound says it is a bilabial stop
    // (lipsync/bilabial_onsets.h).
    bool chooseBilabialOnsets = true;
    bool progress = false;  // a progress bar on standard error (when it is a terminal) for long recordings
};

// How one stretch of the recording was lip-synced.
struct LipsyncSpan {
    double start = 0, end = 0;
    LipsyncMethod method = LipsyncMethod::NoSpeech;
};

struct LipsyncResult {
    PhonemeTrack phonemes;
    double seconds = 0;  // length of the recording
    LipsyncMethod method = LipsyncMethod::NoSpeech;
    double squeezed = -1;            // of the alignment, when one was made
    std::vector<LipsyncSpan> spans;  // in order, covering [0, seconds)
    std::vector<std::string> notes;  // what fell back to what, and why
};

// True for an English voice or language ("en", "en-us", "en-gb-x-rp" ...),
// which the acoustic model recognizes.
bool IsEnglish(const std::string& voice);

// Throws a ToolError naming the file or model at fault.
LipsyncResult Lipsync(const std::string& audioPath, const LipsyncOptions& options);

const char* MethodName(LipsyncMethod method);
// "aligned", "recognized", "signal", "none": the method's name in cue files.
const char* MethodKey(LipsyncMethod method);

// The cues JSON with the spans' methods besides: {"mouthCues": [...],
// "methods": [{"start": 0.000, "end": 1.200, "method": "aligned"}, ...]}.
std::string CuesJsonWithMethods(const std::string& cuesJson, const std::vector<LipsyncSpan>& spans);

}  // namespace Tavora::Tool
