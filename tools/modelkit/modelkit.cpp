/*
 * Serialises a model description into one of two binary layouts, and builds two ready-made
 * descriptions. Both writers append to a Bytes buffer in a fixed order with no offsets or section
 * sizes, so a reader must walk the records in that same order. Counts normally come from the
 * lists, but one set explicitly in the description is written as given, while the lists are still
 * written in full; the two can therefore disagree.
 */
#include "modelkit/modelkit.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Tavora::ModelKit {

namespace {

constexpr std::uint32_t kPackedMagic = 0x37D30DC0u;
constexpr std::uint32_t kFixedMagic = 0xAD5A018Du;

class Bytes {
public:
    void U8(std::uint8_t v) { out.push_back(v); }
    // Lowest byte first on any host: 0x37D30DC0 becomes C0 0D D3 37. Floats and signed values pass
    // through here too.
    void U32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(v >> shift));
    }
    // Keeps the low 32 bits, so -1 is written as 0xFFFFFFFF.
    void I32(std::int64_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Vec(const Math3D::Vec3& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Matrix(const Math3D::Matrix43& m) {
        for (float e : m.m) F32(e);
    }
    // A length byte (cut to 255) and the characters.
    void ShortName(const std::string& name) {
        const std::size_t length = std::min<std::size_t>(name.size(), 255);
        U8(static_cast<std::uint8_t>(length));
        out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
    }
    // A 64-byte field: up to 64 characters, NUL-padded (so a 64-character
    // name leaves the field unterminated).
    void FieldName(const std::string& name) {
        for (std::size_t i = 0; i < 64; ++i) out.push_back(i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
    }
    // The size is fixed at 84 bytes: ten x values, ten y values and the count. Three knots leave
    // seven zeros in each row, and a negative knotCount stands for the number of x values.
    void Spline(const MuscleDesc& muscle) {
        for (std::size_t i = 0; i < 10; ++i) F32(i < muscle.knotX.size() ? muscle.knotX[i] : 0.0f);
        for (std::size_t i = 0; i < 10; ++i) F32(i < muscle.knotY.size() ? muscle.knotY[i] : 0.0f);
        I32(muscle.knotCount >= 0 ? muscle.knotCount : static_cast<std::int64_t>(muscle.knotX.size()));
    }

    std::vector<unsigned char> out;
};

std::int64_t VertexCount(const ModelDesc& model) {
    return model.vertexCount.value_or(static_cast<std::int64_t>(model.skinVertices.size() + model.staticVertices.size()));
}

// A set of zero bits ends after its count, with neither a list nor a bitmap.
void WriteSet(Bytes& b, const VertexSetDesc& set, std::int64_t vertexCount) {
    b.ShortName(set.name);
    const std::int64_t bitCount = set.bitCount.value_or(vertexCount);
    b.I32(bitCount);
    if (bitCount == 0) return;
    if (set.asList) {
        b.I32(static_cast<std::int64_t>(set.members.size()));
        for (std::uint32_t m : set.members) b.U32(m);
        return;
    }
    // Stands where the list form has its member count, and so tells a reader that a bitmap
    // follows.
    b.U32(0xFFFFFFFFu);
    std::vector<std::uint32_t> words(static_cast<std::size_t>((bitCount + 31) / 32), 0u);
    // The word count is rounded up, so 33 bits take two words; member 37 is bit 5 of the second.
    // Members beyond the last word are dropped.
    for (std::uint32_t m : set.members)
        if (m / 32 < words.size()) words[m / 32] |= 1u << (m % 32);
    for (std::uint32_t w : words) b.U32(w);
}

}  // namespace

// The flags decide the record sizes: bit 0 adds a spline to each muscle, and bit 1 a weight to
// each influence, which grows from 8 to 12 bytes. A reader needs the flags from the header before
// it can step over either.
std::vector<unsigned char> Packed(const ModelDesc& model) {
    const bool splines = (model.flags & 1u) != 0;
    const bool wide = (model.flags & 2u) != 0;
    const std::int64_t n = VertexCount(model);
    Bytes b;
    b.U32(kPackedMagic);
    b.I32(static_cast<std::int64_t>(model.muscles.size()));
    b.I32(n);
    b.I32(static_cast<std::int64_t>(model.skinVertices.size()));
    b.I32(static_cast<std::int64_t>(model.joints.size()));
    b.U32(0);
    b.I32(static_cast<std::int64_t>(model.vertexSets.size()));
    b.U32(0);
    b.U32(model.flags);
    for (const MuscleDesc& m : model.muscles) {
        b.ShortName(m.name);
        b.Vec(m.origin);
        b.Vec(m.insertion);
        b.U32(0);
        if (splines) b.Spline(m);
    }
    for (const SkinVertexDesc& v : model.skinVertices) {
        b.I32(v.output);
        b.Vec(v.rest);
        b.I32(v.influenceCount.value_or(static_cast<std::int64_t>(v.influences.size())));
        for (const InfluenceDesc& i : v.influences) {
            b.I32(i.muscle);
            b.F32(i.param);
            if (wide) b.F32(i.weight);
        }
    }
    for (const JointDesc& j : model.joints) {
        b.ShortName(j.name);
        // The muscle count comes here, but the indices it counts follow the matrices and tag.
        b.I32(static_cast<std::int64_t>(j.muscles.size()));
        b.I32(j.parent);
        b.Matrix(j.frame);
        b.Matrix(j.inverseFrame);
        b.I32(j.tag);
        for (std::int32_t m : j.muscles) b.I32(m);
    }
    for (const StaticVertexDesc& v : model.staticVertices) {
        b.I32(v.output);
        b.Vec(v.position);
    }
    for (const VertexSetDesc& s : model.vertexSets) WriteSet(b, s, n);
    return b.out;
}

// Unlike Packed, this layout ignores the flags: splines and weights are always present. Names take
// 64 bytes, so a muscle is always 172 bytes (64 + 24 + 84). Joint parents, joint tags and vertex
// sets are not written.
std::vector<unsigned char> FixedRecord(const ModelDesc& model) {
    Bytes b;
    b.U32(kFixedMagic);
    b.I32(static_cast<std::int64_t>(model.muscles.size()));
    b.I32(VertexCount(model));
    b.I32(static_cast<std::int64_t>(model.skinVertices.size()));
    b.I32(static_cast<std::int64_t>(model.joints.size()));
    b.U32(0);
    b.U32(0);
    for (const MuscleDesc& m : model.muscles) {
        b.FieldName(m.name);
        b.Vec(m.origin);
        b.Vec(m.insertion);
        b.Spline(m);
    }
    for (const SkinVertexDesc& v : model.skinVertices) {
        b.I32(v.output);
        b.U32(0);
        b.U32(0);
        b.Vec(v.rest);
        b.I32(v.influenceCount.value_or(static_cast<std::int64_t>(v.influences.size())));
        for (const InfluenceDesc& i : v.influences) {
            b.I32(i.muscle);
            b.F32(i.param);
            b.F32(i.weight);
        }
    }
    for (const JointDesc& j : model.joints) {
        b.FieldName(j.name);
        b.I32(static_cast<std::int64_t>(j.muscles.size()));
        b.Matrix(j.frame);
        b.Matrix(j.inverseFrame);
        for (std::int32_t m : j.muscles) b.I32(m);
    }
    for (const StaticVertexDesc& v : model.staticVertices) {
        b.I32(v.output);
        b.U32(0);
        b.U32(0);
        b.Vec(v.position);
    }
    return b.out;
}

ModelDesc SmallestModel() {
    ModelDesc d;
    d.muscles.resize(1);
    d.muscles[0].name = "m";
    d.muscles[0].insertion = {0, 0, 2};
    d.skinVertices.resize(1);
    d.skinVertices[0].rest = {1, 0, 0};
    d.skinVertices[0].influences = {{0, 0.5f, 1.0f}};
    d.staticVertices = {{1, {0, 1, 0}}};
    return d;
}

// The result depends on the four counts alone, with no random numbers, so equal arguments give
// equal models.
ModelDesc SyntheticHead(int vertices, int influences, int muscles, int joints) {
    ModelDesc model;
    model.flags = 1;  // weights come from the falloff curves
    // A point on the unit sphere: u is the turn around the y axis, v runs from the top (0, 1, 0)
    // at 0 to the bottom at 1. A u past 1 wraps round.
    const auto point = [](double u, double v) {
        const double theta = 2.0 * 3.141592653589793 * u, phi = 3.141592653589793 * v;
        return Math3D::Vec3{static_cast<float>(std::sin(phi) * std::cos(theta)),
                            static_cast<float>(std::cos(phi)),
                            static_cast<float>(std::sin(phi) * std::sin(theta))};
    };
    for (int m = 0; m < muscles; ++m) {
        MuscleDesc muscle;
        muscle.name = "muscle_" + std::to_string(m);
        const double u = (m + 0.5) / muscles;
        muscle.origin = point(u, 0.3);
        muscle.insertion = point(u + 0.05, 0.6);
        muscle.knotX = {0.0f, 1.5f, 3.0f};  // every point of the head is in reach
        muscle.knotY = {1.0f, 0.6f, 0.1f};
        model.muscles.push_back(muscle);
    }
    for (int j = 0; j < joints; ++j) {
        JointDesc joint;
        joint.name = "joint_" + std::to_string(j);
        // The joints form a chain: joint 0 gets parent -1, and each later one hangs from the joint
        // before it.
        joint.parent = j - 1;
        joint.tag = j;
        joint.frame.m[10] = 0.1f * static_cast<float>(j);
        joint.inverseFrame.m[10] = -0.1f * static_cast<float>(j);
        // Deals the muscles out in turn, so each belongs to exactly one joint: with 3 joints and 7
        // muscles, joint 0 gets 0, 3 and 6.
        for (int m = j; m < muscles; m += joints) joint.muscles.push_back(m);
        model.joints.push_back(joint);
    }
    for (int i = 0; i < vertices; ++i) {
        SkinVertexDesc vertex;
        vertex.output = i;
        // Each vertex turns about 0.618 of a circle from the last while moving down, which makes a
        // spiral. The added half keeps vertices off the poles.
        vertex.rest = point(std::fmod(i * 0.618033988749895, 1.0), (i + 0.5) / vertices);
        // Multiplied as long long because vertices times muscles can exceed an int. Vertex 500 of
        // 1000 with 20 muscles starts at muscle 10.
        const int first = static_cast<int>(static_cast<long long>(i) * muscles / std::max(vertices, 1));
        // Steps by three muscles and wraps: from 10 of 20 come 10, 13, 16, 19, 2. With few muscles
        // one can repeat within a vertex. The check on muscles avoids a remainder by zero.
        for (int k = 0; k < influences && muscles > 0; ++k)
            vertex.influences.push_back({(first + 3 * k) % muscles, 0.2f + 0.15f * static_cast<float>(k % 5), 1.0f});
        model.skinVertices.push_back(vertex);
    }
    return model;
}

}  // namespace Tavora::ModelKit
