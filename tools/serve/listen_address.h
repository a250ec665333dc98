// The ADDR:PORT of `--serve`: an IPv4 address, or an IPv6 one in brackets,
// and a port (0: any free one).
#pragma once

#include <string>
#include <string_view>

namespace Tavora::Tool {

struct ListenAddress {
    std::string host;  // without brackets
    unsigned short port = 0;
};

// Throws a ToolError naming the text unless it is ADDR:PORT with an IP
// address and a port in [0, 65535].
ListenAddress ParseListenAddress(const std::string& text);

// Whether the address is one of this machine's loopback addresses.
bool IsLoopback(const std::string& host);

// Whether a request's Host names this machine's loopback, with or without
// its port: "127.0.0.1:8080", "localhost", "[::1]:8080".
bool LoopbackHost(std::string_view host);

}  // namespace Tavora::Tool
