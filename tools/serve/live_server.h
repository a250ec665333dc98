// The server of `tavora live --serve`: the live page and a folder's files
// over HTTP (GET only), and the WebSocket at /live that listens and talks
// back, on one address. It reads only inside the folder and writes no file.
//
//   LiveServer server("127.0.0.1", 8080, "out/demo", work, limits);
//   server.Run(threads);  // until Stop() (from any thread) or a signal given to RunUntilSignal
#pragma once

#include <memory>
#include <string>

#include "serve/server_state.h"

namespace Tavora::Tool {

class LiveServer {
public:
    // Binds and listens (port 0: a free one). Throws a ToolError for a
    // folder that is not one, an address that is not an IP address, or a
    // port that cannot be bound.
    LiveServer(const std::string& address, unsigned short port, const std::string& folder, ServeWork work,
               ServeLimits limits = {});
    ~LiveServer();
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    unsigned short Port() const;
    // Serves on `threads` threads (this one among them) until Stop.
    void Run(int threads);
    // Also stops on SIGINT and SIGTERM.
    void RunUntilSignal(int threads);
    void Stop();
    ServerCounts Counts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Tavora::Tool
