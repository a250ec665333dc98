/*
 * Runs the accept loop and the threads behind the server. The constructor fills the shared state,
 * binds, and queues the first accept; nothing is handled until Run lends threads to the io
 * context. Accept then queues itself again after each connection, which goes to an HTTP session if
 * a client slot is free and is refused otherwise. Stop ends the loop for all threads at once.
 */
#include "serve/live_server.h"

#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "common/tool_error.h"
#include "serve/http_session.h"

namespace Tavora::Tool {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Returns the canonical path because the file lookup compares real paths with it component by
// component.
std::filesystem::path RealFolder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error || !std::filesystem::is_directory(real, error)) throw FileError(folder, "not a folder");
    return real;
}

tcp::endpoint Endpoint(const std::string& address, unsigned short port) {
    boost::system::error_code error;
    const net::ip::address ip = net::ip::make_address(address, error);
    if (error) throw ToolError(address + ": not an IP address");
    return {ip, port};
}

}  // namespace

struct LiveServer::Impl {
    ServerState state;  // first: the sessions the io context destroys last give their slots back to it
    net::io_context io;
    tcp::acceptor acceptor{io};
    net::steady_timer retry{io};

    void Accept() {
        // Each socket gets its own strand, so the handlers of one connection do not run at the
        // same time even with several threads.
        acceptor.async_accept(net::make_strand(io), [this](boost::system::error_code error, tcp::socket socket) {
            if (error == net::error::operation_aborted) return;
            if (error) {
                // Out of descriptors, say: try again shortly rather than spin.
                retry.expires_after(std::chrono::milliseconds(50));
                retry.async_wait([this](boost::system::error_code e) {
                    if (!e) Accept();
                });
                return;
            }
            if (auto slot = state.TakeSlot())
                StartHttpSession(std::move(socket), state, std::move(*slot));
            else
                RefuseClient(std::move(socket));
            // Queued only now, so a single accept is pending at a time.
            Accept();
        });
    }
};

LiveServer::LiveServer(const std::string& address, unsigned short port, const std::string& folder, ServeWork work,
                       ServeLimits limits)
    : impl_(std::make_unique<Impl>()) {
    impl_->state.realRoot = RealFolder(folder);
    impl_->state.work = std::move(work);
    impl_->state.limits = limits;
    const tcp::endpoint endpoint = Endpoint(address, port);
    // Decides whether requests must name a loopback host, so it is set before the first accept.
    impl_->state.loopback = endpoint.address().is_loopback();
    boost::system::error_code error;
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    // Lets a restarted server bind while old connections on the port are still winding down. Each
    // step runs only if the last succeeded, so the first error is the one reported.
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) throw ToolError(address + ":" + std::to_string(port) + ": cannot listen: " + error.message());
    impl_->Accept();
}

LiveServer::~LiveServer() = default;

// Asks the socket, not the argument, so port 0 yields the port the system chose.
unsigned short LiveServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

void LiveServer::Run(int threads) {
    std::vector<std::thread> others;
    // Counts from 1 because the calling thread is one of them: 4 starts three more, and 1 or less
    // starts none.
    for (int i = 1; i < threads; ++i) others.emplace_back([this] { impl_->io.run(); });
    impl_->io.run();
    for (std::thread& t : others) t.join();
}

void LiveServer::RunUntilSignal(int threads) {
    // Lives on this stack frame, which is enough because Run returns only after the io context has
    // stopped.
    net::signal_set signals(impl_->io, SIGINT, SIGTERM);
    signals.async_wait([this](boost::system::error_code, int) { Stop(); });
    Run(threads);
}

// May be called from any thread. Work still queued is not run; its handlers are destroyed with the
// io context.
void LiveServer::Stop() { impl_->io.stop(); }

ServerCounts LiveServer::Counts() const { return impl_->state.Counts(); }

}  // namespace Tavora::Tool
