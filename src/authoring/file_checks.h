// Telling the engine's files apart and checking them before a load: what
// was wrong, and at which byte, as the engine's readers report it. The
// tools need no format constants of their own this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/read_error.h"

namespace Tavora::Authoring {

using Tavora::ReadError;

enum class FileKind { PackedModel, FixedModel, Tree, Sequence, Unknown };

// The kind named by the first word (little-endian); Unknown for fewer than
// four bytes or a word of none of the engine's files.
FileKind KindOf(const void* data, std::size_t size);

// The first fault a load would find, or nothing for a file that every load
// of its kind accepts.
std::optional<ReadError> CheckModelImage(const void* data, std::size_t size);
std::optional<ReadError> CheckTreeFile(const void* data, std::size_t size);
std::optional<ReadError> CheckSequenceFile(const void* data, std::size_t size);

// What a model image holds, as loaded for editing (every influence kept).
struct ModelSummary {
    struct Joint {
        std::string name;
        std::optional<std::string> parent;  // none for a root
        int tag = 0;
    };
    struct VertexSet {
        std::string name;
        std::size_t members = 0;  // as stored: a list counts its entries
    };
    std::int32_t vertices = 0;
    std::size_t skinVertices = 0, staticVertices = 0, influences = 0;
    std::uint32_t flags = 0;  // the image's flags word
    std::vector<std::string> muscles;
    std::vector<Joint> joints;
    std::vector<VertexSet> vertexSets;
    bool neckZones = false;  // the engine found and bound neck zones
};

// Loads the image once for editing; a refused image gives its fault.
struct ModelInspection {
    std::optional<ReadError> error;
    ModelSummary summary;  // empty when refused
};
ModelInspection InspectModelImage(const void* data, std::size_t size);

}  // namespace Tavora::Authoring
