/*
 * Parses the address to listen on and decides what counts as loopback. ParseListenAddress splits
 * the text at its last colon and checks each half; LoopbackHost strips port and brackets from a
 * Host header and passes the rest to IsLoopback. Both rely on AddressOf, so they agree on what an
 * IP address is.
 */
#include "serve/listen_address.h"

#include <optional>

#include <boost/asio/ip/address.hpp>

#include "common/text_check.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

// The address the whole text writes: Asio reads only up to a NUL, which
// would let "127.0.0.1\0.example.com" pass for the loopback.
std::optional<boost::asio::ip::address> AddressOf(const std::string& text) {
    boost::system::error_code error;
    const boost::asio::ip::address ip = boost::asio::ip::make_address(text, error);
    if (error || text.find('\0') != std::string::npos) return std::nullopt;
    return ip;
}

}  // namespace

ListenAddress ParseListenAddress(const std::string& text) {
    const auto bad = [&text](const std::string& why) {
        return ToolError("--serve " + Printable(text) + ": " + why + " (write ADDR:PORT, such as 127.0.0.1:8080)");
    };
    // The last colon, because an IPv6 address has its own: "[::1]:8080" splits into "[::1]" and
    // "8080".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) throw bad("no port");
    ListenAddress address;
    address.host = text.substr(0, colon);
    if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']')
        address.host = address.host.substr(1, address.host.size() - 2);
    else if (address.host.find(':') != std::string::npos)
        throw bad("an IPv6 address goes in brackets");
    if (!AddressOf(address.host)) throw bad("not an IP address");
    const std::string port = text.substr(colon + 1);
    // The length and digit tests come first so that stoul can neither throw nor overflow; "65536"
    // passes them and fails the comparison.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) > 65535)
        throw bad("the port must be a number from 0 to 65535");
    address.port = static_cast<unsigned short>(std::stoul(port));
    return address;
}

bool IsLoopback(const std::string& host) {
    const std::optional<boost::asio::ip::address> ip = AddressOf(host);
    return ip && ip->is_loopback();
}

bool LoopbackHost(std::string_view host) {
    std::string name(host);
    if (!name.empty() && name.front() == '[') {
        const std::size_t end = name.find(']');
        // An opening bracket without its partner gives an empty name, which is not loopback.
        name = end == std::string::npos ? std::string() : name.substr(1, end - 1);
    } else if (const std::size_t colon = name.rfind(':'); colon != std::string::npos) {
        name = name.substr(0, colon);
    }
    // No name is resolved: apart from the exact word "localhost", only a literal address can
    // match.
    return name == "localhost" || IsLoopback(name);
}

}  // namespace Tavora::Tool
