// Constants of the tree file format shared by its reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/read_error.h"

namespace Tavora::TreeFormat {

inline constexpr uint32_t kMagic = 0x464C4D4D;        // "MMLF", written
inline constexpr uint32_t kAltMagic = 0x46504D4D;     // "MMPF", also read
inline constexpr uint32_t kVersion = 4;
inline constexpr int64_t kFileHeaderSize = 32;
inline constexpr int64_t kRecordHeaderSize = 32;

// Record flags; bits 9..31 carry the item's own flags word.
inline constexpr uint32_t kLinkRecord = 1u << 0;
inline constexpr uint32_t kHasChildren = 1u << 1;
inline constexpr uint32_t kHasSibling = 1u << 2;
inline constexpr uint32_t kHasCurve = 1u << 4;
inline constexpr uint32_t kHasAttachment = 1u << 8;
inline constexpr uint32_t kRecordBits = 0x1FFu;

// Curve block: flags, count, x[count], y[count], upper, lower.
inline constexpr uint32_t kCurveDisabled = 1u << 0;
inline constexpr int kMaxStoredPoints = 16;
inline constexpr int64_t CurveBlockSize(int points) { return 16 + 8 * static_cast<int64_t>(points); }

// Readers keep this much of a name and of a comment, terminator included.
inline constexpr int kNameBuffer = 64;
inline constexpr int kCommentBuffer = 256;

}  // namespace Tavora::TreeFormat

namespace Tavora {

// Loads the tree file in memory into a scratch tree and reports the first
// fault, or nothing for a file that a load accepts.
std::optional<ReadError> ValidateTreeFile(const void* data, std::size_t size);

}  // namespace Tavora
