// tavora live: lip sync of audio as it arrives on standard input (raw
// 16-bit PCM or a WAV stream), one JSON line per frame on standard output.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/live_serve.h"
#include "cli/option_checks.h"
#include "live/live_session.h"
#include "live/live_stream.h"

namespace Tavora::Tool {

namespace {

// The values the option parser writes into. The look-ahead sits beside the options because the
// command line takes milliseconds and LiveOptions wants seconds; the callback joins the two.
struct LiveCommand {
    LiveOptions options;
    // Derived from the default in LiveOptions, so the help text and the engine agree: 0.25 s there
    // would show as 250 here.
    double lookaheadMs = LiveOptions{}.lookaheadSeconds * 1000;
};

}  // namespace

void AddLiveCommand(CLI::App& app, Runner& run) {
    // CLI11 keeps references to these fields and fills them after this function has returned; the
    // copy of the pointer in the callback keeps them alive until then.
    auto c = std::make_shared<LiveCommand>();
    CLI::App* cmd = app.add_subcommand("live", "Lip sync of audio as it arrives on standard input (raw 16-bit "
                                               "little-endian PCM, or a WAV stream): one JSON line per frame on "
                                               "standard output, with the viseme weights, blink and head motion");
    cmd->add_option("--rate", c->options.rate, "Samples per second of raw PCM (a WAV header gives its own)")
        ->capture_default_str()
        ->check(CLI::Range(4000, 192000));
    cmd->add_option("--channels", c->options.channels, "Interleaved channels of raw PCM, mixed down to one")
        ->capture_default_str()
        ->check(CLI::Range(1, 16));
    cmd->add_option("--fps", c->options.fps, "Frames per second")->capture_default_str()->check(FiniteRange(1, 240));
    cmd->add_option("--lookahead", c->lookaheadMs,
                    "Milliseconds of audio heard past a frame before it is written: more is more accurate, less is sooner")
        ->capture_default_str()
        ->check(FiniteRange(0, 2000));
    cmd->add_option("--acoustic-model", c->options.acousticModel, "PocketSphinx's US English model folder")
        ->check(CLI::ExistingDirectory);
    const auto serve = AddLiveServeOptions(*cmd);
    // Runs during parsing and only chooses the work; the caller starts it later through run, which
    // must therefore outlive the parse.
    cmd->callback([c, serve, &run] {
        // Works on a copy, so the parsed values stay as typed: --lookahead 150 becomes 0.15 s.
        LiveOptions options = c->options;
        options.lookaheadSeconds = c->lookaheadMs / 1000;
        if (!serve->serve.empty()) {
            run = [serve, options] { RunLiveServe(*serve, options); };
            return;
        }
        run = [options] { StreamLive(STDIN_FILENO, stdout, options); };
    });
}

}  // namespace Tavora::Tool
