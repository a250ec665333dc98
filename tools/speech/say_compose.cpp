/*
 * Turns text into a timed and encoded mouth performance. Input checks run first, then the speak
 * hook, then the head hook, and the timing last, so a bad input throws before either hook has run.
 * One viseme map passes through it all: the expression check may blank entries in it before the
 * timing reads them.
 */
#include "speech/say_compose.h"

#include <chrono>
#include <filesystem>
#include <utility>

#include "common/tool_error.h"
#include "speech/say_pipeline.h"
#include "visemes/cues.h"
#include "visemes/speech_sequence.h"

namespace Tavora::Tool {

SpeechTiming TimeSpeech(const std::string& text, Speech& speech, const VisemeMap& map, std::uint32_t seed) {
    // Must precede TimeVisemes: it moves the phoneme starts in speech itself, and the caller's
    // speech keeps them.
    StartAtClosures(speech);
    SpeechTiming timing;
    timing.spans = TimeVisemes(speech.phonemes, map, speech.Seconds());
    timing.cues = CueSpans(timing.spans);
    timing.sequence = BuildSpeechSequence(text, timing.spans, map, seed);
    return timing;
}

ComposedSay ComposeSay(const SayInput& input, const SayHooks& hooks) {
    ComposedSay said;
    said.text = ReadText(input.text, input.textFile, input.maxChars);
    VisemeMap map = input.visemes.empty() ? BuiltinVisemeMap() : LoadVisemeMap(input.visemes);
    for (const std::string& path : {input.model, input.tree})
        if (!path.empty() && !std::filesystem::is_regular_file(path)) throw FileError(path, "no such file");

    // The map against the head's library (the demo head's without a tree)
    // before the speech or any file is made.
    said.dropped = input.tree.empty() ? CheckDemoExpressions(map, !input.visemes.empty(), input.visemes)
                                      : CheckExpressions(map, input.tree, !input.visemes.empty(), input.visemes);

    said.speech = hooks.speak(said.text);
    if (said.speech.SampleCount() == 0) throw ToolError("espeak-ng produced no sound for the text");
    if (hooks.head) hooks.head();

    const auto start = std::chrono::steady_clock::now();
    said.timing = TimeSpeech(said.text, said.speech, map, input.seed);
    // The description goes track by track as the engine takes it in.
    said.sequence = Authoring::EncodeSequence(std::move(said.timing.sequence));
    // The encoder was handed the sequence by move; assigning a fresh one leaves a value known to
    // be empty.
    said.timing.sequence = {};
    said.sequenceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return said;
}

}  // namespace Tavora::Tool
