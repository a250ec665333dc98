// tavora live --serve: the options and the run of the live server.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cli/live_serve.h"
#include "common/text_check.h"
#include "common/tool_error.h"
#include "serve/listen_address.h"
#include "serve/live_server.h"
#include "serve/live_work.h"

namespace Tavora::Tool {

std::shared_ptr<LiveServeOptions> AddLiveServeOptions(CLI::App& live) {
    auto o = std::make_shared<LiveServeOptions>();
    live.add_option("--serve", o->serve,
                    "ADDR:PORT DIR: serve the live page of the rig in DIR (a folder `tavora say` or `tavora play` "
                    "wrote) and its WebSocket at /live, instead of reading standard input")
        ->expected(2);
    live.add_option("--voice", o->voice, "espeak-ng voice of the page's \"Say\" (with --serve)")->capture_default_str();
    return o;
}

void RunLiveServe(const LiveServeOptions& serve, const LiveOptions& options) {
    const ListenAddress address = ParseListenAddress(serve.serve.at(0));
    const std::string& folder = serve.serve.at(1);
    if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "player.json"))
        throw FileError(folder, "no player.json: give a folder that `tavora say` or `tavora play` wrote");
    LiveServer server(address.host, address.port, folder, LiveWork(options, serve.voice));
    const std::string shown = address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    if (!IsLoopback(address.host))
        std::printf("warning: %s is reachable from other machines; the server has no authentication\n",
                    Printable(shown).c_str());
    std::printf("serving %s at http://%s:%u/ (WebSocket /live); Ctrl-C stops\n", Printable(folder).c_str(),
                Printable(shown).c_str(), static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    server.RunUntilSignal(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)));
}

}  // namespace Tavora::Tool
