// The two model image formats: the packed image (read and written) and the
// fixed-record image (read only). Images come from outside, so the reader
// checks every record against the byte count, every count against the bytes
// left before it allocates, and every index against its range; a refused
// image comes with what was wrong and the byte offset where it was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "io/read_error.h"
#include "math/math3d_ops.h"
#include "model/model.h"

namespace Tavora {

inline constexpr std::uint32_t kPackedMagic = 0x37D30DC0u;
inline constexpr std::uint32_t kFixedMagic = 0xAD5A018Du;

// Flags word of a packed image.
inline constexpr std::uint32_t kFlagSplines = 1u << 0;       // muscles carry falloff curves
inline constexpr std::uint32_t kFlagWideInfluences = 1u << 1; // influences carry a stored weight
inline constexpr std::uint32_t kApplicationFlags = 0xFFF0u;  // kept with the model, written back

// How the skin influences are prepared while reading. Playback prunes them
// (vertices left without influence become static vertices); editing keeps
// every influence of the image.
struct ReadOptions {
    bool playback = false;
    float threshold = Math3D::kEpsilon;
    std::int32_t maxInfluences = -1;  // compared unsigned: -1 is no limit
};

// Replace the model's components with those of an image of the given kind.
// On failure the model holds whatever was read before the fault; callers
// discard it. Memory exhaustion is reported as an error too.
std::optional<ReadError> ReadPackedImage(const unsigned char* image, std::size_t size, const ReadOptions& options,
                                          Model& model);
std::optional<ReadError> ReadFixedImage(const unsigned char* image, std::size_t size, const ReadOptions& options,
                                         Model& model);

// Either kind, told apart by the first word.
std::optional<ReadError> ReadModelImage(const void* image, std::size_t size, const ReadOptions& options,
                                         Model& model);

// Reads the image into a scratch model and reports the first fault, or
// nothing for an image that every load accepts.
std::optional<ReadError> ValidateModelImage(const void* image, std::size_t size);

// Bytes of the packed image of the model. Brings every vertex set into both
// representations first (a bitset's list is rebuilt ascending, a list gets
// its bitset), so the count is exactly what WritePackedImage writes next.
std::size_t PackedImageSize(Model& model);

// Writes the packed image into out, which holds at least PackedImageSize
// bytes. Influences are written in the wide form, with their weights, when
// the model's flags have kFlagWideInfluences (a model read from such an
// image), else in the 8-byte form. Falloff curves of more than ten keys do not fit a muscle record:
// the model is then not written and the result is false.
bool WritePackedImage(Model& model, unsigned char* out);

}  // namespace Tavora
