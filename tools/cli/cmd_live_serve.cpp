// tavora live --serve: the options and the run of the live server.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "cli/live_serve.h"
#include "common/atomic_file.h"
#include "common/text_check.h"
#include "common/tool_error.h"
#include "serve/demo_page.h"
#include "serve/listen_address.h"
#include "serve/live_server.h"
#include "serve/live_work.h"

namespace Tavora::Tool {

// Binds both options to a shared struct that the caller must hold until the command has run. The
// size of the serve vector carries the mode: none means --serve was not given, one is the address
// alone, two add the folder.
std::shared_ptr<LiveServeOptions> AddLiveServeOptions(CLI::App& live) {
    auto o = std::make_shared<LiveServeOptions>();
    live.add_option("--serve", o->serve,
                    "ADDR:PORT [DIR]: serve the live page of the rig in DIR (a folder `tavora say` or `tavora play` "
                    "wrote; default: the demo head) and its WebSocket at /live, instead of reading standard input")
        ->expected(1, 2);
    live.add_option("--voice", o->voice, "espeak-ng voice of the page's \"Say\" (with --serve)")->capture_default_str();
    return o;
}

void RunLiveServe(const LiveServeOptions& serve, const LiveOptions& options) {
    // Needs at least one value in serve, which the live command checks before it calls. The
    // address is parsed before a folder is made or a server started.
    const ListenAddress address = ParseListenAddress(serve.serve.at(0));
    // Without a folder, the demo head's page in a temporary folder of our own.
    std::optional<PrivateFolder> demo;
    std::string folder = serve.serve.size() > 1 ? serve.serve[1] : "";
    if (serve.serve.size() == 1) {
        // The optional is declared before the server and so is destroyed after it: the temporary
        // folder, which its destructor deletes, outlasts the server that is given its path.
        WriteDemoLivePage(demo.emplace());
        folder = demo->Path().string();
    } else if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "player.json")) {
        throw FileError(folder, "no player.json: give a folder that `tavora say` or `tavora play` wrote");
    }
    LiveServer server(address.host, address.port, folder, LiveWork(options, serve.voice));
    const std::string shown = address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    if (!IsLoopback(address.host))
        std::printf("warning: %s is reachable from other machines; the server has no authentication\n",
                    Printable(shown).c_str());
    std::printf("serving %s at http://%s:%u/ (WebSocket /live); Ctrl-C stops\n",
                serve.serve.size() > 1 ? Printable(folder).c_str() : "the demo head",
                Printable(shown).c_str(), static_cast<unsigned>(server.Port()));
    // Standard output to a pipe or file is buffered in full, so without this the address could
    // stay unseen while the server runs.
    std::fflush(stdout);
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 2,
    // and 16 cores into 4.
    server.RunUntilSignal(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)));
}

}  // namespace Tavora::Tool
