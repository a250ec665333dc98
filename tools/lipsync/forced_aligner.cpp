#include "lipsync/forced_aligner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lipsync/audio_input.h"
#include "lipsync/band_limited.h"
#include "lipsync/cmu_phones.h"
#include "lipsync/dtw.h"
#include "lipsync/mfcc.h"
#include "lipsync/phone_aligner.h"
#include "lipsync/voiced_ends.h"
#include "speech/espeak_synth.h"

namespace Tavora::Tool {

namespace {

constexpr int kDim = kCepstra - 1;        // c1..c12: c0 depends on the recording's level
constexpr int kShortestPhone = 3;         // frames: the acoustic model's phones have three states

// Cepstra without c0, less their mean over the sequence (cepstral mean
// normalisation takes out the channel and much of the speaker), with
// their change over +-2 frames.
FeatureMatrix WarpFeatures(const std::vector<Cepstrum>& cepstra) {
    FeatureMatrix m;
    m.dim = 2 * kDim;
    const std::size_t n = cepstra.size();
    if (n == 0) return m;
    double mean[kDim] = {};
    for (const Cepstrum& c : cepstra)
        for (int k = 0; k < kDim; ++k) mean[k] += c[k + 1];
    for (double& v : mean) v /= static_cast<double>(n);
    m.values.reserve(n * m.dim);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t before = i >= 2 ? i - 2 : 0, after = std::min(n - 1, i + 2);
        for (int k = 0; k < kDim; ++k) m.values.push_back(static_cast<float>(cepstra[i][k + 1] - mean[k]));
        for (int k = 0; k < kDim; ++k) m.values.push_back(cepstra[after][k + 1] - cepstra[before][k + 1]);
    }
    return m;
}

bool EndsSentence(char c) { return c == '.' || c == '!' || c == '?' || c == ';' || c == ':'; }

// Where a piece ends near frame (the warping's estimate), among [lo, hi):
// in the pause nearby that is longest for its distance (sentences end in
// pauses, and the estimate may be off by a second across speakers), else
// at the quietest frame close by.
int PieceEnd(const RecordingFrames& frames, int frame, int lo, int hi) {
    constexpr int kRadius = 150, kMinPause = 8;
    const int from = std::max(lo, frame - kRadius), to = std::min(hi, frame + kRadius + 1);
    if (to - from < 2) return std::clamp(frame, lo, hi - 1);
    std::vector<float> levels;
    for (int f = from; f < to; ++f) levels.push_back(frames.VoiceAt(f).decibels);
    std::vector<float> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() * 9 / 10), sorted.end());
    const float quiet = sorted[sorted.size() * 9 / 10] - 30.0f;
    int best = -1;
    double bestScore = 0;
    for (int f = from; f < to;) {
        if (levels[static_cast<std::size_t>(f - from)] >= quiet) {
            ++f;
            continue;
        }
        int g = f;
        while (g < to && levels[static_cast<std::size_t>(g - from)] < quiet) ++g;
        const int centre = (f + g) / 2;
        const double score = (g - f) - std::abs(centre - frame) / 6.0;
        if (g - f >= kMinPause && (best < 0 || score > bestScore)) best = centre, bestScore = score;
        f = g;
    }
    if (best >= 0) return best;
    int quietest = std::clamp(frame, lo, hi - 1);
    for (int f = std::max(lo, frame - 25); f < std::min(hi, frame + 26); ++f)
        if (frames.CepstrumAt(f)[0] < frames.CepstrumAt(quietest)[0]) quietest = f;
    return quietest;
}

// The synthetic phonemes moved along the warping path (window starts at cursor).
void CarryOver(const PhonemeTrack& synthetic, const WarpPath& path, int cursor, int n, PhonemeTrack& out) {
    for (const TimedPhoneme& ph : synthetic) {
        TimedPhoneme moved = ph;
        const int i = std::clamp(static_cast<int>(std::lround(ph.start / kFrameSeconds)), 0, n - 1);
        moved.start = (cursor + path.first[i]) * kFrameSeconds;
        if (!out.empty()) out.back().end = moved.start;
        out.push_back(moved);
    }
}

// A piece's phonemes as the acoustic model's phones; pauses (phonemes
// without a phone) let a pause come before the next phone.
void ToPhones(const PhonemeTrack& synthetic, std::vector<PhoneToAlign>& phones,
              std::vector<const TimedPhoneme*>* sources) {
    bool pause = true;
    for (const TimedPhoneme& ph : synthetic) {
        const std::string cmu = EspeakToCmu(ph.phoneme);
        if (cmu.empty()) {
            pause = true;
            continue;
        }
        phones.push_back({cmu, pause || ph.wordStart});
        if (sources != nullptr) sources->push_back(&ph);
        pause = false;
    }
}

// The synthetic phonemes spread evenly over frames [from, to): where a
// piece could not be aligned, a placeholder that recognition replaces.
void CarryOverLinearly(const PhonemeTrack& synthetic, int from, int to, int n, PhonemeTrack& out) {
    const double scale = n > 0 ? static_cast<double>(to - from) / n : 1.0;
    for (const TimedPhoneme& ph : synthetic) {
        TimedPhoneme moved = ph;
        moved.start = from * kFrameSeconds + ph.start * scale;
        moved.end = std::min(to * kFrameSeconds, from * kFrameSeconds + ph.end * scale);
        if (!out.empty() && moved.start < out.back().end) moved.start = out.back().end;
        out.push_back(moved);
    }
}

struct PlacedPiece {
    bool found = false;  // the decoder found a way through the window
    int misplaced = 0;   // phones squeezed, stretched or not placed
    int cut = 0;         // frame where the next piece starts
};

// Adds [start, end) (frames) to the unfit stretches, joining it to the
// last one when they are close.
void AddUnfit(std::vector<TimeStretch>& unfit, int start, int end) {
    constexpr int kJoin = 30;
    if (end <= start) return;
    const double a = start * kFrameSeconds, b = end * kFrameSeconds;
    if (!unfit.empty() && a <= unfit.back().end + kJoin * kFrameSeconds) {
        unfit.back().end = std::max(unfit.back().end, b);
        return;
    }
    unfit.push_back({a, b});
}

// A word of a placed piece: its phones, how many of them were squeezed or
// stretched, its frames and its summed fit.
struct PlacedWord {
    std::size_t first = 0, end = 0;  // phones [first, end)
    int badPhones = 0, frames = 0;
    double fit = 0;  // summed over its frames
};

std::vector<PlacedWord> PlacedWords(const std::vector<std::pair<int, int>>& placed, const std::vector<double>& fit,
                                    const std::vector<const TimedPhoneme*>& sources, std::size_t own) {
    std::vector<PlacedWord> words;
    for (std::size_t k = 0; k < own; ++k) {
        if (words.empty() || sources[k]->wordStart) words.push_back({k, k, 0, 0, 0});
        PlacedWord& w = words.back();
        w.end = k + 1;
        const int length = placed[k].second - placed[k].first;
        const double expected = (sources[k]->end - sources[k]->start) / kFrameSeconds;
        if (length <= kShortestPhone || length > std::max(40.0, 4 * expected)) ++w.badPhones;
        w.frames += length;
        w.fit += fit[k] * length;
    }
    return words;
}

double MedianWordFit(const std::vector<PlacedWord>& words) {
    std::vector<double> fits;
    for (const PlacedWord& w : words) fits.push_back(w.fit / std::max(1, w.frames));
    std::nth_element(fits.begin(), fits.begin() + static_cast<std::ptrdiff_t>(fits.size() / 2), fits.end());
    return fits[fits.size() / 2];
}

// True when most frames of [from + start, from + end) are voiced speech.
bool MostlyVoiced(const RecordingFrames& frames, int from, int start, int end) {
    int voiced = 0;
    for (int f = start; f < end; ++f) voiced += IsVoicedSpeech(frames.VoiceAt(from + f)) ? 1 : 0;
    return 2 * voiced > end - start;
}

// The words where the transcript does not fit. By sound: fit is the
// acoustic model's log-likelihood per frame below the best it has for
// those frames. A piece whose typical word (the median) fits worse than
// kMinMedianFit does not fit at all; else a word does not fit where its
// phones, with those of the words on either side, fit worse than kMinFit
// and kBelowMedian under the piece's median (a synthetic voice fits the
// model less well throughout than a human one). On the development data
// the medians are -3.2 for the human prompts with their transcripts, -4
// to -5 for espeak-ng's voice, -6 for prompts with another's transcript.
// By length: half of its phones or more squeezed to the shortest
// duration or stretched far past their synthetic one, in a run of such
// words with three such phones or more (a short phone here and there is
// fast speech, not a missing word). And a pause the decoder put in that
// is mostly voiced is speech the transcript lacks.
void FindUnfit(const RecordingFrames& frames, const std::vector<std::pair<int, int>>& placed,
               const std::vector<double>& fit, const std::vector<const TimedPhoneme*>& sources, std::size_t own,
               int from, std::vector<TimeStretch>& unfit) {
    constexpr double kMinFit = -5.0, kBelowMedian = 2.0, kMinMedianFit = -5.5;
    constexpr int kMinBadPhones = 3, kLongPause = 25;
    const std::vector<PlacedWord> words = PlacedWords(placed, fit, sources, own);
    if (words.empty()) return;
    const double median = MedianWordFit(words);
    if (median < kMinMedianFit) {
        AddUnfit(unfit, from + placed.front().first, from + placed[own - 1].second);
        return;
    }
    const double minFit = std::min(kMinFit, median - kBelowMedian);
    int runStart = -1, runEnd = -1, runBad = 0;
    bool runHeard = false;
    const auto closeRun = [&] {
        if (runStart >= 0 && (runHeard || runBad >= kMinBadPhones)) AddUnfit(unfit, from + runStart, from + runEnd);
        runStart = -1, runBad = 0, runHeard = false;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const PlacedWord& w = words[i];
        double sum = 0;
        int count = 0;
        for (std::size_t j = i > 0 ? i - 1 : 0; j < std::min(words.size(), i + 2); ++j) sum += words[j].fit, count += words[j].frames;
        const bool heard = count > 0 && sum / count < minFit;
        const bool timed = w.badPhones > 0 && 2 * w.badPhones >= static_cast<int>(w.end - w.first);
        if (heard || timed) {
            if (runStart < 0) runStart = placed[w.first].first;
            runEnd = placed[w.end - 1].second;
            runBad += timed ? w.badPhones : 0;
            runHeard = runHeard || heard;
        } else {
            closeRun();
        }
        // A long pause between words that is mostly voiced.
        if (i + 1 < words.size()) {
            const int gapStart = placed[w.end - 1].second, gapEnd = placed[words[i + 1].first].first;
            if (gapEnd - gapStart >= kLongPause && MostlyVoiced(frames, from, gapStart, gapEnd)) {
                closeRun();
                AddUnfit(unfit, from + gapStart, from + gapEnd);
            }
        }
    }
    closeRun();
}

// Aligns a piece's phonemes in the recording's frames [from, to), followed
// by the first phones of the next piece when there is one (lookahead), so
// that the piece's end is where the model hears it whatever the window's
// end cuts off. Appends the piece's phonemes to out, and where they do not
// fit the audio, the stretch to unfit.
PlacedPiece AlignAcoustically(PhoneAligner& aligner, const RecordingFrames& frames, const PhonemeTrack& synthetic,
                              const std::vector<PhoneToAlign>& lookahead, int from, int to, PhonemeTrack& out,
                              std::vector<TimeStretch>& unfit) {
    PlacedPiece piece;
    piece.cut = to;
    std::vector<PhoneToAlign> phones;
    std::vector<const TimedPhoneme*> sources;
    ToPhones(synthetic, phones, &sources);
    if (phones.empty()) {
        piece.found = true;
        return piece;
    }
    const std::size_t own = phones.size();
    phones.insert(phones.end(), lookahead.begin(), lookahead.end());
    const std::vector<float> samples = frames.Samples(from, to);
    std::vector<double> fit;
    std::vector<std::pair<int, int>> placed = aligner.Align(phones, samples.data(), samples.size(), &fit);
    // The next piece's first phones may be what does not fit the window.
    if (placed.size() != phones.size() && !lookahead.empty()) {
        phones.resize(own);
        placed = aligner.Align(phones, samples.data(), samples.size(), &fit);
    }
    if (placed.size() != phones.size()) {
        piece.misplaced = static_cast<int>(own);
        return piece;
    }
    piece.found = true;
    // Telephone audio: the fricatives the missing band squeezed get their
    // frames back (where the transcript fits is judged by the decoder's own).
    const std::vector<std::pair<int, int>> decoded = placed;
    if (LacksUpperBand(samples.data(), samples.size()))
        WidenSqueezedFricatives(phones, placed, [&](int f) -> const FrameVoice& { return frames.VoiceAt(from + f); },
                                kShortestPhone);
    for (std::size_t k = 0; k < own; ++k) {
        const int length = placed[k].second - placed[k].first;
        const double expected = (sources[k]->end - sources[k]->start) / kFrameSeconds;
        if (length <= kShortestPhone || length > std::max(60.0, 5 * expected)) ++piece.misplaced;
        const double start = (from + placed[k].first) * kFrameSeconds, end = (from + placed[k].second) * kFrameSeconds;
        // A gap before the phone is a pause.
        const double previousEnd = out.empty() ? from * kFrameSeconds : out.back().end;
        if (start > previousEnd + 1e-9) {
            TimedPhoneme silence;
            silence.phoneme = "_";
            silence.start = previousEnd;
            silence.end = start;
            out.push_back(silence);
        }
        TimedPhoneme p = *sources[k];
        p.start = start;
        p.end = std::max(start, end);
        out.push_back(p);
    }
    ExtendIntoVoicing([&](int f) -> const FrameVoice& { return frames.VoiceAt(f); }, from, to, own == placed.size(), out);
    FindUnfit(frames, decoded, fit, sources, own, from, unfit);
    // The next piece starts in the middle of the pause between them.
    if (own < placed.size()) piece.cut = from + (placed[own - 1].second + placed[own].first) / 2;
    return piece;
}

// Aligns synthetic phonemes (n frames of synthetic speech) in frames
// [from, to) as AlignAcoustically does. Where the decoder finds no way
// through the window, the phonemes are split in two at the word start
// nearest their middle, each half aligned in its share of the window
// (the first with the second's first phones after it), down to halves of
// kMinPhones: a stretch the transcript does not fit costs only itself.
// What is still not placed is spread over its share and marked unfit.
PlacedPiece AlignOrSplit(PhoneAligner& aligner, const RecordingFrames& frames, const PhonemeTrack& synthetic, int n,
                         double pace, const std::vector<PhoneToAlign>& lookahead, int from, int to, PhonemeTrack& out,
                         std::vector<TimeStretch>& unfit) {
    constexpr std::size_t kMinPhones = 12, kLookaheadPhones = 12;
    const std::size_t outBefore = out.size(), unfitBefore = unfit.size();
    PlacedPiece placed = AlignAcoustically(aligner, frames, synthetic, lookahead, from, to, out, unfit);
    if (placed.found) return placed;
    out.resize(outBefore);
    unfit.resize(unfitBefore);
    std::vector<PhoneToAlign> phones;
    std::vector<const TimedPhoneme*> sources;
    ToPhones(synthetic, phones, &sources);
    // The word start nearest the middle, with kMinPhones on either side.
    const double half = static_cast<double>(phones.size()) / 2;
    std::size_t split = 0;
    for (std::size_t k = kMinPhones; k + kMinPhones <= phones.size(); ++k)
        if (sources[k]->wordStart && (split == 0 || std::abs(static_cast<double>(k) - half) <
                                                        std::abs(static_cast<double>(split) - half)))
            split = k;
    if (split == 0) {
        placed.cut = lookahead.empty() ? to : PieceEnd(frames, from + static_cast<int>(n * pace), from + 1, to) + 1;
        CarryOverLinearly(synthetic, from, placed.cut, n, out);
        AddUnfit(unfit, from, placed.cut);
        placed.misplaced = static_cast<int>(phones.size());
        return placed;
    }
    const std::size_t at = static_cast<std::size_t>(sources[split] - synthetic.data());
    PhonemeTrack first(synthetic.begin(), synthetic.begin() + static_cast<std::ptrdiff_t>(at));
    PhonemeTrack second(synthetic.begin() + static_cast<std::ptrdiff_t>(at), synthetic.end());
    const double shift = second.front().start;
    for (TimedPhoneme& ph : second) ph.start -= shift, ph.end -= shift;
    const int n1 = std::clamp(static_cast<int>(shift / kFrameSeconds), 1, n), n2 = std::max(1, n - n1);
    std::vector<PhoneToAlign> next;
    ToPhones(second, next, nullptr);
    if (next.size() > kLookaheadPhones) next.resize(kLookaheadPhones);
    // The first half's window: its share of this one, a quarter longer.
    const int firstEnd = std::min(to, from + static_cast<int>((to - from) * 1.25 * n1 / n) + 50);
    const PlacedPiece a = AlignOrSplit(aligner, frames, first, n1, pace, next, from, firstEnd, out, unfit);
    const int middle = std::clamp(a.cut, from + 1, to - 1);
    const PlacedPiece b = AlignOrSplit(aligner, frames, second, n2, pace, lookahead, middle, to, out, unfit);
    placed.found = true;
    placed.misplaced = a.misplaced + b.misplaced;
    placed.cut = b.cut;
    return placed;
}

// The pieces' synthetic speech: phonemes, length in frames, and for the
// warping its features.
struct SyntheticPiece {
    PhonemeTrack phonemes;
    int frames = 0;
    FeatureMatrix features;
};

SyntheticPiece SynthesizePiece(const std::string& text, const std::string& voice, bool features) {
    SyntheticPiece piece;
    Speech speech = Synthesize(text, voice, kDefaultRate);
    if (speech.samples.empty()) return piece;
    StartAtClosures(speech);
    piece.frames = static_cast<int>(speech.Seconds() / kFrameSeconds);
    if (features) {
        std::vector<float> synthetic(speech.samples.size());
        for (std::size_t i = 0; i < synthetic.size(); ++i) synthetic[i] = speech.samples[i] / 32768.0f;
        piece.features = WarpFeatures(ComputeMfcc(ToSpeechRate(synthetic, speech.sampleRate)));
        piece.frames = piece.features.Frames();
    }
    piece.phonemes = std::move(speech.phonemes);
    return piece;
}

// Time warping alone: each piece's end found by the open-end path (and
// the pause nearest it), its phonemes carried over along the path.
void AlignByWarping(RecordingFrames& frames, const std::vector<std::string>& pieces, const std::string& voice,
                    Alignment& result) {
    int cursor = 0;     // first recording frame not yet aligned
    double pace = 1.0;  // recording frames per synthetic frame
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const SyntheticPiece piece = SynthesizePiece(pieces[p], voice, true);
        const FeatureMatrix& a = piece.features;
        const int n = a.Frames();
        if (n == 0 || piece.phonemes.empty()) continue;
        // The recording's window: room for speech up to twice as slow as
        // the synthetic one at the pace found so far; the last piece takes
        // the rest. The piece ends no sooner than at half that pace.
        const bool last = p + 1 == pieces.size();
        const int expected = static_cast<int>(n * pace);
        const int window = 2 * expected + 200;
        frames.ReadUntil(cursor + window + 1);
        int end = std::min(frames.Known(), cursor + window);
        if (last) {
            frames.ReadUntil(cursor + 4 * n + 600);
            if (frames.Ended() && frames.Known() - cursor <= 4 * n + 600) end = frames.Known();
        }
        if (end - cursor < 2) break;
        std::vector<Cepstrum> windowCepstra;
        windowCepstra.reserve(static_cast<std::size_t>(end - cursor));
        for (int f = cursor; f < end; ++f) windowCepstra.push_back(frames.CepstrumAt(f));
        const FeatureMatrix b = WarpFeatures(windowCepstra);
        const bool closed = last && end == frames.Known() && frames.Ended();
        const int band = std::max(100, std::max(n, b.Frames()) * 2 / 5);
        const WarpPath path = Warp(a, b, !closed, band, expected / 2);
        if (!path.found) break;
        const int pieceEnd = closed ? end : PieceEnd(frames, cursor + path.endB, cursor + 1, end) + 1;
        CarryOver(piece.phonemes, path, cursor, n, result.phonemes);
        pace = std::clamp(0.5 * pace + 0.5 * (pieceEnd - cursor) / static_cast<double>(n), 0.5, 2.0);
        cursor = pieceEnd;
        if (!result.phonemes.empty()) result.phonemes.back().end = cursor * kFrameSeconds;
        frames.DropBefore(cursor);
    }
}

// The acoustic model: each piece aligned in a window a third longer than
// the pace so far predicts, with the next piece's first phones after it.
void AlignWithModel(RecordingFrames& frames, const std::vector<std::string>& pieces, const std::string& voice,
                    PhoneAligner& aligner, Alignment& result) {
    constexpr std::size_t kLookaheadPhones = 12;
    int cursor = 0;
    double pace = 1.15;
    int phones = 0, misplaced = 0;
    SyntheticPiece next = pieces.empty() ? SyntheticPiece{} : SynthesizePiece(pieces[0], voice, false);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        SyntheticPiece piece = std::move(next);
        next = p + 1 < pieces.size() ? SynthesizePiece(pieces[p + 1], voice, false) : SyntheticPiece{};
        if (piece.frames == 0 || piece.phonemes.empty()) continue;
        std::vector<PhoneToAlign> lookahead;
        ToPhones(next.phonemes, lookahead, nullptr);
        if (lookahead.size() > kLookaheadPhones) lookahead.resize(kLookaheadPhones);
        int end = cursor + static_cast<int>(piece.frames * pace * 4 / 3) + 300;
        frames.ReadUntil(end + 1);
        // The last piece, or one the recording ends within, takes the rest
        // of the recording, and with it the rest of the transcript.
        if (lookahead.empty() || (frames.Ended() && frames.Known() <= end)) {
            lookahead.clear();
            for (; p + 1 < pieces.size(); ++p) {
                const double shift = piece.frames * kFrameSeconds;
                for (TimedPhoneme ph : next.phonemes) {
                    ph.start += shift, ph.end += shift;
                    piece.phonemes.push_back(ph);
                }
                piece.frames += next.frames;
                next = p + 2 < pieces.size() ? SynthesizePiece(pieces[p + 2], voice, false) : SyntheticPiece{};
            }
            while (!frames.Ended() && frames.Known() - cursor < 8 * piece.frames + 3000)
                frames.ReadUntil(frames.Known() + 1000);
        }
        const int n = piece.frames;
        end = lookahead.empty() ? frames.Known() : std::min(end, frames.Known());
        if (end - cursor < 2) break;
        const PlacedPiece placed =
            AlignOrSplit(aligner, frames, piece.phonemes, n, pace, lookahead, cursor, end, result.phonemes, result.unfit);
        std::vector<PhoneToAlign> own;
        ToPhones(piece.phonemes, own, nullptr);
        phones += static_cast<int>(own.size());
        misplaced += placed.misplaced;
        if (placed.cut > cursor && placed.misplaced < static_cast<int>(own.size())) pace = std::clamp(0.5 * pace + 0.5 * (placed.cut - cursor) / static_cast<double>(n), 0.5, 2.0);
        cursor = std::max(cursor + 1, placed.cut);
        frames.DropBefore(cursor);
    }
    result.squeezed = phones > 0 ? static_cast<double>(misplaced) / phones : 1.0;
}

}  // namespace

std::vector<std::string> SplitTranscript(const std::string& text, std::size_t maxChars) {
    // Sentences, then cut the long ones at commas and between words.
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] == '\n' || text[i] == '\r' || text[i] == '\t' ? ' ' : text[i];
        current += c;
        const bool boundary = i + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[i + 1]));
        const bool cut = boundary && ((EndsSentence(c)) || (current.size() >= maxChars / 2 && c == ',') ||
                                      current.size() >= maxChars);
        if (cut) {
            parts.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) parts.push_back(current);
    std::vector<std::string> pieces;
    for (const std::string& part : parts) {
        if (part.find_first_not_of(' ') == std::string::npos) continue;
        if (!pieces.empty() && pieces.back().size() + part.size() <= maxChars)
            pieces.back() += part;
        else
            pieces.push_back(part);
    }
    return pieces;
}

Alignment AlignTranscript(RecordingFrames& frames, const std::string& text, const std::string& voice,
                          PhoneAligner* aligner) {
    Alignment result;
    if (aligner == nullptr)
        AlignByWarping(frames, SplitTranscript(text, kWarpPieceChars), voice, result);
    else
        AlignWithModel(frames, SplitTranscript(text, kModelPieceChars), voice, *aligner, result);
    for (TimedPhoneme& ph : result.phonemes) ph.end = std::max(ph.end, ph.start);
    return result;
}

}  // namespace Tavora::Tool

