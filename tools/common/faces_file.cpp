#include "common/faces_file.h"

#include <cmath>
#include <cstdint>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

constexpr std::size_t kHeader = 16;
constexpr std::size_t kRecord1 = 13, kRecord2 = 15;
constexpr std::uint32_t kVersionPlain = 1;    // the fixed colours only
constexpr std::uint32_t kVersionSurfaces = 2;  // surfaces with colours of their own
constexpr float kColourFull = 255.0f;          // a colour byte at full intensity
constexpr std::size_t kSurfaceCountBytes = 4;  // the u32 surface count after the header (version 2)

// Where the fields sit, in bytes from the start of their part of the file.
struct HeaderLayout {
    std::size_t magic = 0;          // u32 kFacesMagic
    std::size_t version = 4;        // u32
    std::size_t vertexCount = 8;    // u32
    std::size_t triangleCount = 12;  // u32
};

struct SurfaceLayout {
    std::size_t red = 0, green = 1, blue = 2;  // u8 each
    std::size_t nameLength = 3;                // u8: bytes of name that follow
    std::size_t name = 4;                      // the name's first byte
};

struct RecordLayout {
    int vertexBytes = 4;           // the u32 index of vertex k (0 to 2) sits at vertexBytes * k
    std::size_t material = 12;     // u8
    std::size_t surfaceLow = 13;   // u16 surface, low byte (version 2)
    std::size_t surfaceHigh = 14;  // and high byte
};

constexpr HeaderLayout kHeaderAt{};
constexpr SurfaceLayout kSurfaceAt{};
constexpr RecordLayout kRecordAt{};

// The file's words are little-endian.
void Put(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

std::uint32_t Get(const std::vector<unsigned char>& in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

unsigned char ColourByte(float c) {
    return static_cast<unsigned char>(std::lround(kColourFull * (std::isfinite(c) ? Clamp01(c) : 0.0f)));
}

std::string At(std::size_t offset) { return " (byte offset " + std::to_string(offset) + ")"; }

}  // namespace

bool SurfaceNameOk(std::string_view name) {
    if (name.size() > kMaxSurfaceName) return false;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) return false;
            ++i;
            continue;
        }
        // The length of the sequence and the smallest code point it may
        // hold (no overlong forms); no surrogates, nothing past U+10FFFF.
        const int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 ? 1 : -1;
        if (extra < 0 || c > 0xf4 || i + static_cast<std::size_t>(extra) >= name.size()) return false;
        std::uint32_t code = c & (0x3fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(name[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3fu);
        }
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        if (code >= 0x80 && code < 0xa0) return false;  // C1 controls
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::vector<unsigned char> EncodeFaces(const Topology& topology) {
    const bool colours = !topology.surfaces.empty();
    if (topology.surfaces.size() > kMaxSurfaces)
        throw ToolError(std::to_string(topology.surfaces.size()) + " surfaces: a faces file holds at most " +
                        std::to_string(kMaxSurfaces));
    std::vector<unsigned char> out;
    out.reserve(kHeader + kSurfaceCountBytes + (colours ? kRecord2 : kRecord1) * topology.triangles.size());
    Put(out, kFacesMagic);
    Put(out, colours ? kVersionSurfaces : kVersionPlain);
    Put(out, topology.vertexCount);
    Put(out, static_cast<std::uint32_t>(topology.triangles.size()));
    if (colours) {
        Put(out, static_cast<std::uint32_t>(topology.surfaces.size()));
        for (const Surface& s : topology.surfaces) {
            if (!SurfaceNameOk(s.name)) throw ToolError("the surface name \"" + s.name + "\" cannot be stored");
            for (float c : {s.colour.r, s.colour.g, s.colour.b}) out.push_back(ColourByte(c));
            out.push_back(static_cast<unsigned char>(s.name.size()));
            out.insert(out.end(), s.name.begin(), s.name.end());
        }
    }
    for (const Triangle& t : topology.triangles) {
        for (std::uint32_t v : t.v) Put(out, v);
        out.push_back(static_cast<unsigned char>(t.material));
        if (!colours) continue;
        if (t.surface >= topology.surfaces.size())
            throw ToolError("a triangle names surface " + std::to_string(t.surface) + " of " +
                            std::to_string(topology.surfaces.size()));
        out.push_back(static_cast<unsigned char>(t.surface & 0xff));
        out.push_back(static_cast<unsigned char>(t.surface >> 8));
    }
    return out;
}

namespace {

// Checks the header's length, magic and version; returns the version.
std::uint32_t ReadHeader(const std::vector<unsigned char>& bytes, const std::string& path) {
    if (bytes.size() < kHeader)
        throw FileError(path, "not a faces file: " + std::to_string(bytes.size()) + " bytes, the header alone has 16");
    if (Get(bytes, kHeaderAt.magic) != kFacesMagic)
        throw FileError(path, "not a faces file: unknown magic" + At(kHeaderAt.magic));
    const std::uint32_t version = Get(bytes, kHeaderAt.version);
    if (version != kVersionPlain && version != kVersionSurfaces)
        throw FileError(path, "unsupported faces file version " + std::to_string(version) + At(kHeaderAt.version));
    return version;
}

// The surface count and the surfaces from `at`; returns where they end.
std::size_t ReadSurfaces(const std::vector<unsigned char>& bytes, const std::string& path, std::size_t at,
                         Topology& topology) {
    if (bytes.size() < at + kSurfaceCountBytes)
        throw FileError(path, "the file ends before its surface count" + At(at));
    const std::uint32_t surfaces = Get(bytes, at);
    if (surfaces == 0 || surfaces > kMaxSurfaces)
        throw FileError(path, std::to_string(surfaces) + " surfaces: expected 1 to " + std::to_string(kMaxSurfaces) +
                                  At(at));
    at += kSurfaceCountBytes;
    const SurfaceLayout& f = kSurfaceAt;
    for (std::uint32_t i = 0; i < surfaces; ++i) {
        if (bytes.size() < at + f.name)
            throw FileError(path, "the file ends inside surface " + std::to_string(i) + At(bytes.size()));
        Surface s;
        s.colour = {bytes[at + f.red] / kColourFull, bytes[at + f.green] / kColourFull, bytes[at + f.blue] / kColourFull};
        const std::size_t length = bytes[at + f.nameLength];
        if (bytes.size() < at + f.name + length)
            throw FileError(path, "the name of surface " + std::to_string(i) + " runs past the end" + At(at + f.nameLength));
        s.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + f.name),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + f.name + length));
        if (!SurfaceNameOk(s.name))
            throw FileError(path, "the name of surface " + std::to_string(i) +
                                      " is not UTF-8 text without control characters" + At(at + f.name));
        topology.surfaces.push_back(std::move(s));
        at += f.name + length;
    }
    return at;
}

// Triangle i from its record at `at`, its indices checked against the
// vertex and surface counts.
void ReadTriangle(const std::vector<unsigned char>& bytes, const std::string& path, std::uint32_t version, std::size_t i,
                  std::size_t at, Topology& topology) {
    const RecordLayout& f = kRecordAt;
    Triangle& t = topology.triangles[i];
    for (int k = 0; k < 3; ++k) {
        t.v[k] = Get(bytes, at + f.vertexBytes * k);
        if (t.v[k] >= topology.vertexCount)
            throw FileError(path, "triangle " + std::to_string(i) + " names vertex " + std::to_string(t.v[k]) +
                                      " of " + std::to_string(topology.vertexCount) + At(at + f.vertexBytes * k));
    }
    const unsigned m = bytes[at + f.material];
    if (m >= static_cast<unsigned>(Material::Count))
        throw FileError(path, "triangle " + std::to_string(i) + " has unknown material " + std::to_string(m) +
                                  At(at + f.material));
    t.material = static_cast<Material>(m);
    if (version == kVersionPlain) return;
    t.surface = static_cast<std::uint16_t>(bytes[at + f.surfaceLow] | (bytes[at + f.surfaceHigh] << 8));
    if (t.surface >= topology.surfaces.size())
        throw FileError(path, "triangle " + std::to_string(i) + " names surface " + std::to_string(t.surface) +
                                  " of " + std::to_string(topology.surfaces.size()) + At(at + f.surfaceLow));
}

// The count triangle records from `at`, which must fill the rest of the file.
void ReadTriangles(const std::vector<unsigned char>& bytes, const std::string& path, std::uint32_t version,
                   std::uint64_t count, std::size_t at, Topology& topology) {
    const std::size_t record = version == kVersionSurfaces ? kRecord2 : kRecord1;
    if (bytes.size() - at != record * count)
        throw FileError(path, "size " + std::to_string(bytes.size()) + " does not match " + std::to_string(count) +
                                  " triangles" + At(kHeaderAt.triangleCount));
    topology.triangles.resize(count);
    for (std::size_t i = 0; i < count; ++i, at += record) ReadTriangle(bytes, path, version, i, at, topology);
}

}  // namespace

Topology DecodeFaces(const std::vector<unsigned char>& bytes, const std::string& path) {
    const std::uint32_t version = ReadHeader(bytes, path);
    Topology topology;
    topology.vertexCount = Get(bytes, kHeaderAt.vertexCount);
    const std::uint64_t count = Get(bytes, kHeaderAt.triangleCount);
    std::size_t at = kHeader;
    if (version == kVersionSurfaces) at = ReadSurfaces(bytes, path, at, topology);
    ReadTriangles(bytes, path, version, count, at, topology);
    return topology;
}

bool IsFacesFile(const std::vector<unsigned char>& bytes) { return bytes.size() >= 4 && Get(bytes, 0) == kFacesMagic; }

std::string FacesPathFor(const std::string& modelPath) {
    const std::size_t slash = modelPath.find_last_of("/\\");
    const std::size_t dot = modelPath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? modelPath.substr(0, dot) : modelPath) + ".faces";
}

}  // namespace Tavora::Tool
