// Constants of the sequence file format shared by its reader and writer,
// and the check of a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/read_error.h"

namespace Tavora {

inline constexpr std::uint32_t kSequenceMagic = 0x46534D4Du;  // "MMSF"
inline constexpr std::uint32_t kSequenceVersion = 3;
inline constexpr std::size_t kSequenceHeaderSize = 32;

// Loads the file in memory into a scratch sequencer and reports the first
// fault, or nothing for a file that every load accepts.
std::optional<ReadError> ValidateSequenceFile(const void* data, std::size_t size);

}  // namespace Tavora
