// One client of the WebSocket at /live: audio in, frames out ("listen"),
// and text in, sound and frames out ("say"), within the server's limits.
// Messages to the client (text):
//   one JSON object a frame (what the work's stream or speech gives)
//   {"type":"say","rate":R,"samples":N}  sound follows as binary messages of
//                                        16-bit little-endian mono samples,
//                                        with its frames as {"say":FRAME}
//   {"type":"said"}                      the end of that sound
//   {"type":"stopped"}                   the frames of a stopped stream are all sent
//   {"type":"error","message":"..."}     a request refused; the connection stays
// A client that breaks the protocol is closed with a reason.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include "serve/server_state.h"

namespace Tavora::Tool {

void StartWebSocket(boost::beast::tcp_stream stream, boost::beast::http::request<boost::beast::http::empty_body> request,
                    ServerState& state, ClientSlot slot);

}  // namespace Tavora::Tool
