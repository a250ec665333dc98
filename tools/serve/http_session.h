// One HTTP connection: GET requests for the folder's files and the live
// page, until the page upgrades it to the WebSocket at /live.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "serve/server_state.h"

namespace Tavora::Tool {

void StartHttpSession(boost::asio::ip::tcp::socket socket, ServerState& state, ClientSlot slot);

// Answers 503 and closes: the server has its limit of clients.
void RefuseClient(boost::asio::ip::tcp::socket socket);

}  // namespace Tavora::Tool
