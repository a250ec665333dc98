// The live server's addresses: any bytes as `--serve ADDR:PORT` give an
// address or a ToolError, an address accepted names an IP address and a
// port and reads back the same once written again, the server's own
// loopback address passes its Host check, and the Host check passes no
// name a DNS record could point elsewhere (only addresses and localhost).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/asio/ip/address.hpp>

#include "common/tool_error.h"
#include "serve/listen_address.h"

namespace {

using Tavora::Tool::ListenAddress;

std::string Written(const ListenAddress& a) {
    const bool v6 = a.host.find(':') != std::string::npos;
    return (v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

// Whether a Host value names no host a DNS record could hold: a bracketed
// or bare IPv6 address, dotted digits or localhost, before any port.
bool NamesNoDnsRecord(const std::string& host) {
    if (!host.empty() && host.front() == '[') return true;
    const std::string name = host.substr(0, host.rfind(':'));
    return name == "localhost" || name.find(':') != std::string::npos ||
           name.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (LoopbackHost(text) && !NamesNoDnsRecord(text)) std::abort();
    ListenAddress address;
    try {
        address = ParseListenAddress(text);
    } catch (const ToolError&) {
        return 0;
    }
    boost::system::error_code error;
    boost::asio::ip::make_address(address.host, error);
    if (error || address.host.find('\0') != std::string::npos) std::abort();
    const ListenAddress again = ParseListenAddress(Written(address));
    if (again.host != address.host || again.port != address.port) std::abort();
    if (IsLoopback(address.host) && (!LoopbackHost(text) || !LoopbackHost(Written(address)))) std::abort();
    return 0;
}
