// tavora say: the command line of the speech pipeline.
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "common/folder_lock.h"
#include "common/tool_error.h"
#include "speech/say_pipeline.h"

namespace Tavora::Tool {

// Registers the options of say and leaves the work to RunSay. The three shared objects outlive
// this function because the callback, and then the stored runner, hold them.
void AddSayCommand(CLI::App& app, Runner& run) {
    auto o = std::make_shared<SayOptions>();
    // The parser fills a plain vector, which the runner turns into a V3; an empty one means that
    // --look-at was not given.
    auto lookAt = std::make_shared<std::vector<float>>();
    auto listVoices = std::make_shared<bool>(false);
    CLI::App* say = app.add_subcommand("say", "Speak a text with a head: the sound, a sequence, cues, PNG frames, "
                                              "a contact sheet, an MP4 with the sound and an animated .glb");
    // Neither the text nor --text-file is marked as required, so --list-voices parses without
    // them.
    say->add_option("TEXT", o->text, "What to say (UTF-8)");
    say->add_option("--text-file", o->textFile, "Read the text from this file instead");
    say->add_option("--max-chars", o->maxChars, "Refuse texts longer than this many characters")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    say->add_option("--voice", o->voice, "espeak-ng voice or language (see --list-voices)")->capture_default_str();
    say->add_option("--rate", o->rate, "Speaking rate in words per minute (80 to 450)")->capture_default_str();
    say->add_option("--model", o->model, "Model image (default: the built-in demo head)");
    say->add_option("--tree", o->tree, "Tree file with the viseme expressions (with --model)");
    say->add_option("--visemes", o->visemes, "Mapping file: phonemes to visemes, visemes to expressions (JSON)");
    say->add_option("--cues", o->cues, "Also write the cues here (.json, or .tsv for start<TAB>value lines)");
    say->add_option("--fps", o->fps, "Frames per second")->capture_default_str()->check(CLI::Range(1.0f, 240.0f));
    // The delimiter splits "0,1.6,2" into three numbers and expected(3) refuses another count,
    // which is what lets the runner index 0 to 2 after testing only for empty.
    say->add_option("--look-at", *lookAt, "Point X,Y,Z the eyes look at (default: a moving target)")
        ->delimiter(',')
        ->expected(3);
    say->add_option("--size", o->size, "Frame size in pixels")->capture_default_str()->check(CLI::Range(16, 4096));
    AddCameraOptions(*say, o->camera);
    say->add_option("--seed", o->seed, "Seed of the blinks and head movements")->capture_default_str();
    say->add_option("--out", o->out, "Folder to write into");
    say->add_flag("--list-voices", *listVoices, "List espeak-ng's voices and exit");
    say->callback([&run, o, lookAt, listVoices] {
        run = [o, lookAt, listVoices] {
            // Comes first so that listing the voices takes no folder lock and starts no speech,
            // whatever other options were given.
            if (*listVoices) {
                PrintVoices();
                return;
            }
            if (!lookAt->empty()) o->lookAt = V3{(*lookAt)[0], (*lookAt)[1], (*lookAt)[2]};
            // Declared outside the if so that the lock lasts until RunSay has returned; a lock
            // local to the if would be released before the first file is written. Without --out
            // there is no folder to lock.
            std::optional<FolderLock> lock;
            if (!o->out.empty()) lock.emplace(o->out);
            RunSay(*o);
        };
    });
}

}  // namespace Tavora::Tool
