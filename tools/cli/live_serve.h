// `tavora live --serve ADDR:PORT [DIR]`: the live page of a rig and its
// WebSocket, instead of standard input (cmd_live_serve.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "live/live_session.h"

namespace Tavora::Tool {

struct LiveServeOptions {
    std::vector<std::string> serve;  // ADDR:PORT and DIR (none: the demo head); empty: standard input
    std::string voice = "en-us";
};

// Adds --serve and --voice to the live command.
std::shared_ptr<LiveServeOptions> AddLiveServeOptions(CLI::App& live);

// Serves until SIGINT or SIGTERM. Throws a ToolError for a bad address, a
// folder without a rig's page, or a port that cannot be bound.
void RunLiveServe(const LiveServeOptions& serve, const LiveOptions& options);

}  // namespace Tavora::Tool
