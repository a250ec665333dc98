#include "lipsync/forced_aligner.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "lipsync/audio_input.h"
#include "lipsync/cmu_phones.h"
#include "lipsync/dtw.h"
#include "lipsync/mfcc.h"
#include "lipsync/phone_aligner.h"
#include "speech/espeak_synth.h"

namespace Tavora::Tool {

namespace {

constexpr std::size_t kPieceChars = 220;  // about 12 s of speech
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

// The quietest frame (lowest c0) within radius of frame, among [lo, hi).
int QuietestNear(const RecordingFrames& frames, int frame, int radius, int lo, int hi) {
    int best = std::clamp(frame, lo, hi - 1);
    for (int f = std::max(lo, frame - radius); f < std::min(hi, frame + radius + 1); ++f)
        if (frames.CepstrumAt(f)[0] < frames.CepstrumAt(best)[0]) best = f;
    return best;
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

// The phonemes placed by the acoustic alignment of [from, to); returns
// the number of phones squeezed or not placed, or -1 when the alignment
// failed.
int AlignAcoustically(PhoneAligner& aligner, const RecordingFrames& frames, const PhonemeTrack& synthetic, int from,
                      int to, PhonemeTrack& out) {
    std::vector<PhoneToAlign> phones;
    std::vector<const TimedPhoneme*> sources;
    bool pause = true;
    for (const TimedPhoneme& ph : synthetic) {
        const std::string cmu = EspeakToCmu(ph.phoneme);
        if (cmu.empty()) {
            pause = true;
            continue;
        }
        phones.push_back({cmu, pause || ph.wordStart});
        sources.push_back(&ph);
        pause = false;
    }
    if (phones.empty()) return 0;
    const std::vector<float> samples = frames.Samples(from, to);
    const std::vector<std::pair<int, int>> placed = aligner.Align(phones, samples.data(), samples.size());
    if (placed.size() != phones.size()) return -1;
    int squeezed = 0;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const double start = (from + placed[k].first) * kFrameSeconds, end = (from + placed[k].second) * kFrameSeconds;
        if (placed[k].second - placed[k].first <= kShortestPhone) ++squeezed;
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
    return squeezed;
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
    const std::vector<std::string> pieces = SplitTranscript(text, kPieceChars);
    int cursor = 0;  // first recording frame not yet aligned
    int phones = 0, squeezed = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const Speech speech = Synthesize(pieces[p], voice, kDefaultRate);
        if (speech.samples.empty() || speech.phonemes.empty()) continue;
        std::vector<float> synthetic(speech.samples.size());
        for (std::size_t i = 0; i < synthetic.size(); ++i) synthetic[i] = speech.samples[i] / 32768.0f;
        const FeatureMatrix a = WarpFeatures(ComputeMfcc(ToSpeechRate(synthetic, speech.sampleRate)));
        const int n = a.Frames();
        if (n == 0) continue;
        // The recording's window: room for speech up to 2.5 times slower
        // than the synthetic one; the last piece takes the rest.
        const bool last = p + 1 == pieces.size();
        const int window = n * 5 / 2 + 300;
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
        const WarpPath path = Warp(a, b, !closed, band);
        if (!path.found) break;
        // Where the piece ends: the quietest moment near the path's end.
        const int pieceEnd = closed ? end : QuietestNear(frames, cursor + path.endB, 25, cursor + 1, end) + 1;
        phones += static_cast<int>(speech.phonemes.size());
        if (aligner == nullptr) {
            CarryOver(speech.phonemes, path, cursor, n, result.phonemes);
        } else {
            const int s = AlignAcoustically(*aligner, frames, speech.phonemes, cursor, pieceEnd, result.phonemes);
            squeezed += s < 0 ? static_cast<int>(speech.phonemes.size()) : s;
        }
        cursor = pieceEnd;
        if (!result.phonemes.empty()) result.phonemes.back().end = std::max(result.phonemes.back().end, result.phonemes.back().start);
        frames.DropBefore(cursor);
    }
    for (TimedPhoneme& ph : result.phonemes) ph.end = std::max(ph.end, ph.start);
    if (aligner != nullptr) result.squeezed = phones > 0 ? static_cast<double>(squeezed) / phones : 1.0;
    return result;
}

}  // namespace Tavora::Tool
