/*
 * Runs one WebSocket client as a chain of asynchronous steps: a read handles one message and then
 * starts the next read, while a timer drives the speech. Replies from both go through one queue,
 * since only one write may be under way at a time. The pending handlers hold the session by shared
 * pointer, so it lives until the last of them has run. Once closing_ is set nothing more is read
 * or queued, and the connection ends by a queued close frame or at once by Stop.
 */
#include "serve/ws_session.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "common/tool_error.h"
#include "serve/client_message.h"
#include "serve/say_playback.h"

namespace Tavora::Tool {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

// Should stay well below sayLeadSeconds, so that a late tick still finds sound waiting at the
// client.
constexpr auto kSayTick = std::chrono::milliseconds(50);
constexpr auto kIdleTimeout = std::chrono::seconds(30);

std::string ErrorLine(const std::string& message) {
    return nlohmann::json{{"type", "error"}, {"message", message}}.dump();
}

struct Outgoing {
    std::string bytes;
    bool binary = false;
    std::optional<websocket::close_reason> close;  // a close frame instead of a message
};

using HttpRequest = beast::http::request<beast::http::empty_body>;

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    // The timer runs on the stream's executor. The members have no lock, so handlers of one
    // session must not run at the same time.
    WsSession(beast::tcp_stream stream, ServerState& state, ClientSlot slot)
        : ws_(std::move(stream)), state_(state), slot_(std::move(slot)), timer_(ws_.get_executor()) {}

    void Start(const HttpRequest& request) {
        // A client that answers nothing, not even pings, gives its place up.
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.idle_timeout = kIdleTimeout;
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.read_message_max(state_.limits.maxMessageBytes);
        ws_.auto_fragment(false);
        beast::error_code ignored;
        // A failure here is ignored: the connection then keeps the system's buffer size.
        ws_.next_layer().socket().set_option(
            boost::asio::socket_base::send_buffer_size(state_.limits.socketSendBuffer), ignored);
        ws_.async_accept(request, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
    }

private:
    void OnAccept(beast::error_code error) {
        if (!error) Read();
    }

    void Read() {
        ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code error, std::size_t) {
        if (error) {
            // A regular close and the abort that follows Stop are not counted; other read errors
            // are, such as a message over read_message_max.
            if (error != websocket::error::closed && error != boost::asio::error::operation_aborted) ++state_.closed;
            return Stop();
        }
        // A timer tick or a failed write may have ended the session while this read was pending;
        // its message is then discarded.
        if (closing_) return;
        const auto data = buffer_.data();
        if (ws_.got_text())
            OnText(std::string_view(static_cast<const char*>(data.data()), data.size()));
        else
            OnBinary(data.data(), data.size());
        // Only now, as the handlers above read straight from the buffer; left in, these bytes
        // would stand before the next message.
        buffer_.consume(buffer_.size());
        if (!closing_) Read();
    }

    void OnText(std::string_view text) {
        const ClientMessage message = ParseClientMessage(text, state_.limits.maxSayChars);
        // An answerable refusal costs the client only an error line; any other closes the
        // connection.
        if (const auto* refused = std::get_if<RefusedMessage>(&message)) {
            if (refused->answerable) return Send(ErrorLine(refused->reason), false);
            return Close(websocket::close_code::policy_error, refused->reason);
        }
        if (const auto* listen = std::get_if<ListenRequest>(&message)) return StartListening(listen->rate);
        if (std::holds_alternative<StopRequest>(message)) return StopListening();
        StartSaying(std::get<SayRequest>(message).text);
    }

    void OnBinary(const void* data, std::size_t size) {
        if (!stream_) return Close(websocket::close_code::policy_error, "audio before \"listen\"");
        if (!DecodeSamples(data, size, samples_)) return Close(websocket::close_code::bad_payload, "odd-sized audio");
        received_ += static_cast<double>(samples_.size());
        const double elapsed = std::chrono::duration<double>(Clock::now() - listenStart_).count();
        const ServeLimits& limits = state_.limits;
        // The pace is measured over the whole stream since "listen", so a pause earns allowance.
        // At 16000 Hz with speed 4 and burst 1, 0.5 seconds allow 16000 * (4 * 0.5 + 1) = 48000
        // samples.
        if (received_ > listenRate_ * (limits.maxAudioSpeed * elapsed + limits.audioBurstSeconds))
            return Close(websocket::close_code::policy_error, "audio faster than real time allows");
        stream_->Feed(samples_.data(), samples_.size());
        // The lines are a vector of their own, so the loop can go on even if a Send stops the
        // session and resets stream_.
        for (std::string& line : stream_->TakeLines()) Send(std::move(line), false);
    }

    void StartListening(int rate) {
        try {
            // A second "listen" replaces the stream without finishing it. If this throws, the
            // former stream and its pace stay as they were.
            stream_ = state_.work.listen(rate);
        } catch (const ToolError& e) {
            return Send(ErrorLine(e.what()), false);
        }
        listenRate_ = rate;
        received_ = 0;
        listenStart_ = Clock::now();
    }

    void StopListening() {
        if (stream_) {
            // Finish comes before TakeLines so that the last frames are included, and "stopped"
            // follows them in the queue. It is sent even when no stream was open.
            stream_->Finish();
            for (std::string& line : stream_->TakeLines()) Send(std::move(line), false);
            stream_.reset();
        }
        Send(R"({"type":"stopped"})", false);
    }

    void StartSaying(const std::string& text) {
        try {
            // The speech is made before emplace touches playback_, so a failed "say" leaves an
            // earlier one playing; a successful one replaces it.
            playback_.emplace(state_.work.say(text), state_.limits.sayLeadSeconds);
        } catch (const ToolError& e) {
            return Send(ErrorLine(e.what()), false);
        }
        Send(playback_->Header(), false);
        // Taken after the speech is made, so the time that took does not count as playing time.
        sayStart_ = Clock::now();
        SayTick();
    }

    void SayTick() {
        // Sending the header may already have stopped the session and cleared playback_.
        if (!playback_ || closing_) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - sayStart_).count();
        for (SayPiece& piece : playback_->Due(elapsed)) Send(std::move(piece.bytes), piece.binary);
        if (playback_->Done()) {
            playback_.reset();
            return Send(R"({"type":"said"})", false);
        }
        // Setting the expiry cancels a wait still pending from an earlier "say"; its handler gets
        // an error and does not tick, so one chain of ticks remains.
        timer_.expires_after(kSayTick);
        timer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error) self->SayTick();
        });
    }

    void Send(std::string bytes, bool binary) {
        if (closing_) return;  // after a close frame, nothing more
        // Counts the message being written too, until OnWrite takes it off; a client that reads
        // too slowly lets the sum grow past the limit.
        queuedBytes_ += bytes.size();
        if (queuedBytes_ > state_.limits.maxQueuedBytes) {
            ++state_.dropped;
            return Stop();
        }
        queue_.push_back({std::move(bytes), binary, std::nullopt});
        // A size of 1 means no write was under way; otherwise OnWrite starts this one in its turn.
        if (queue_.size() == 1) WriteNext();
    }

    void Close(websocket::close_code code, const std::string& reason) {
        if (closing_) return;
        ++state_.closed;
        closing_ = true;
        playback_.reset();
        stream_.reset();
        websocket::close_reason why(code);
        // A close frame's payload is at most 125 bytes, its reason UTF-8:
        // cut before a character that would cross the limit.
        std::size_t cut = std::min<std::size_t>(reason.size(), 120);
        while (cut > 0 && cut < reason.size() && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
        why.reason = reason.substr(0, cut);
        // Queued behind the messages already waiting, so an error line or frames sent before still
        // arrive first.
        queue_.push_back({{}, false, why});
        if (queue_.size() == 1) WriteNext();
    }

    void WriteNext() {
        Outgoing& next = queue_.front();
        if (next.close)
            return ws_.async_close(*next.close, [self = shared_from_this()](beast::error_code e) { self->OnWrite(e, 0); });
        // Set before each write, since sound and JSON alternate in the queue and the stream keeps
        // the last setting.
        ws_.binary(next.binary);
        ws_.async_write(boost::asio::buffer(next.bytes), beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
    }

    void OnWrite(beast::error_code error, std::size_t) {
        if (error) return Stop();
        // The front stays in the queue until its write ends, because the write refers to its
        // bytes; adding to the back of a deque does not move it.
        queuedBytes_ -= queue_.front().bytes.size();
        const bool wasClose = queue_.front().close.has_value();
        queue_.pop_front();
        if (wasClose) return Stop();
        if (!queue_.empty()) WriteNext();
    }

    // Ends the connection at once: pending operations fail and release the session.
    void Stop() {
        // The queue is left alone, as a write under way may still refer to its front.
        closing_ = true;
        playback_.reset();
        stream_.reset();
        timer_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    // Declared before timer_, which is built from its executor.
    websocket::stream<beast::tcp_stream> ws_;
    // Must outlive the session, as must the count that slot_ gives its place back to on
    // destruction.
    ServerState& state_;
    ClientSlot slot_;
    boost::asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::deque<Outgoing> queue_;
    std::size_t queuedBytes_ = 0;
    bool closing_ = false;
    std::unique_ptr<FrameStream> stream_;
    int listenRate_ = 0;
    double received_ = 0;
    Clock::time_point listenStart_;
    std::vector<std::int16_t> samples_;
    std::optional<SayPlayback> playback_;
    Clock::time_point sayStart_;
};

}  // namespace

void StartWebSocket(beast::tcp_stream stream, beast::http::request<beast::http::empty_body> request, ServerState& state,
                    ClientSlot slot) {
    // The session must be owned by a shared_ptr before Start, which calls shared_from_this; after
    // this line only its pending handlers keep it.
    std::make_shared<WsSession>(std::move(stream), state, std::move(slot))->Start(std::move(request));
}

}  // namespace Tavora::Tool
