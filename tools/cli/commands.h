// The tool's subcommands. Each Add... registers its options on the app and
// sets the function that runs it once the command line is parsed.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace Tavora::Tool {

using Runner = std::function<void()>;

void AddBatchCommand(CLI::App& app, Runner& run);
void AddBlenderAddonCommand(CLI::App& app, Runner& run);
void AddDemoCommand(CLI::App& app, Runner& run);
void AddImportCommand(CLI::App& app, Runner& run);
void AddInfoCommand(CLI::App& app, Runner& run);
void AddLipsyncCommand(CLI::App& app, Runner& run);
void AddLiveCommand(CLI::App& app, Runner& run);
void AddPlayCommand(CLI::App& app, Runner& run);
void AddRenderCommand(CLI::App& app, Runner& run);
void AddSayCommand(CLI::App& app, Runner& run);

// Runs the tool on a command line; returns the exit code. Errors are
// printed on one line to standard error.
int RunTool(int argc, const char* const* argv);

}  // namespace Tavora::Tool
