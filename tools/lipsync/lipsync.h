// Lip sync from a recording: the phonemes of the speech with their times,
// found by the best means at hand. With a transcript, forced alignment;
// without one (or when the transcript does not fit the audio), phone
// recognition for English, and for other languages the signal alone. The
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
    // Alignments that squeeze more of the phones than this
    // (Alignment::squeezed) are not trusted.
    double maxSqueezed = 0.20;
};

struct LipsyncResult {
    PhonemeTrack phonemes;
    double seconds = 0;  // length of the recording
    LipsyncMethod method = LipsyncMethod::NoSpeech;
    double squeezed = -1;            // of the alignment, when one was made
    std::vector<std::string> notes;  // what fell back to what, and why
};

// True for an English voice or language ("en", "en-us", "en-gb-x-rp" ...),
// which the acoustic model recognizes.
bool IsEnglish(const std::string& voice);

// Throws a ToolError naming the file or model at fault.
LipsyncResult Lipsync(const std::string& audioPath, const LipsyncOptions& options);

const char* MethodName(LipsyncMethod method);

}  // namespace Tavora::Tool
