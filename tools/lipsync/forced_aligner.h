// Forced alignment of a transcript to a recording. espeak-ng speaks the
// transcript, which gives its phonemes and a synthetic recording whose
// phoneme times are known. Piece by piece (a few sentences at a time):
//  1. dynamic time warping of the two cepstra finds where the piece ends
//     in the recording (the window searched starts where the last piece
//     ended, so memory stays bounded by the pieces);
//  2. PocketSphinx aligns the piece's phonemes (as the acoustic model's
//     phones) within that stretch of the recording.
// Without the acoustic model, step 2 is left out and the warping's path
// carries the synthetic times over (much less exact: see the README).
#pragma once

#include <string>
#include <vector>

#include "lipsync/recording_frames.h"
#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

class PhoneAligner;

// A stretch of the recording in seconds, [start, end).
struct TimeStretch {
    double start = 0, end = 0;
};

struct Alignment {
    PhonemeTrack phonemes;  // times in the recording
    // Share of the phones that the acoustic alignment squeezed to the
    // shortest duration it allows or could not place at all: the sign of
    // a transcript that does not fit the audio (0 to 1; -1 when only the
    // warping ran).
    double squeezed = -1;
    // Where the transcript does not fit the audio (words missing from the
    // speech or from the transcript, noise, a piece that found no way
    // through its window), in order: the phonemes there are the
    // transcript's best guess, to be heard again by other means.
    std::vector<TimeStretch> unfit;
};

// Characters of transcript per piece: about 45 s of speech for the
// acoustic alignment, 12 s for time warping alone (its memory grows with
// the square of a piece's length).
constexpr std::size_t kModelPieceChars = 800;
constexpr std::size_t kWarpPieceChars = 220;

// The transcript's pieces: sentences joined up to about maxChars, longer
// ones cut at commas or between words.
std::vector<std::string> SplitTranscript(const std::string& text, std::size_t maxChars);

// Aligns text spoken with espeak-ng's voice to the recording read through
// frames (from its start). aligner null: warping only. Throws a ToolError
// for a voice espeak-ng lacks.
Alignment AlignTranscript(RecordingFrames& frames, const std::string& text, const std::string& voice,
                          PhoneAligner* aligner);

}  // namespace Tavora::Tool
