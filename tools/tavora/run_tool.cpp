/*
 * Parses the command line and runs the chosen subcommand, mapping the outcome to exit code 0 or 1.
 * Parsing and running have separate try blocks, so usage errors get a hint at --help and errors
 * from the command do not.
 */
#include <cstdio>
#include <exception>

#include "commands.h"
#include "tavora/math3d.h"
#include "tool_error.h"

namespace Tavora::Tool {

int RunTool(int argc, const char* const* argv) {
    CLI::App app{"tavora: plays, renders and inspects the files of the Tavora facial-animation engine"};
    app.name("tavora");
    app.set_version_flag("--version", std::string("tavora ") + TAVORA_VERSION_STRING);
    app.require_subcommand(1);
    Runner run;
    AddDemoCommand(app, run);
    AddImportCommand(app, run);
    AddInfoCommand(app, run);
    AddPlayCommand(app, run);
    AddRenderCommand(app, run);
    AddSayCommand(app, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as exceptions with exit code 0; exit prints their
        // text.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "tavora: %s (see tavora --help)\n", e.what());
        return 1;
    }
    try {
        if (run) run();
        return 0;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "tavora: %s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tavora: out of memory\n");
    } catch (const Math3D::Excepion&) {
        std::fprintf(stderr, "tavora: the engine rejected a matrix\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavora: %s\n", e.what());
    }
    return 1;
}

}  // namespace Tavora::Tool
