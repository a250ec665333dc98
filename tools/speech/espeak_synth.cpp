#include "speech/espeak_synth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "common/progress.h"
#include "common/tool_error.h"
#include "visemes/viseme_map.h"

namespace Tavora::Tool {

namespace {

// The library keeps global state: one synthesis at a time.
std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

int g_sampleRate = 0;

// Initialises the library once (synchronous output, phoneme events);
// returns the sample rate.
int Initialise() {
    static std::once_flag once;
    // A failed start counts as done too, because the lambda returns normally: later calls do not
    // retry but throw again on the same g_sampleRate. DONT_EXIT makes the library report a failure
    // here instead of ending the process.
    std::call_once(once, [] {
        g_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                         espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    });
    if (g_sampleRate <= 0) throw ToolError("espeak-ng: cannot load its data (package espeak-ng-data)");
    return g_sampleRate;
}

// The energy of a sound that passes by and is not kept: sums of squared
// samples from the start up to the places asked for (the phonemes' starts,
// known as the sound is made), and over the last seconds for places asked
// for late. Sums are integers, so a difference of two is the exact energy
// of the samples between them, as summing them would give.
class SoundEnergy {
public:
    explicit SoundEnergy(int sampleRate) : recent_(static_cast<std::size_t>(std::max(1, sampleRate)) * 10) {}

    // The sum up to index (exclusive) will be asked for.
    void Mark(std::size_t index) {
        if (index <= count_) {
            known_.emplace(index, Recent(index));
        } else {
            pending_.push_back(index);
        }
    }

    void Add(const std::int16_t* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!pending_.empty()) Reach();
            const auto v = static_cast<std::int64_t>(samples[i]);
            const auto square = static_cast<std::uint32_t>(v * v);
            recent_[count_ % recent_.size()] = square;
            total_ += square;
            ++count_;
        }
        if (!pending_.empty()) Reach();
    }

    // The energy of samples [from, to), from <= to, once all have passed.
    double Between(std::size_t from, std::size_t to) const {
        return static_cast<double>(Sum(to) - Sum(from));
    }

private:
    // Records the sums of the pending places the sound has reached.
    void Reach() {
        for (std::size_t k = 0; k < pending_.size();) {
            if (pending_[k] > count_) {
                ++k;
                continue;
            }
            known_.emplace(pending_[k], total_);
            pending_[k] = pending_.back();
            pending_.pop_back();
        }
    }

    // The sum up to index from the last samples (or as near as they reach).
    std::uint64_t Recent(std::size_t index) const {
        const std::size_t from = std::max(index, count_ > recent_.size() ? count_ - recent_.size() : 0);
        std::uint64_t sum = total_;
        for (std::size_t k = from; k < count_; ++k) sum -= recent_[k % recent_.size()];
        return sum;
    }

    std::uint64_t Sum(std::size_t index) const {
        if (index >= count_) return total_;
        const auto known = known_.find(index);
        return known != known_.end() ? known->second : Recent(index);
    }

    std::vector<std::uint32_t> recent_;  // squares of the last samples, a ring
    std::unordered_map<std::size_t, std::uint64_t> known_;
    std::vector<std::size_t> pending_;
    std::uint64_t total_ = 0;
    std::size_t count_ = 0;
};

// Stress from the phonemes' durations and each vowel's energy:
// energy(from, to) is the sum of squared samples [from, to) of sampleCount.
void EstimateStressWith(PhonemeTrack& phonemes, std::size_t sampleCount, int sampleRate,
                        const std::function<double(std::size_t, std::size_t)>& energy);

// The runs of exact zeros of at least kMinClosure in a sound that comes
// a block at a time.
class SilenceFinder {
public:
    explicit SilenceFinder(int sampleRate) : minimum_(kMinClosure * sampleRate) {}

    void Add(const std::int16_t* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++at_) {
            if (samples[i] != 0) {
                if (inRun_) Close();
            } else if (!inRun_) {
                runStart_ = at_;
                inRun_ = true;
            }
        }
    }

    std::vector<SampleRun> Finish() {
        if (inRun_) Close();
        return std::move(runs_);
    }

private:
    void Close() {
        if (static_cast<double>(at_ - runStart_) >= minimum_) runs_.push_back({runStart_, at_});
        inRun_ = false;
    }

    double minimum_;
    std::vector<SampleRun> runs_;
    std::size_t at_ = 0, runStart_ = 0;
    bool inRun_ = false;
};

// What the callback fills; set while the library lock is held.
struct Collector {
    Speech* speech = nullptr;
    SilenceFinder* silences = nullptr;
    bool wordPending = false;
    const SampleSink* sink = nullptr;  // null: the samples are kept in speech
    SoundEnergy* energy = nullptr;     // with a sink
    const SynthesisProgress* progress = nullptr;
    Progress* bar = nullptr;  // over the text's bytes, for a progress sink (Synthesize)
    std::size_t characters = 0, spoken = 0;
    // What the sink or a progress threw: no exception may cross the
    // library, it stops the synthesis instead and is thrown on after.
    std::exception_ptr error;
};
Collector* g_collector = nullptr;

int OnSynth(short* wav, int count, espeak_EVENT* events) {
    Collector* c = g_collector;
    if (c == nullptr || c->error) return 1;
    try {
        for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
            if (e->text_position > 0)
                c->spoken = std::max(c->spoken, std::min(c->characters, static_cast<std::size_t>(e->text_position)));
            if (e->type == espeakEVENT_WORD) c->wordPending = true;
            if (c->bar != nullptr && e->text_position > 0) c->bar->Step(e->text_position);
            if (e->type != espeakEVENT_PHONEME) continue;
            TimedPhoneme p;
            p.phoneme.assign(e->id.string, strnlen(e->id.string, sizeof e->id.string));
            if (p.phoneme.empty()) continue;
            p.start = e->audio_position / 1000.0;
            p.wordStart = c->wordPending && p.phoneme[0] != '_';
            if (p.wordStart) c->wordPending = false;
            // Where EstimateStress starts the phoneme's sound.
            if (c->energy != nullptr)
                c->energy->Mark(static_cast<std::size_t>(std::max(0.0, p.start * c->speech->sampleRate)));
            c->speech->phonemes.push_back(p);
        }
        if (wav != nullptr && count > 0) {
            const auto n = static_cast<std::size_t>(count);
            c->silences->Add(wav, n);
            if (c->sink == nullptr) {
                c->speech->samples.insert(c->speech->samples.end(), wav, wav + count);
            } else {
                c->energy->Add(wav, n);
                (*c->sink)(wav, n);
            }
            c->speech->sampleCount += n;
        }
        if (c->progress != nullptr && *c->progress) (*c->progress)(c->spoken, c->characters);
    } catch (...) {
        c->error = std::current_exception();
        return 1;
    }
    return 0;
}

// Characters of UTF-8 text: the bytes that do not continue one.
std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Slashes and dots are refused, so a name cannot lead into another folder; '+' admits voice
// variants such as en+f3.
bool IsVoiceName(const std::string& voice) {
    if (voice.empty() || voice.size() > 40) return false;
    return std::all_of(voice.begin(), voice.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '+';
    });
}

}  // namespace

namespace {

void CheckRequest(const std::string& text, const std::string& voice, int rate) {
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }))
        throw ToolError("the text is empty");
    if (rate < kMinRate || rate > kMaxRate)
        throw ToolError("--rate " + std::to_string(rate) + ": outside espeak-ng's range " + std::to_string(kMinRate) +
                        " to " + std::to_string(kMaxRate) + " words per minute");
    // Names only: a voice name is looked up as a file of the library's data.
    if (!IsVoiceName(voice)) throw ToolError("--voice " + voice + ": not a voice name (see tavora say --list-voices)");
}

// Speaks text into collector (its speech's rate set, the library lock
// held); ends each phoneme where the next starts, the last with the audio.
void Speak(const std::string& text, const std::string& voice, int rate, Collector& collector) {
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK)
        throw ToolError("--voice " + voice + ": espeak-ng has no such voice (see tavora say --list-voices)");
    espeak_SetParameter(espeakRATE, rate, 0);
    espeak_SetSynthCallback(OnSynth);
    collector.characters = Characters(text);
    SilenceFinder silences(collector.speech->sampleRate);
    collector.silences = &silences;
    g_collector = &collector;
    const espeak_ERROR result =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    const espeak_ERROR finished = espeak_Synchronize();
    g_collector = nullptr;
    if (collector.error) std::rethrow_exception(collector.error);
    if (result != EE_OK || finished != EE_OK) throw ToolError("espeak-ng failed to speak the text");
    if (collector.progress != nullptr && *collector.progress) (*collector.progress)(collector.characters, collector.characters);
    collector.speech->silences = silences.Finish();

    PhonemeTrack& p = collector.speech->phonemes;
    const double end = collector.speech->Seconds();
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i].start = std::min(p[i].start, end);
        p[i].end = i + 1 < p.size() ? std::max(p[i].start, std::min(p[i + 1].start, end)) : end;
    }
}

}  // namespace

Speech Synthesize(const std::string& text, const std::string& voice, int rate) {
    CheckRequest(text, voice, rate);
    std::optional<Progress> progress;
    if (HasProgressSink()) progress.emplace("speaking", static_cast<int>(std::min<std::size_t>(text.size(), 1 << 30)), false);
    std::lock_guard<std::mutex> hold(LibraryLock());
    Speech speech;
    speech.sampleRate = Initialise();
    Collector collector;
    collector.speech = &speech;
    collector.bar = progress ? &*progress : nullptr;
    Speak(text, voice, rate, collector);
    EstimateStress(speech.phonemes, speech.samples, speech.sampleRate);
    if (progress) progress->Finish();
    return speech;
}

Speech SynthesizeInto(const std::string& text, const std::string& voice, int rate, const SampleSink& sink,
                      const SynthesisProgress& progress) {
    CheckRequest(text, voice, rate);
    std::lock_guard<std::mutex> hold(LibraryLock());
    Speech speech;
    speech.sampleRate = Initialise();
    SoundEnergy energy(speech.sampleRate);
    Collector collector;
    collector.speech = &speech;
    collector.sink = &sink;
    collector.energy = &energy;
    collector.progress = &progress;
    Speak(text, voice, rate, collector);
    EstimateStressWith(speech.phonemes, speech.sampleCount, speech.sampleRate,
                       [&](std::size_t from, std::size_t to) { return energy.Between(from, to); });
    return speech;
}

int SynthesisRate() {
    std::lock_guard<std::mutex> hold(LibraryLock());
    return Initialise();
}

std::vector<SampleRun> FindSilences(const std::vector<std::int16_t>& samples, int sampleRate) {
    SilenceFinder finder(sampleRate);
    finder.Add(samples.data(), samples.size());
    return finder.Finish();
}

int StartAtClosures(Speech& speech) {
    const bool kept = !speech.samples.empty();
    const std::vector<SampleRun> found = kept ? FindSilences(speech.samples, speech.sampleRate) : std::vector<SampleRun>{};
    const std::vector<SampleRun>& silences = kept ? found : speech.silences;
    PhonemeTrack& p = speech.phonemes;
    const double rate = speech.sampleRate;
    int moved = 0;
    // From the end, so that each phoneme before is still where it began.
    for (std::size_t i = p.size(); i-- > 1;) {
        TimedPhoneme& before = p[i - 1];
        if (before.phoneme.empty() || before.phoneme[0] == '_' || p[i].phoneme[0] == '_') continue;
        const std::size_t at = std::min(speech.SampleCount(), static_cast<std::size_t>(std::lround(p[i].start * rate)));
        // The silence that holds the sample before the phoneme, if any.
        const auto after = std::upper_bound(silences.begin(), silences.end(), at,
                                            [](std::size_t index, const SampleRun& run) { return index <= run.start; });
        if (after == silences.begin() || std::prev(after)->end < at) continue;
        const std::size_t floor = static_cast<std::size_t>(std::lround(before.start * rate));
        const std::size_t silence = std::min(at, std::max(floor, std::prev(after)->start));
        if (static_cast<double>(at - silence) < kMinClosure * rate) continue;
        p[i].start = before.end = std::max(before.start, static_cast<double>(silence) / rate);
        ++moved;
    }
    return moved;
}

std::vector<VoiceInfo> ListVoices() {
    std::lock_guard<std::mutex> hold(LibraryLock());
    Initialise();
    std::vector<VoiceInfo> voices;
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v != nullptr && *v != nullptr; ++v) {
        VoiceInfo info;
        info.name = (*v)->name ? (*v)->name : "";
        info.identifier = (*v)->identifier ? (*v)->identifier : "";
        // The languages field: a priority byte, then the name.
        if ((*v)->languages != nullptr && (*v)->languages[0] != 0) info.language = (*v)->languages + 1;
        voices.push_back(info);
    }
    // The sort is not stable: voices of one language come in no fixed order.
    std::sort(voices.begin(), voices.end(),
              [](const VoiceInfo& a, const VoiceInfo& b) { return a.language < b.language; });
    return voices;
}

void EstimateStress(PhonemeTrack& phonemes, const std::vector<std::int16_t>& samples, int sampleRate) {
    EstimateStressWith(phonemes, samples.size(), sampleRate, [&](std::size_t from, std::size_t to) {
        double energy = 0;
        for (std::size_t s = from; s < to; ++s) energy += static_cast<double>(samples[s]) * samples[s];
        return energy;
    });
}

namespace {

void EstimateStressWith(PhonemeTrack& phonemes, std::size_t sampleCount, int sampleRate,
                        const std::function<double(std::size_t, std::size_t)>& energyOf) {
    struct Vowel {
        std::size_t index, word;
        double duration, loudness;
    };
    std::vector<Vowel> vowels;
    std::size_t word = 0;
    for (std::size_t i = 0; i < phonemes.size(); ++i) {
        TimedPhoneme& p = phonemes[i];
        p.stress = 0;
        if (p.wordStart) ++word;
        if (!IsVowelPhoneme(p.phoneme) || p.end <= p.start) continue;
        const auto from = static_cast<std::size_t>(std::max(0.0, p.start * sampleRate));
        const auto to = std::min(sampleCount, static_cast<std::size_t>(std::max(0.0, p.end * sampleRate)));
        const double energy = to > from ? energyOf(from, to) : 0.0;
        vowels.push_back({i, word, p.end - p.start, to > from ? std::sqrt(energy / static_cast<double>(to - from)) : 0.0});
    }
    if (vowels.empty()) return;
    auto median = [&](double Vowel::*field) {
        std::vector<double> v;
        for (const Vowel& x : vowels) v.push_back(x.*field);
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return std::max(v[v.size() / 2], 1e-9);
    };
    const double duration = median(&Vowel::duration), loudness = median(&Vowel::loudness);
    auto prominence = [&](const Vowel& v) { return (v.duration / duration) * std::sqrt(v.loudness / loudness); };
    for (std::size_t a = 0; a < vowels.size();) {
        std::size_t b = a;
        std::size_t best = a;
        while (b < vowels.size() && vowels[b].word == vowels[a].word) {
            if (prominence(vowels[b]) > prominence(vowels[best])) best = b;
            ++b;
        }
        for (std::size_t k = a; k < b; ++k) {
            const double p = prominence(vowels[k]);
            if (k == best && p >= 1.0)
                phonemes[vowels[k].index].stress = 2;
            else if (p >= 1.25)
                phonemes[vowels[k].index].stress = 1;
        }
        a = b;
    }
}

}  // namespace

}  // namespace Tavora::Tool
