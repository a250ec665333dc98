// Writes head-model images from a plain description, for test fixtures,
// fuzz seeds, benchmarks and the demo head. It writes exactly what it is
// told, also descriptions no engine would accept, so tests can show a bad
// image's content instead of patching bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavora/math3d.h"

namespace Tavora::ModelKit {

struct MuscleDesc {
    std::string name;
    Math3D::Vec3 origin{0, 0, 0};
    Math3D::Vec3 insertion{0, 0, 1};
    // Falloff knots, written when the image has splines (up to ten slots;
    // knotCount defaults to the number of abscissas).
    std::vector<float> knotX{0.0f, 1.0f, 2.0f};
    std::vector<float> knotY{1.0f, 0.5f, 0.0f};
    int knotCount = -1;
};

struct InfluenceDesc {
    std::int32_t muscle = 0;
    float param = 1.0f;
    float weight = 1.0f;  // written only in 12-byte entries
};

struct SkinVertexDesc {
    std::int32_t output = 0;
    Math3D::Vec3 rest{0, 0, 0};
    std::vector<InfluenceDesc> influences;
    std::optional<std::int64_t> influenceCount;  // default: the entries given
};

struct JointDesc {
    std::string name;
    std::int32_t parent = -1;
    Math3D::Matrix43 frame{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    Math3D::Matrix43 inverseFrame{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    std::int32_t tag = 0;
    std::vector<std::int32_t> muscles;
};

struct StaticVertexDesc {
    std::int32_t output = 0;
    Math3D::Vec3 position{0, 0, 0};
};

struct VertexSetDesc {
    std::string name;
    bool asList = false;  // list form in the order given, else a bitset
    std::vector<std::uint32_t> members;
    std::optional<std::int64_t> bitCount;  // default: the model's vertex count
};

struct ModelDesc {
    std::uint32_t flags = 0;  // packed only: bit 0 splines, bit 1 12-byte influences
    std::optional<std::int64_t> vertexCount;  // default: skin plus static vertices
    std::vector<MuscleDesc> muscles;
    std::vector<SkinVertexDesc> skinVertices;
    std::vector<JointDesc> joints;
    std::vector<StaticVertexDesc> staticVertices;
    std::vector<VertexSetDesc> vertexSets;
};

// The packed image (magic 0x37D30DC0).
std::vector<unsigned char> Packed(const ModelDesc& model);

// The fixed-record image (magic 0xAD5A018D): always with splines and
// 12-byte influences; parents, tags, flags and vertex sets are not written.
std::vector<unsigned char> FixedRecord(const ModelDesc& model);

// The smallest model with every section that a face needs: one muscle "m"
// without falloff, one skin vertex with one influence, one static vertex.
// Its packed image is 110 bytes.
ModelDesc SmallestModel();

// A head-shaped test model: vertices on a sphere, each influenced by
// `influences` of the muscles nearest to it, muscles spread over the joints,
// which form a chain. Every vertex is a skin vertex.
ModelDesc SyntheticHead(int vertices, int influences, int muscles, int joints);

}  // namespace Tavora::ModelKit
