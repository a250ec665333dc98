// The WebSocket side against clients that misbehave: each is closed (or
// refused, or dropped) on its own, while a good client streaming audio at
// real-time pace keeps getting its frames and memory stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "serve_test_support.h"
#include "tool_test_support.h"

namespace Tavora::Tool::Testing {
namespace {

// How far the server's resident memory may grow while clients misbehave.
// AddressSanitizer keeps freed blocks in a quarantine (256 MB by default)
// instead of reusing them, so there the bound takes that in too.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kGrowthBound = (32L + 256L) << 20;
#else
constexpr long kGrowthBound = 32L << 20;
#endif


using namespace std::chrono_literals;

// Reads until the server ends the connection; returns the close code it
// gave (0 for none).
int CloseCode(WsClient& client) {
    for (;;) {
        std::string message;
        const beast::error_code error = client.Read(message);
        // A close frame's reason is kept even when answering it fails
        // because the server has already gone.
        if (error == websocket::error::closed || (error && client.ws.reason().code != 0)) return client.ws.reason().code;
        if (error) return 0;
    }
}

std::string Silence(std::size_t samples) { return std::string(samples * 2, '\0'); }

// A bad client of each kind; returns the close code the server gave it.
int MalformedFrame(unsigned short port, const std::string& bytes) {
    WsClient client(port);
    net::write(client.ws.next_layer(), net::buffer(bytes));
    return CloseCode(client);
}

int OversizedMessage(unsigned short port) {
    WsClient client(port);
    client.SendText(R"({"type":"listen"})");
    const std::string big = Silence(40000);  // 80,000 bytes
    client.SendBinary(big.data(), big.size());
    return CloseCode(client);
}

int Messages(unsigned short port, const std::vector<std::pair<bool, std::string>>& messages) {
    WsClient client(port);
    beast::error_code error;
    for (const auto& [binary, bytes] : messages) {
        client.ws.binary(binary);
        client.ws.write(net::buffer(bytes), error);
        if (error) break;
    }
    return CloseCode(client);
}

// Plain bytes that are no HTTP: the server closes (after a 400 or not).
bool GarbageIsClosed(unsigned short port) {
    net::io_context io;
    tcp::socket socket = Connect(io, port);
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) % 251);
    beast::error_code error;
    net::write(socket, net::buffer(garbage), error);
    char sink[4096];
    for (;;) {
        socket.read_some(net::buffer(sink), error);
        if (error) return error == net::error::eof || error == net::error::connection_reset;
    }
}

// Sends "say" again and again without reading, on a small receive buffer;
// true once the server has dropped it.
bool NonReaderIsDropped(unsigned short port, const RunningServer& server) {
    const long before = server.Counts().dropped;
    net::io_context io;
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().open(tcp::v4());
    ws.next_layer().set_option(net::socket_base::receive_buffer_size(4096));
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
    ws.handshake("127.0.0.1", "/live");
    beast::error_code error;
    for (int i = 0; i < 2000 && !error && server.Counts().dropped == before; ++i) {
        ws.write(net::buffer(std::string(R"({"type":"say","text":"Hello."})")), error);
        std::this_thread::sleep_for(2ms);
    }
    return server.Counts().dropped > before;
}

// Opens n connections at once; returns how many were answered 503 (waits
// until `expected` were, or 3 s).
int BusyAnswers(unsigned short port, int n, int expected) {
    net::io_context io;
    std::vector<tcp::socket> sockets;
    for (int i = 0; i < n; ++i) sockets.push_back(Connect(io, port));
    std::vector<bool> busy(sockets.size(), false);
    int count = 0;
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (count < expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (busy[i]) continue;
            sockets[i].non_blocking(true);
            char head[13] = {};
            beast::error_code error;
            const std::size_t got = sockets[i].receive(net::buffer(head, 12), tcp::socket::message_peek, error);
            if (got == 12 && std::string(head) == "HTTP/1.1 503") busy[i] = true, ++count;
        }
    }
    return count;
}

const std::string kUnmasked = std::string("\x81\x05hello", 7);        // a client's frames must be masked
const std::string kReservedBits = std::string("\xf1\x80\0\0\0\0", 6);  // RSV1-3 set, no extension agreed
const std::string kBadOpcode = std::string("\x83\x80\0\0\0\0", 6);     // opcode 3 is reserved
const std::string kLongControl = std::string("\x89\xfe\0\x80\0\0\0\0", 8);  // a ping longer than 125 bytes

class LiveServerTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
};

TEST_F(LiveServerTest, ClosesEachBadClientWithItsReason) {
    RunningServer server(scratch.path().string());
    const unsigned short port = server.Port();
    for (const std::string& frame : {kUnmasked, kReservedBits, kBadOpcode, kLongControl})
        EXPECT_EQ(MalformedFrame(port, frame), websocket::close_code::protocol_error);
    EXPECT_EQ(OversizedMessage(port), websocket::close_code::too_big);
    const std::string listen = R"({"type":"listen","rate":16000})";
    EXPECT_EQ(Messages(port, {{false, "{not json"}}), websocket::close_code::policy_error);
    EXPECT_EQ(Messages(port, {{false, R"({"type":"listen","rate":1})"}}), websocket::close_code::policy_error);
    EXPECT_EQ(Messages(port, {{true, Silence(100)}}), websocket::close_code::policy_error);  // audio before listen
    EXPECT_EQ(Messages(port, {{false, listen}, {true, "abc"}}), websocket::close_code::bad_payload);
    // 8 s of audio at once is past 4x real time with a second's burst.
    std::vector<std::pair<bool, std::string>> fast{{false, listen}};
    for (int i = 0; i < 8; ++i) fast.push_back({true, Silence(16000)});
    EXPECT_EQ(Messages(port, fast), websocket::close_code::policy_error);
    EXPECT_TRUE(GarbageIsClosed(port));
    // A text the server declines is answered; the connection stays.
    WsClient declined(port);
    for (const char* text : {R"({"type":"say","text":""})", R"({"type":"say","text":"\u0007"})"}) {
        declined.SendText(text);
        std::string answer;
        ASSERT_FALSE(declined.Read(answer)) << text;
        EXPECT_EQ(nlohmann::json::parse(answer).value("type", ""), "error") << text;
    }
}

TEST_F(LiveServerTest, RefusesClientsPastTheLimitAndDropsOnesThatDoNotRead) {
    ServeLimits limits;
    limits.maxQueuedBytes = 256 * 1024;
    RunningServer server(scratch.path().string(), limits);
    EXPECT_EQ(BusyAnswers(server.Port(), 100, 100 - limits.maxClients), 100 - limits.maxClients);
    EXPECT_TRUE(NonReaderIsDropped(server.Port(), server));
    for (int i = 0; i < 100 && server.Counts().clients > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(server.Counts().clients, 0);
}

// Streams seconds of audio at real-time pace in 20 ms chunks; returns the
// longest wait for a frame from the chunk that completed it, in seconds.
double StreamAtRealTime(WsClient& client, double seconds, int& frames) {
    client.SendText(R"({"type":"listen","rate":16000})");
    const std::string chunk = Silence(320);
    const auto start = std::chrono::steady_clock::now();
    double longest = 0;
    frames = 0;
    for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
        std::this_thread::sleep_until(start + i * 20ms);
        const auto sent = std::chrono::steady_clock::now();
        client.SendBinary(chunk.data(), chunk.size());
        const int due = (i + 1) * 30 / 50;
        for (; frames < due; ++frames) {
            std::string message;
            if (client.Read(message)) return 1e9;
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
        }
    }
    return longest;
}

TEST_F(LiveServerTest, AGoodClientKeepsItsFramesWhileOthersMisbehave) {
    ServeLimits limits;
    limits.maxQueuedBytes = 256 * 1024;
    RunningServer server(scratch.path().string(), limits);
    const unsigned short port = server.Port();
    // Connected before the others crowd the server, which refuses
    // connections past its limit.
    WsClient good(port);
    std::atomic<bool> done{false};
    long grownBy = 0;
    std::thread abuse([&] {
        long warm = 0;
        for (int round = 0; !done; ++round) {
            if (round == 1) warm = ResidentBytes();
            MalformedFrame(port, kReservedBits);
            OversizedMessage(port);
            GarbageIsClosed(port);
            BusyAnswers(port, 100, 84);
            NonReaderIsDropped(port, server);
            if (round >= 1) grownBy = ResidentBytes() - warm;
        }
    });
    int frames = 0;
    const double longest = StreamAtRealTime(good, 6, frames);
    done = true;
    abuse.join();
    EXPECT_EQ(frames, 180);
    // Generous beside the milliseconds it takes: a server held up by the
    // others would miss it by far.
    EXPECT_LT(longest, 0.5);
    EXPECT_LT(grownBy, kGrowthBound);
    EXPECT_GE(server.Counts().refused, 84);
    EXPECT_GE(server.Counts().dropped, 1);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));  // the server wrote nothing
}

}  // namespace
}  // namespace Tavora::Tool::Testing
