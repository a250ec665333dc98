/*
 * Packs a SourceMesh into a flat run of bytes and rebuilds it, refusing bytes that don't hold
 * together. Writer appends little-endian 32-bit values and length-prefixed texts; Reader takes
 * them back through one moving position and throws a ToolError at the first value that doesn't
 * fit. The sections follow each other without tags, in the order mark, positions, materials,
 * triangles, parts, bones, weights, so encoder and decoder must change together. Later sections
 * are checked against the counts of earlier ones, which is why vertices and materials come before
 * triangles.
 */
#include "import/source_mesh_wire.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/tool_error.h"

namespace Tavora::Tool::Import {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'S', 'M', 'E', 'S', 'H', '1'};

class Writer {
public:
    void U32(std::uint32_t v) {
        // Lowest byte first whatever the machine's own order: 258 goes out as 2, 1, 0, 0.
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(v >> (8 * k)));
    }
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float f) {
        std::uint32_t bits;
        // Copies the bit pattern, so a colour that is not finite survives the trip unchanged.
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    // Counts are 32 bits on the wire; a larger size would lose its upper bits here.
    void Count(std::size_t n) { U32(static_cast<std::uint32_t>(n)); }
    void Text(const std::string& s) {
        Count(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void Point(V3 p) {
        F32(p.x);
        F32(p.y);
        F32(p.z);
    }
    std::vector<unsigned char> bytes;
};

class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    std::uint32_t U32() {
        Need(4, "a number");
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes_[at_ + static_cast<std::size_t>(k)]) << (8 * k);
        at_ += 4;
        return v;
    }
    int I32() { return static_cast<int>(static_cast<std::int32_t>(U32())); }
    float F32() {
        const std::uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    float Finite(const char* what) {
        const float f = F32();
        if (!std::isfinite(f)) Fail(std::string(what) + " that is not finite");
        return f;
    }
    V3 Point(const char* what) {
        // Separate declarators are evaluated left to right, which keeps x, y, z in wire order; as
        // arguments of one call their order would be unspecified.
        const float x = Finite(what), y = Finite(what), z = Finite(what);
        return {x, y, z};
    }
    // A count of records of at least recordSize bytes each, all of which
    // must fit in the bytes left.
    std::size_t Count(std::size_t recordSize, const char* what) {
        const std::uint32_t n = U32();
        // Dividing the bytes left avoids the overflow that multiplying n could bring: with 50
        // bytes left and records of 20, a count of 2 passes and 3 fails. Callers reserve memory by
        // this count, so it has to be bounded before they do.
        if (n > (bytes_.size() - at_) / recordSize) Fail(std::string("more ") + what + " than its bytes hold");
        return n;
    }
    // An index below limit (or -1 when allowed).
    int Index(std::size_t limit, bool allowNone, const char* what) {
        const int i = I32();
        // A limit of 3 accepts 0 to 2; with allowNone -1 passes as well, but -2 still fails.
        if ((i < 0 && !(allowNone && i == -1)) || (i >= 0 && static_cast<std::size_t>(i) >= limit))
            Fail(std::string(what) + " " + std::to_string(i) + " of " + std::to_string(limit));
        return i;
    }
    std::string Text(const char* what) {
        // Records of one byte make Count check the whole text, so no Need call follows.
        const std::size_t n = Count(1, what);
        std::string s(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        return s;
    }
    void Need(std::size_t n, const char* what) {
        // The subtraction can't wrap, because at_ never passes the end.
        if (n > bytes_.size() - at_) Fail(std::string("ends before ") + what);
    }
    void Magic() {
        Need(sizeof kMagic, "its mark");
        // Compares from the start of the buffer, not from at_, so this has to be the first read.
        if (std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0) Fail("does not start with its mark");
        at_ += sizeof kMagic;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }
    [[noreturn]] void Fail(const std::string& what) const {
        // The byte is where reading stood: just past a refused number, but at the start of a value
        // that Need found cut short.
        throw ToolError("the mesh reader's answer " + what + " (at byte " + std::to_string(at_) + ")");
    }

private:
    // Held by reference: the bytes must outlive the Reader.
    const std::vector<unsigned char>& bytes_;
    // Moves only after Need or Count has shown that the bytes are there.
    std::size_t at_ = 0;
};

}  // namespace

std::vector<unsigned char> EncodeSourceMesh(const SourceMesh& mesh) {
    Writer w;
    w.bytes.assign(kMagic, kMagic + sizeof kMagic);
    w.Count(mesh.positions.size());
    for (V3 p : mesh.positions) w.Point(p);
    w.Count(mesh.materials.size());
    for (const SourceMaterial& m : mesh.materials) {
        w.Text(m.name);
        w.F32(m.colour.r);
        w.F32(m.colour.g);
        w.F32(m.colour.b);
        w.U32(m.ownColour ? 1 : 0);
    }
    w.Count(mesh.triangles.size());
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        for (std::uint32_t v : mesh.triangles[i]) w.U32(v);
        // triangleMaterial needs an entry for each triangle.
        w.I32(mesh.triangleMaterial[i]);
    }
    w.Count(mesh.partNames.size());
    for (const std::string& name : mesh.partNames) w.Text(name);
    // No count is written: the decoder reads one part per vertex, so vertexPart must be as long as
    // positions or all that follows shifts.
    for (int part : mesh.vertexPart) w.I32(part);
    w.Count(mesh.bones.size());
    for (const SourceBone& b : mesh.bones) {
        w.Text(b.name);
        w.I32(b.parent);
        w.Point(b.pivot);
    }
    // Again one entry per vertex without an outer count; a vertex without weights still writes its
    // zero.
    for (const auto& weights : mesh.weights) {
        w.Count(weights.size());
        for (const auto& [bone, weight] : weights) {
            w.I32(bone);
            w.F32(weight);
        }
    }
    return w.bytes;
}

namespace {

// The sections of the wire in their order; each reads its counts and
// checks every index against what came before.
SourceMaterial ReadMaterial(Reader& r) {
    SourceMaterial material;
    material.name = r.Text("material name bytes");
    // The colour is the file's, finite or not; it counts as the material's
    // own only when finite.
    material.colour.r = r.F32();
    material.colour.g = r.F32();
    material.colour.b = r.F32();
    const std::uint32_t own = r.U32();
    // Anything but 0 or 1 suggests that the reading has slipped out of step, so it is refused
    // instead of taken as true.
    if (own > 1) r.Fail("has a material flag of " + std::to_string(own));
    material.ownColour = own == 1;
    if (material.ownColour &&
        !(std::isfinite(material.colour.r) && std::isfinite(material.colour.g) && std::isfinite(material.colour.b)))
        r.Fail("has a colour of its own that is not finite");
    return material;
}

void ReadTriangles(Reader& r, std::size_t vertices, std::size_t materials, SourceMesh& mesh) {
    // 16 bytes: three vertex indices and a material, 4 each.
    const std::size_t triangles = r.Count(16, "triangles");
    if (triangles == 0) r.Fail("has no triangles");
    mesh.triangles.reserve(triangles);
    mesh.triangleMaterial.reserve(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        std::array<std::uint32_t, 3> tri{};
        for (std::uint32_t& v : tri) {
            v = r.U32();
            if (v >= vertices) r.Fail("names vertex " + std::to_string(v) + " of " + std::to_string(vertices));
        }
        mesh.triangles.push_back(tri);
        mesh.triangleMaterial.push_back(r.Index(materials, false, "names material"));
    }
}

void ReadParts(Reader& r, std::size_t vertices, SourceMesh& mesh) {
    // A part takes at least the 4 bytes of its name's length, as the name may be empty.
    const std::size_t parts = r.Count(4, "parts");
    for (std::size_t p = 0; p < parts; ++p) mesh.partNames.push_back(r.Text("part name bytes"));
    mesh.vertexPart.reserve(vertices);
    for (std::size_t v = 0; v < vertices; ++v) mesh.vertexPart.push_back(r.Index(parts, false, "names part"));
}

void ReadSkeleton(Reader& r, std::size_t vertices, SourceMesh& mesh) {
    // The least a bone takes: name length, parent and pivot.
    const std::size_t bones = r.Count(4 + 4 + 12, "bones");
    for (std::size_t b = 0; b < bones; ++b) {
        SourceBone bone;
        bone.name = r.Text("bone name bytes");
        // The limit is the bone's own index, so bone 0 can only have -1 and bone 2 only -1, 0 or
        // 1. Parents therefore come first and the hierarchy can't hold a cycle.
        bone.parent = r.Index(b, true, "has a parent that is not an earlier bone:");
        bone.pivot = r.Point("a pivot");
        mesh.bones.push_back(bone);
    }
    mesh.weights.resize(vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        const std::size_t n = r.Count(8, "weights");
        for (std::size_t k = 0; k < n; ++k) {
            const int bone = r.Index(bones, false, "weighs bone");
            const float weight = r.Finite("a weight");
            mesh.weights[v].emplace_back(bone, weight);
        }
    }
}

}  // namespace

SourceMesh DecodeSourceMesh(const std::vector<unsigned char>& bytes) {
    Reader r(bytes);
    SourceMesh mesh;
    r.Magic();
    // Each vertex has at least its position, its part and its weight count.
    const std::size_t vertices = r.Count(12 + 4 + 4, "vertices");
    mesh.positions.reserve(vertices);
    for (std::size_t v = 0; v < vertices; ++v) mesh.positions.push_back(r.Point("a position"));
    // The least a material takes: name length, three colour floats and the flag.
    const std::size_t materials = r.Count(4 + 12 + 4, "materials");
    // Each triangle must name a material, so a mesh without one could not pass ReadTriangles.
    if (materials == 0) r.Fail("has no material");
    for (std::size_t m = 0; m < materials; ++m) mesh.materials.push_back(ReadMaterial(r));
    ReadTriangles(r, vertices, materials, mesh);
    ReadParts(r, vertices, mesh);
    ReadSkeleton(r, vertices, mesh);
    // Bytes left over mean that the two sides disagree on the layout, even if each value read
    // passed its check.
    if (!r.AtEnd()) r.Fail("goes on past its end");
    return mesh;
}

}  // namespace Tavora::Tool::Import
