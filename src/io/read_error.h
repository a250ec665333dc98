// Why a file was refused, and the byte offset of the field at fault: what
// every reader of outside data reports, and what the tool shows.
#pragma once

#include <cstdint>
#include <string>

namespace Tavora {

struct ReadError {
    std::string what;
    std::uint64_t offset = 0;
};

}  // namespace Tavora
