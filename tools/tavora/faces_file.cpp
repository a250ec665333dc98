/*
 * Converts a Topology to the bytes of a faces file and back, and derives where that file sits
 * beside a model. Encoding writes its input unchecked, field after field; decoding tests size,
 * magic, version and exact length before it reads triangles, and throws at the first mismatch.
 * Both work on byte vectors in memory and leave file access to the caller.
 */
#include "faces_file.h"

#include <cstdint>

#include "io/byte_order.h"
#include "tool_error.h"

namespace Tavora::Tool {

namespace {

constexpr std::size_t kHeader = 16;
// Three 4-byte indices and one material byte, packed without padding.
constexpr std::size_t kRecord = 13;

void Put(std::vector<unsigned char>& out, std::uint32_t v) {
    unsigned char bytes[4];
    ByteOrder::StoreU32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

std::uint32_t Get(const std::vector<unsigned char>& in, std::size_t at) { return ByteOrder::LoadU32(in.data() + at); }

}  // namespace

std::vector<unsigned char> EncodeFaces(const Topology& topology) {
    std::vector<unsigned char> out;
    out.reserve(kHeader + kRecord * topology.triangles.size());
    Put(out, kFacesMagic);
    Put(out, 1);
    Put(out, topology.vertexCount);
    Put(out, static_cast<std::uint32_t>(topology.triangles.size()));
    for (const Triangle& t : topology.triangles) {
        for (std::uint32_t v : t.v) Put(out, v);
        out.push_back(static_cast<unsigned char>(t.material));
    }
    return out;
}

Topology DecodeFaces(const std::vector<unsigned char>& bytes, const std::string& path) {
    if (bytes.size() < kHeader)
        throw FileError(path, "not a faces file: " + std::to_string(bytes.size()) + " bytes, the header alone has 16");
    if (Get(bytes, 0) != kFacesMagic) throw FileError(path, "not a faces file: unknown magic (byte offset 0)");
    if (Get(bytes, 4) != 1)
        throw FileError(path, "unsupported faces file version " + std::to_string(Get(bytes, 4)) + " (byte offset 4)");
    Topology topology;
    topology.vertexCount = Get(bytes, 8);
    const std::uint64_t count = Get(bytes, 12);
    // Exact equality rejects both truncated files and trailing bytes: 2 triangles need 16 + 26 =
    // 42. It has to precede the resize, so that a damaged count cannot ask for a huge allocation.
    // The 64-bit count matters too, as 13 * 330382100 would wrap to 4 in 32 bits.
    if (bytes.size() != kHeader + kRecord * count)
        throw FileError(path, "size " + std::to_string(bytes.size()) + " does not match " + std::to_string(count) +
                                  " triangles (byte offset 12)");
    topology.triangles.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeader + kRecord * i;
        Triangle& t = topology.triangles[i];
        for (int k = 0; k < 3; ++k) {
            t.v[k] = Get(bytes, at + 4 * k);
            // A vertexCount of 0 therefore admits no triangle, while repeated indices within one
            // triangle pass.
            if (t.v[k] >= topology.vertexCount)
                throw FileError(path, "triangle " + std::to_string(i) + " names vertex " + std::to_string(t.v[k]) +
                                          " of " + std::to_string(topology.vertexCount) + " (byte offset " +
                                          std::to_string(at + 4 * k) + ")");
        }
        const unsigned m = bytes[at + 12];
        // Material::Count is 10, so bytes 0 to 9 pass. The order of the enumerators is thereby
        // part of the file format.
        if (m >= static_cast<unsigned>(Material::Count))
            throw FileError(path, "triangle " + std::to_string(i) + " has unknown material " + std::to_string(m) +
                                      " (byte offset " + std::to_string(at + 12) + ")");
        t.material = static_cast<Material>(m);
    }
    return topology;
}

std::string FacesPathFor(const std::string& modelPath) {
    const std::size_t slash = modelPath.find_last_of("/\\");
    const std::size_t dot = modelPath.find_last_of('.');
    // A dot before the last separator belongs to a folder: "a.b/head" has no extension and gives
    // "a.b/head.faces".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? modelPath.substr(0, dot) : modelPath) + ".faces";
}

}  // namespace Tavora::Tool
