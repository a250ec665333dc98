// What the server's tests share: a server on a free port of 127.0.0.1 run
// on threads of its own, with work that answers at once (a stream that
// gives a frame for every 1/30 s of audio fed, a "say" of a fixed tone),
// and clients: a WebSocket, plain HTTP and raw bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "serve/live_server.h"

namespace Tavora::Tool::Testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// One frame line per 1/30 s of audio, its time the end of that audio.
class CountingStream : public FrameStream {
public:
    explicit CountingStream(int rate) : rate_(rate) {}
    void Feed(const std::int16_t*, std::size_t count) override {
        fed_ += count;
        while ((emitted_ + 1) * rate_ <= fed_ * 30) Emit();
    }
    void Finish() override {
        if (emitted_ * rate_ < fed_ * 30) Emit();
    }
    std::vector<std::string> TakeLines() override { return std::move(lines_); }

private:
    void Emit() {
        ++emitted_;
        lines_.push_back(nlohmann::json{{"time", static_cast<double>(emitted_) / 30.0}, {"visemes", {{"sil", 1}}}}.dump());
    }
    int rate_;
    std::size_t fed_ = 0, emitted_ = 0;
    std::vector<std::string> lines_;
};

inline ServeWork TestWork() {
    ServeWork work;
    work.listen = [](int rate) { return std::make_unique<CountingStream>(rate); };
    work.say = [](const std::string&) {
        SpokenText spoken;
        spoken.sampleRate = 16000;
        spoken.samples.assign(32000, 1000);
        for (int f = 0; f <= 60; ++f) spoken.frames.push_back({f / 30.0, R"({"time":)" + std::to_string(f / 30.0) + "}"});
        return spoken;
    };
    return work;
}

class RunningServer {
public:
    RunningServer(const std::string& folder, ServeLimits limits = {}, ServeWork work = TestWork())
        : server_("127.0.0.1", 0, folder, std::move(work), limits), thread_([this] { server_.Run(2); }) {}
    ~RunningServer() {
        server_.Stop();
        thread_.join();
    }
    unsigned short Port() const { return server_.Port(); }
    ServerCounts Counts() const { return server_.Counts(); }

private:
    LiveServer server_;
    std::thread thread_;
};

inline tcp::socket Connect(net::io_context& io, unsigned short port) {
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    return socket;
}

struct WsClient {
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buffer;

    explicit WsClient(unsigned short port) {
        ws.next_layer() = Connect(io, port);
        ws.handshake("127.0.0.1", "/live");
    }
    void SendText(const std::string& text) {
        ws.text(true);
        ws.write(net::buffer(text));
    }
    void SendBinary(const void* data, std::size_t size) {
        ws.binary(true);
        ws.write(net::buffer(data, size));
    }
    // The next message, or the error that ended the read.
    beast::error_code Read(std::string& message) {
        beast::error_code error;
        buffer.clear();
        ws.read(buffer, error);
        message = beast::buffers_to_string(buffer.data());
        return error;
    }
};

// Status and body of a GET of the raw target.
inline std::pair<int, std::string> HttpGet(unsigned short port, const std::string& target) {
    net::io_context io;
    tcp::socket socket = Connect(io, port);
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return {static_cast<int>(response.result_int()), response.body()};
}

// The process's resident memory, in bytes.
inline long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace Tavora::Tool::Testing
