// Lip closures at the starts of speech. Without a transcript, phone
// recognition often hears a p, b or m that follows a pause as th, f, k or
// another consonant: the closure is silent, so the decoder has only the
// release to go on, and a bilabial release is weak. Its burst is flat and
// low in frequency and the second formant rises out of it; alveolar and
// velar bursts are compact and high, and f or th are noise that starts
// without a closure. A logistic model on the sound at each onset (the
// first frames' cepstrum against the window's voiced mean, how it moves in
// the frames after, the zero crossings, the voicing and how abruptly the
// level rises out of the pause) gives the chance that the lips were
// closed there; where it is high, the onset becomes a bilabial stop whose
// lips close before the release. The coefficients are fitted on the
// development sentences of the lip-sync evaluation (festival's voices and
// espeak-ng's) and on the development part of the telephone prompts
// (script/fit-bilabial-onsets).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lipsync/lip_rounding.h"
#include "lipsync/mfcc.h"
#include "lipsync/voicing.h"
#include "visemes/timed_phoneme.h"

namespace Tavora::Tool {

// The same logistic model as the rounding choice, on the twelve features
// of an onset (the two after them stay zero: a feature whose scale is
// zero, or whose weight is, counts for nothing).
using OnsetFeatures = RoundingFeatures;
using OnsetModel = VowelRoundingModel;

// The model fitted on the development data.
const OnsetModel& BuiltinOnsetModel();

// Whether window[i] is a sound right after a pause (or the window's start).
bool IsOnset(const PhonemeTrack& window, std::size_t i);

// Whether a recognised phoneme at an onset may be a misheard bilabial
// (espeak-ng names): the consonants recognition puts there in its place.
bool MayBeBilabial(const std::string& phoneme);

// The features of the onset at frame `onset` (times in frames of the
// cepstra, mean the window's voiced mean). False when the onset is too
// near the end for them.
bool OnsetFeaturesAt(const std::vector<Cepstrum>& cepstra, const std::vector<FrameVoice>& voices, const Cepstrum& mean,
                     int onset, OnsetFeatures& features);

// The chance of a closure above which an onset is shown closed: chosen
// on the development data.
constexpr double kClosedAbove = 0.5;

// Each onset of window (times in seconds from the cepstra's first frame)
// whose phoneme may be a misheard bilabial, where the model's chance of a
// closure is above `above`: a consonant turned into p (b when the burst
// is voiced, m when heard as n), a vowel given a stop before it (its
// first 30 ms, heard as the release). The stop starts before its release
// as a stop after a pause does (StartStopBeforeRelease). Returns how many.
int ChooseBilabialOnsets(PhonemeTrack& window, const std::vector<Cepstrum>& cepstra,
                         const std::vector<FrameVoice>& voices, const OnsetModel& model, double above = kClosedAbove);

}  // namespace Tavora::Tool
