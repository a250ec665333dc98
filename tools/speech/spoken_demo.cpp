#include "speech/spoken_demo.h"

#include <cmath>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/tool_error.h"
#include "demo/demo_sequence.h"
#include "speech/espeak_synth.h"
#include "speech/wav_file.h"

namespace Tavora::Tool {

namespace {

// The samples with the lead and the tail of silence around them, so that
// the sound lasts as long as the performance.
std::vector<std::int16_t> WithLeadAndTail(const Speech& speech) {
    const auto samples = [&](double seconds) { return static_cast<std::size_t>(std::lround(seconds * speech.sampleRate)); };
    std::vector<std::int16_t> out(samples(kDemoLeadSeconds), 0);
    out.insert(out.end(), speech.samples.begin(), speech.samples.end());
    out.resize(out.size() + samples(kDemoTailSeconds), 0);
    return out;
}

}  // namespace

SpokenDemo WriteSpokenDemoFiles(const std::string& folder) {
    Speech speech = Synthesize(kDemoSentence, kDemoVoice, kDemoRate);
    if (speech.samples.empty()) throw ToolError("espeak-ng produced no sound for the demo sentence");
    // As say times it: the lips close with a stop's silence.
    StartAtClosures(speech);
    SpokenDemo demo;
    demo.paths = WriteDemoHeadFiles(folder);
    WriteFileBytes(demo.paths.sequence, Authoring::EncodeSequence(BuildDemoSequence({speech.phonemes, speech.Seconds()})));
    demo.wav = (std::filesystem::path(folder) / "demo.wav").string();
    const std::vector<std::int16_t> samples = WithLeadAndTail(speech);
    WriteWav(demo.wav, samples, speech.sampleRate);
    demo.seconds = static_cast<double>(samples.size()) / speech.sampleRate;
    demo.phonemes = speech.phonemes.size();
    return demo;
}

}  // namespace Tavora::Tool
