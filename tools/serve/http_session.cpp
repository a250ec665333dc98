/*
 * Serves one client connection as a chain of asynchronous steps: Read waits for a request, OnRead
 * checks and routes it, Answer picks the content, and Send writes it and returns to Read if the
 * connection is kept. Each pending operation holds a shared pointer to the session, which
 * therefore lives until no step is outstanding. A WebSocket upgrade ends the chain by moving the
 * stream and the client slot on to StartWebSocket. Clients over the limit get a fixed 503 without
 * a session.
 */
#include "serve/http_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "serve/file_lookup.h"
#include "serve/listen_address.h"
#include "serve/page_files.h"
#include "serve/ws_session.h"

namespace Tavora::Tool {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// In bytes; a longer header fails the read, and the connection is closed without an answer.
constexpr std::size_t kHeaderLimit = 8 * 1024;
// A request, or the wait for the next on a kept-alive connection: short,
// since every connection holds one of the server's few places.
constexpr auto kRequestTimeout = std::chrono::seconds(10);

using Request = http::request<http::empty_body>;

std::string_view Target(const Request& request) { return {request.target().data(), request.target().size()}; }

// Every response built from a request passes through here. Copying the request's keep-alive wish
// matters later: Send decides from the response whether to read again or close.
template <class Body>
void SetCommonHeaders(http::response<Body>& response, const Request& request) {
    response.set(http::field::server, "tavora");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(request.keep_alive());
}

http::response<http::string_body> Status(const Request& request, http::status status) {
    http::response<http::string_body> response{status, request.version()};
    SetCommonHeaders(response, request);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    // HTTP requires a 405 to list the methods that are allowed.
    if (status == http::status::method_not_allowed) response.set(http::field::allow, "GET");
    response.body() = std::string(http::obsolete_reason(status)) + "\n";
    // Sets Content-Length from the body, so it must come after the body is filled; without a
    // length the client could find the end only by the connection closing.
    response.prepare_payload();
    return response;
}

http::response<http::string_body> Bytes(const Request& request, const PageFile& file, const std::string& name) {
    http::response<http::string_body> response{http::status::ok, request.version()};
    SetCommonHeaders(response, request);
    // The empty name is the folder itself, which has no extension to judge by, so it is typed as
    // the HTML page.
    response.set(http::field::content_type, ContentTypeOf(name.empty() ? "live.html" : name));
    response.body().assign(reinterpret_cast<const char*>(file.data), file.size);
    response.prepare_payload();
    return response;
}

// Whether a request may be answered. On a loopback address it must name a
// loopback host: otherwise a page of another site whose name was made to
// point here (DNS rebinding) could read the folder. A WebSocket comes from
// the server's own page or from a client that is no browser (without an
// Origin): any page may open one to any address.
bool Allowed(const Request& request, bool loopback) {
    // A missing Host reads as an empty string, which is no loopback host, so such a request is
    // refused on a loopback address.
    const beast::string_view field = request[http::field::host];
    const std::string host(field.data(), field.size());
    if (loopback && !LoopbackHost(host)) return false;
    if (!beast::websocket::is_upgrade(request)) return true;
    const auto origin = request.find(http::field::origin);
    return origin == request.end() || origin->value() == "http://" + host;
}

// The file opened without following a link at its last name (its real
// path has none), as a body; nothing when it is not a regular file.
std::optional<http::file_body::value_type> OpenBody(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Asks the open descriptor, not the path, so the file checked is the file sent even if the
    // name is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    beast::file file;
    // From here the file object owns the descriptor and closes it on every return, so there is no
    // more close by hand.
    file.native_handle(fd);
    http::file_body::value_type body;
    beast::error_code error;
    body.reset(std::move(file), error);
    if (error) return std::nullopt;
    return body;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, ServerState& state, ClientSlot slot)
        : stream_(std::move(socket)), state_(state), slot_(std::move(slot)) {}

    void Read() {
        // A parser reads a single message, so each request gets a new one. The buffer stays, since
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        // Only requests without a body are accepted; one that announces a body fails the read.
        parser_->body_limit(0);
        // Starts the deadline anew for each request. It also covers writing the response, since
        // Send sets none of its own.
        stream_.expires_after(kRequestTimeout);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
    }

private:
    void OnRead(beast::error_code error, std::size_t) {
        if (error) return Shutdown();
        Request request = parser_->release();
        if (!Allowed(request, state_.loopback)) return Send(Status(request, http::status::forbidden));
        if (beast::websocket::is_upgrade(request)) {
            // A refused target has an empty relative name, so this one comparison turns it away
            // too.
            if (NameInFolder(Target(request)).relative != "live" || request.method() != http::verb::get)
                return Send(Status(request, http::status::not_found));
            // The stream's deadline would otherwise go along to the WebSocket and cut it off after
            // ten seconds.
            stream_.expires_never();
            // Stream and slot are moved out, so this session must not touch them again; it ends
            // when this handler lets go of it.
            return StartWebSocket(std::move(stream_), std::move(request), state_, std::move(slot_));
        }
        if (request.method() != http::verb::get) return Send(Status(request, http::status::method_not_allowed));
        Answer(request);
    }

    // Chooses the content in a fixed order: the live page's own files, then the folder, then the
    // shared player files. A file in the folder therefore wins over a shared one of the same name
    // but cannot replace the live page's.
    void Answer(const Request& request) {
        const FileLookup name = NameInFolder(Target(request));
        if (name.status != 200) return Send(Status(request, static_cast<http::status>(name.status)));
        if (auto own = LivePageFile(name.relative)) return Send(Bytes(request, *own, name.relative));
        const FileLookup found = LookUpFile(state_.realRoot, Target(request));
        if (found.status == 200) {
            if (auto body = OpenBody(found.file)) {
                http::response<http::file_body> response{http::status::ok, request.version()};
                SetCommonHeaders(response, request);
                response.set(http::field::content_type, ContentTypeOf(name.relative));
                response.body() = std::move(*body);
                response.prepare_payload();
                return Send(std::move(response));
            }
        } else if (found.status == 404) {
            // Tried only when the name was not found; a 403 stays a 403.
            if (auto shared = PlayerSharedFile(name.relative)) return Send(Bytes(request, *shared, name.relative));
        }
        // Also reached when the lookup succeeded but the file could not be opened, which is
        // answered as 404.
        Send(Status(request, static_cast<http::status>(found.status == 200 ? 404 : found.status)));
    }

    template <class Body>
    void Send(http::response<Body>&& response) {
        // The write refers to the message until it completes, so the handler shares ownership of
        // it.
        auto message = std::make_shared<http::response<Body>>(std::move(response));
        http::async_write(stream_, *message, [self = shared_from_this(), message](beast::error_code error, std::size_t) {
            if (error || message->need_eof()) return self->Shutdown();
            self->Read();
        });
    }

    void Shutdown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    ServerState& state_;
    ClientSlot slot_;
};

}  // namespace

void StartHttpSession(tcp::socket socket, ServerState& state, ClientSlot slot) {
    // Frames are small and due at once: no waiting to gather them (Nagle).
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<HttpSession>(std::move(socket), state, std::move(slot))->Read();
}

void RefuseClient(tcp::socket socket) {
    // Static because the write still uses the text after this function has returned.
    static const std::string kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\nRetry-After: 5\r\n\r\n";
    auto held = std::make_shared<tcp::socket>(std::move(socket));
    boost::asio::async_write(*held, boost::asio::buffer(kBusy), [held](beast::error_code, std::size_t) {
        beast::error_code ignored;
        held->shutdown(tcp::socket::shutdown_both, ignored);
        held->close(ignored);
    });
}

}  // namespace Tavora::Tool
