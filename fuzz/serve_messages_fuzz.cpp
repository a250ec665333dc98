// What the live server reads from a client: any bytes as a WebSocket text
// message, as audio, and as a request target. Nothing throws, and a target
// either is refused or names a path below the folder without "..".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "serve/client_message.h"
#include "serve/file_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tavora::Tool;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ClientMessage message = ParseClientMessage(text, 100);
    if (const auto* say = std::get_if<SayRequest>(&message))
        if (say->text.empty()) std::abort();
    std::vector<std::int16_t> samples;
    const bool even = size % 2 == 0;
    if (DecodeSamples(data, size, samples) != even || samples.size() != (even ? size / 2 : 0)) std::abort();
    const FileLookup found = NameInFolder(text);
    if (found.status == 200) {
        const std::string& r = found.relative;
        if (!r.empty() && (r.front() == '/' || r.back() == '/')) std::abort();
        if (r == ".." || r.rfind("../", 0) == 0 || r.find("/../") != std::string::npos ||
            (r.size() >= 3 && r.compare(r.size() - 3, 3, "/..") == 0) || r.find('\0') != std::string::npos)
            std::abort();
    }
    return 0;
}
