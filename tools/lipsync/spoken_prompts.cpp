/*
 * Scores lip sync on recorded voice prompts whose words are known. LoadPrompts pairs transcript
 * lines with their WAV files, and IsHeldOut splits them by name into two fixed groups.
 * Pronunciations derives from the text how many lip closures to expect, while EvaluatePrompt runs
 * the lip sync and measures the closures it shows, its CPU time and how well its cues cover the
 * voiced sound. ClosuresNotIn then compares two such scores closure by closure.
 */
#include "lipsync/spoken_prompts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/atomic_file.h"
#include "common/external_program.h"
#include "common/tool_error.h"
#include "lipsync/audio_input.h"
#include "lipsync/lipsync_eval.h"
#include "lipsync/phone_recognizer.h"
#include "lipsync/voicing.h"

namespace Tavora::Tool {

namespace {

// Text of blanks alone gives an empty string; the carriage return is there for files with CRLF
// line ends.
std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The text of a transcripts file, gunzipped in a private folder when it is gzipped.
std::string ReadTranscripts(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw FileError(path, "no prompt transcripts (Debian package asterisk-core-sounds-en-wav)");
    // The folder is held outside the branch below, so that it lives until the unpacked text has
    // been read.
    std::string file = path;
    std::unique_ptr<PrivateFolder> scratch;
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
        // gzip -d replaces the file it unpacks, so it works on a copy: transcripts.txt.gz becomes
        // transcripts.txt, and the installed file stays as it is.
        scratch = std::make_unique<PrivateFolder>();
        const fs::path copy = *scratch / "transcripts.txt.gz";
        if (!scratch->Ok() || !fs::copy_file(path, copy, error) || RunProgram({"gzip", "-d", copy.string()}) != RunResult::Ok)
            throw FileError(path, "cannot unpack the transcripts (gzip)");
        file = (*scratch / "transcripts.txt").string();
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string DefaultPromptFolder() { return "/usr/share/asterisk/sounds/en"; }
std::string DefaultPromptTranscripts() { return "/usr/share/doc/asterisk-core-sounds-en/core-sounds-en.txt.gz"; }

// Each line is "name: text", with ';' starting a comment line. A line that cannot be used is
// skipped without an error; only an empty result throws.
std::vector<SpokenPrompt> LoadPrompts(const std::string& folder, const std::string& transcripts) {
    namespace fs = std::filesystem;
    std::vector<SpokenPrompt> prompts;
    std::istringstream lines(ReadTranscripts(transcripts));
    std::string line;
    std::error_code error;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ';') continue;
        // The first colon splits the line, so the text may hold more of them.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        SpokenPrompt p;
        p.name = Trim(line.substr(0, colon));
        p.text = Trim(line.substr(colon + 1));
        p.wav = (fs::path(folder) / (p.name + ".wav")).string();
        // Tones and other sounds are described in brackets; prompts with
        // symbols spoken as words ("press * to ...") have no words to align.
        if (p.text.empty() || p.text.find_first_of("[]*#") != std::string::npos) continue;
        if (!std::any_of(p.text.begin(), p.text.end(), [](unsigned char c) { return std::isalpha(c); })) continue;
        // A transcript without its recording is left out.
        if (fs::is_regular_file(p.wav, error)) prompts.push_back(p);
    }
    if (prompts.empty()) throw FileError(folder, "no prompts (Debian package asterisk-core-sounds-en-wav)");
    // Sorted by name, so the order does not depend on that of the transcripts.
    std::sort(prompts.begin(), prompts.end(), [](const SpokenPrompt& a, const SpokenPrompt& b) { return a.name < b.name; });
    return prompts;
}

// An FNV-1a hash of the name, of which about one in three is divisible by 3. A prompt's group
// depends on its name alone, so adding or removing others never moves it.
bool IsHeldOut(const std::string& name) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash % 3 == 0;
}

// Maps each word to its phones, keeping the entry without a number in brackets. Words are stored
// as the file spells them, and Closures looks them up in lower case.
Pronunciations::Pronunciations(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw FileError(path, "cannot read the pronunciation dictionary (Debian package pocketsphinx-en-us)");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, phone;
        fields >> word;
        if (word.empty() || word.find('(') != std::string::npos) continue;  // "word(2)": another pronunciation
        std::vector<std::string>& phones = words_[word];
        while (fields >> phone) phones.push_back(phone);
    }
}

// Counts runs of P, B and M, during which the lips stay shut. "map" (M AE P) has two, "stop by" (S
// T AA P, B AY) one, since the closed state carries over from word to word. Returns -1 when a word
// is not in the dictionary, to tell that from a text with no closures.
int Pronunciations::Closures(const std::string& text) const {
    int closures = 0;
    bool closed = false;
    std::string word;
    // Looks up the word gathered so far and clears it; false means it is unknown. An empty word,
    // as between a comma and a space, is fine.
    const auto addWord = [&]() -> bool {
        if (word.empty()) return true;
        const auto found = words_.find(word);
        word.clear();
        if (found == words_.end()) return false;
        for (const std::string& ph : found->second) {
            const bool bilabial = ph == "P" || ph == "B" || ph == "M";
            if (bilabial && !closed) ++closures;
            closed = bilabial;
        }
        return true;
    };
    // The added space ends the last word, which would otherwise not be counted. Apostrophes belong
    // to words, while hyphens separate them.
    for (char c : text + " ") {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '\'') {
            word += static_cast<char>(std::tolower(u));
        } else if (!addWord()) {
            return -1;
        }
    }
    return closures;
}

// One-sided: it counts the closures here that match none in other, so the reverse needs a second
// call. A closure at 1.00 to 1.08 matches one starting at 1.12, but not one at 1.14, beyond the 50
// ms margin.
int PromptScore::ClosuresNotIn(const PromptScore& other) const {
    // Closures this near count as one: a frame or more apart is timing.
    constexpr double kNear = 0.05;
    int alone = 0;
    for (const auto& [start, end] : closureTimes)
        alone += std::none_of(other.closureTimes.begin(), other.closureTimes.end(),
                              [&](const auto& o) { return o.first < end + kNear && start < o.second + kNear; });
    return alone;
}

PromptScore EvaluatePrompt(const std::string& wav, const std::string& text, const VisemeMap& map) {
    LipsyncOptions options;
    options.text = text;
    // The time covers the lip sync and its visemes, not the voice analysis further down, which
    // serves the scoring alone.
    const std::clock_t start = std::clock();
    const LipsyncResult result = Lipsync(wav, options);
    const std::vector<VisemeStart> cues = ResultVisemes(result, map);
    PromptScore s;
    s.cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    s.seconds = result.seconds;
    s.aligned = result.method == LipsyncMethod::Aligned;
    // Sums the seconds of aligned spans, then turns them into a share of the recording; an empty
    // recording skips the division.
    for (const LipsyncSpan& span : result.spans)
        if (span.method == LipsyncMethod::Aligned) s.fitted += span.end - span.start;
    if (s.seconds > 0) s.fitted /= s.seconds;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        // Consecutive PP cues are one closure. It is entered as lasting to the end of the
        // recording, until a later cue shortens it.
        if (cues[i].viseme == "PP" && (i == 0 || cues[i - 1].viseme != "PP")) {
            ++s.closures;
            s.closureTimes.emplace_back(cues[i].start, result.seconds);
        }
        // The first cue other than PP ends the open closure; later ones start after that end and
        // leave it alone.
        if (cues[i].viseme != "PP" && !s.closureTimes.empty() && s.closureTimes.back().second > cues[i].start)
            s.closureTimes.back().second = cues[i].start;
        // The last cue that is not silence sets this: where its successor starts, or the end of
        // the recording.
        if (cues[i].viseme != "sil") s.cuesEnd = i + 1 < cues.size() ? cues[i + 1].start : result.seconds;
    }
    const std::vector<float> samples = ReadAllAudio(wav);
    const std::vector<FrameVoice> voices = AnalyseVoice(samples.data(), samples.size());
    // Voiced frames within 30 dB of the loudest: not the fading tail of the
    // last sound, nor the line's hum.
    float loudest = -120;
    // The peak must be known before the next loop, whose threshold depends on it: with a peak of
    // -12 dB, frames at -42 or lower are passed over.
    for (const FrameVoice& v : voices) loudest = std::max(loudest, v.decibels);
    // Only moves forward, as frame centres rise, so the cues are walked once for all frames.
    std::size_t cue = 0;
    for (std::size_t f = 0; f < voices.size(); ++f) {
        if (!IsVoicedSpeech(voices[f]) || voices[f].decibels <= loudest - 30) continue;
        // A frame spans 25 ms, so frame 100 ends at 1.025 s and has its centre at 1.0125 s. The
        // last frame to get here leaves its end as the result.
        s.voicedEnd = static_cast<double>(f) * 0.01 + 0.025;
        // The cue at the frame's centre.
        const double centre = static_cast<double>(f) * 0.01 + 0.0125;
        while (cue < cues.size() && cues[cue].start <= centre) ++cue;
        ++s.voicedFrames;
        // cue is now one past the cue in force. Voice before the first cue counts as a mouth at
        // rest, just as under "sil".
        if (cue == 0 || cues[cue - 1].viseme == "sil") ++s.restFrames;
    }
    return s;
}

}  // namespace Tavora::Tool
