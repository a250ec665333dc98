#include "speech/espeak_synth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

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
    std::call_once(once, [] {
        g_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                         espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    });
    if (g_sampleRate <= 0) throw ToolError("espeak-ng: cannot load its data (package espeak-ng-data)");
    return g_sampleRate;
}

// What the callback fills; set while the library lock is held.
struct Collector {
    Speech* speech = nullptr;
    bool wordPending = false;
    Progress* progress = nullptr;  // over the text's characters
    std::exception_ptr stopped;    // the progress sink's, which stops the synthesis
};
Collector* g_collector = nullptr;

int OnSynth(short* wav, int count, espeak_EVENT* events) {
    Collector* c = g_collector;
    if (c == nullptr) return 1;
    for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD) c->wordPending = true;
        // No exception may cross the library: the sink's stops it instead.
        if (c->progress != nullptr && e->text_position > 0) try {
                c->progress->Step(e->text_position);
            } catch (...) {
                c->stopped = std::current_exception();
                return 1;
            }
        if (e->type != espeakEVENT_PHONEME) continue;
        TimedPhoneme p;
        p.phoneme.assign(e->id.string, strnlen(e->id.string, sizeof e->id.string));
        if (p.phoneme.empty()) continue;
        p.start = e->audio_position / 1000.0;
        p.wordStart = c->wordPending && p.phoneme[0] != '_';
        if (p.wordStart) c->wordPending = false;
        c->speech->phonemes.push_back(p);
    }
    if (wav != nullptr && count > 0) c->speech->samples.insert(c->speech->samples.end(), wav, wav + count);
    return 0;
}

bool IsVoiceName(const std::string& voice) {
    if (voice.empty() || voice.size() > 40) return false;
    return std::all_of(voice.begin(), voice.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '+';
    });
}

}  // namespace

Speech Synthesize(const std::string& text, const std::string& voice, int rate) {
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }))
        throw ToolError("the text is empty");
    if (rate < kMinRate || rate > kMaxRate)
        throw ToolError("--rate " + std::to_string(rate) + ": outside espeak-ng's range " + std::to_string(kMinRate) +
                        " to " + std::to_string(kMaxRate) + " words per minute");
    // Names only: a voice name is looked up as a file of the library's data.
    if (!IsVoiceName(voice)) throw ToolError("--voice " + voice + ": not a voice name (see tavora say --list-voices)");

    std::optional<Progress> progress;
    if (HasProgressSink()) progress.emplace("speaking", static_cast<int>(std::min<std::size_t>(text.size(), 1 << 30)), false);
    std::lock_guard<std::mutex> hold(LibraryLock());
    Speech speech;
    speech.sampleRate = Initialise();
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK)
        throw ToolError("--voice " + voice + ": espeak-ng has no such voice (see tavora say --list-voices)");
    espeak_SetParameter(espeakRATE, rate, 0);
    espeak_SetSynthCallback(OnSynth);
    Collector collector{&speech, false, progress ? &*progress : nullptr, nullptr};
    g_collector = &collector;
    const espeak_ERROR result =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    const espeak_ERROR finished = espeak_Synchronize();
    g_collector = nullptr;
    if (collector.stopped) std::rethrow_exception(collector.stopped);
    if (result != EE_OK || finished != EE_OK) throw ToolError("espeak-ng failed to speak the text");

    // Each phoneme ends where the next starts; the last with the audio.
    PhonemeTrack& p = speech.phonemes;
    const double end = speech.Seconds();
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i].start = std::min(p[i].start, end);
        p[i].end = i + 1 < p.size() ? std::max(p[i].start, std::min(p[i + 1].start, end)) : end;
    }
    EstimateStress(p, speech.samples, speech.sampleRate);
    if (progress) progress->Finish();
    return speech;
}

int StartAtClosures(Speech& speech) {
    PhonemeTrack& p = speech.phonemes;
    const double rate = speech.sampleRate;
    int moved = 0;
    // From the end, so that each phoneme before is still where it began.
    for (std::size_t i = p.size(); i-- > 1;) {
        TimedPhoneme& before = p[i - 1];
        if (before.phoneme.empty() || before.phoneme[0] == '_' || p[i].phoneme[0] == '_') continue;
        const std::size_t at = std::min(speech.samples.size(), static_cast<std::size_t>(std::lround(p[i].start * rate)));
        const std::size_t floor = static_cast<std::size_t>(std::lround(before.start * rate));
        std::size_t silence = at;
        while (silence > floor && silence > 0 && speech.samples[silence - 1] == 0) --silence;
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
    std::sort(voices.begin(), voices.end(),
              [](const VoiceInfo& a, const VoiceInfo& b) { return a.language < b.language; });
    return voices;
}

void EstimateStress(PhonemeTrack& phonemes, const std::vector<std::int16_t>& samples, int sampleRate) {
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
        const auto to = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, p.end * sampleRate)));
        double energy = 0;
        for (std::size_t s = from; s < to; ++s) energy += static_cast<double>(samples[s]) * samples[s];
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

}  // namespace Tavora::Tool
