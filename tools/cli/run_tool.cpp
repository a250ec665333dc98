/*
 * Builds the command line, checks its first word, parses it and runs the chosen command, turning
 * failures into one line on standard error and exit code 1. Parsing and running are separate
 * steps: a subcommand's callback only fills the runner, which is called once the whole line has
 * been accepted.
 */
#include <cstdio>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "common/text_check.h"
#include "common/tool_error.h"
#include "tavora/math3d.h"

namespace Tavora::Tool {

int RunTool(int argc, const char* const* argv) {
    CLI::App app{"tavora: plays, renders and inspects the files of the Tavora facial-animation engine"};
    app.name("tavora");
    app.set_version_flag("--version", std::string("tavora ") + TAVORA_VERSION_STRING);
    app.require_subcommand(1);
    Runner run;
    AddBatchCommand(app, run);
    AddBlenderAddonCommand(app, run);
    AddDemoCommand(app, run);
    AddImportCommand(app, run);
    AddInfoCommand(app, run);
    AddLipsyncCommand(app, run);
    AddLiveCommand(app, run);
    AddPlayCommand(app, run);
    AddRenderCommand(app, run);
    AddSayCommand(app, run);
    // CLI11 would say only that a subcommand is required: name the word it
    // did not know and the commands there are.
    std::string commands;
    bool known = false;
    const std::string first = argc >= 2 ? argv[1] : "";
    // The empty filter makes CLI11 return the registered subcommands rather than the parsed ones,
    // so this loop must follow the Add calls.
    for (const CLI::App* command : app.get_subcommands({})) {
        commands += (commands.empty() ? "" : ", ") + command->get_name();
        known = known || command->get_name() == first;
    }
    if (argc < 2) {
        std::fprintf(stderr, "tavora: no command given; the commands are %s (see tavora --help)\n", commands.c_str());
        return 1;
    }
    // A first word with a leading dash, such as --help, is an option and is left to the parser.
    if (!first.empty() && first[0] != '-' && !known) {
        std::fprintf(stderr, "tavora: unknown command %s; the commands are %s (see tavora --help)\n", first.c_str(),
                     commands.c_str());
        return 1;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as exceptions with exit code 0; app.exit prints their
        // text and returns that code.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "tavora: %s (see tavora --help)\n", Printable(e.what()).c_str());
        return 1;
    }
    // The handlers are tried in order: bad_alloc is itself a std::exception and needs its place
    // before the general one. They all fall through to the return of 1.
    try {
        if (run) run();
        return 0;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "tavora: %s\n", Printable(e.what()).c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tavora: out of memory\n");
    } catch (const Math3D::Excepion&) {
        std::fprintf(stderr, "tavora: the engine rejected a matrix\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavora: %s\n", Printable(e.what()).c_str());
    }
    return 1;
}

}  // namespace Tavora::Tool
