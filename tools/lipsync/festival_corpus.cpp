/*
 * Generates one Scheme script for a whole list of sentences, runs festival on it once, and reads
 * the results back. For each sentence the script saves a wave and writes a text file beside it
 * with one "name end" line per segment. The reading loop parses just that layout, so the script's
 * format string and the loop must change together.
 */
#include "lipsync/festival_corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/external_program.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

// A Scheme string literal of any text.
std::string SchemeString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes would end or alter the literal, so a"b is written as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return out + "\"";
}

}  // namespace

const std::vector<std::string>& FestivalVoices() {
    static const std::vector<std::string> voices{"cmu_us_slt_arctic_hts", "kal_diphone"};
    return voices;
}

std::vector<TruthUtterance> SpeakWithFestival(const std::vector<std::string>& sentences, const std::string& voice,
                                              const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw FileError(folder, "cannot create the folder: " + error.message());
    const fs::path root(folder);
    std::vector<TruthUtterance> utterances;
    std::ostringstream script;
    // The voice becomes part of a function name, as in (voice_kal_diphone), so it is not quoted.
    script << "(voice_" << voice << ")\n";
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        TruthUtterance u;
        u.text = sentences[i];
        u.voice = voice;
        u.wav = (root / (voice + "-" + std::to_string(i) + ".wav")).string();
        const std::string phones = u.wav + ".phones";
        script << "(set! utt (utt.synth (Utterance Text " << SchemeString(u.text) << ")))\n"
               << "(utt.save.wave utt " << SchemeString(u.wav) << " 'riff)\n"
               << "(set! fd (fopen " << SchemeString(phones) << " \"w\"))\n"
               << "(mapcar (lambda (s) (format fd \"%s %f\\n\" (item.name s) (item.feat s \"end\")))"
                  " (utt.relation.items utt 'Segment))\n"
               << "(fclose fd)\n";
        utterances.push_back(u);
    }
    const std::string scriptPath = (root / (voice + ".scm")).string();
    {
        // Closing the stream at the end of this block flushes the script before festival opens it.
        std::ofstream out(scriptPath);
        out << script.str();
        if (!out) throw FileError(scriptPath, "cannot write");
    }
    const RunResult run = RunProgram({"festival", "-b", scriptPath});
    if (run == RunResult::NotFound) throw ToolError("festival is not installed (Debian package festival)");
    for (TruthUtterance& u : utterances) {
        std::ifstream in(u.wav + ".phones");
        if (run != RunResult::Ok || !in) throw ToolError("festival did not speak with the voice " + voice);
        std::string name;
        double end = 0, start = 0;
        while (in >> name >> end) {
            // Only ends are in the file, so each phone starts where the last one ended: ends 0.2
            // and 0.3 give [0, 0.2) and [0.2, 0.3). A segment that ends no later than its start is
            // dropped, which keeps the phones in order and longer than zero.
            if (end > start) u.phones.push_back({name, start, end});
            start = std::max(start, end);
        }
        if (u.phones.empty()) throw FileError(u.wav + ".phones", "festival gave no phones");
    }
    return utterances;
}

}  // namespace Tavora::Tool
