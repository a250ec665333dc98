// Building packed model images from a plain description. The engine makes
// its own model from the description and writes it with its model writer
// (src/model/model_writer.cpp), so a tool writes exactly what a host's
// SaveModel of that model would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/description_error.h"
#include "tavora/math3d.h"

namespace Tavora::Authoring {

// Names of muscles, joints and vertex sets: what the engine keeps.
inline constexpr std::size_t kMaxNameLength = 63;
// Keys of a falloff curve.
inline constexpr std::size_t kMinFalloffKeys = 3, kMaxFalloffKeys = 10;

struct MuscleDesc {
    std::string name;
    Math3D::Vec3 origin{0, 0, 0};
    Math3D::Vec3 insertion{0, 0, 1};
    // The falloff curve over the distance from the muscle's line: 3 to 10
    // keys when the model has falloff curves, none when it has not.
    std::vector<float> knotX, knotY;
};

struct InfluenceDesc {
    std::int32_t muscle = 0;
    float param = 1.0f;   // 0 at the origin, 1 at the insertion
    float weight = 1.0f;  // stored only in a model with stored weights
};

struct SkinVertexDesc {
    std::int32_t output = 0;
    Math3D::Vec3 rest{0, 0, 0};
    std::vector<InfluenceDesc> influences;
};

struct JointDesc {
    std::string name;
    std::int32_t parent = -1;  // -1 for a root
    Math3D::Matrix43 frame{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    Math3D::Matrix43 inverseFrame{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    std::int32_t tag = 0;
    std::vector<std::int32_t> muscles;  // the muscles the joint carries
};

struct StaticVertexDesc {
    std::int32_t output = 0;
    Math3D::Vec3 position{0, 0, 0};
};

// A named set of output vertices, stored as a list (in the order given) or
// as a bitset over every output vertex.
struct VertexSetDesc {
    std::string name;
    bool asList = false;
    std::vector<std::uint32_t> members;
};

struct ModelDesc {
    // Falloff curves: every muscle carries one and the engine weighs each
    // influence from it at load. Stored weights: every influence keeps the
    // weight given (the wide form), used as it is where there are no curves.
    bool falloffCurves = false;
    bool storedWeights = false;
    std::uint32_t applicationFlags = 0;  // bits 4..15, kept with the model
    std::vector<MuscleDesc> muscles;
    std::vector<SkinVertexDesc> skinVertices;
    std::vector<JointDesc> joints;
    std::vector<StaticVertexDesc> staticVertices;
    std::vector<VertexSetDesc> vertexSets;
};

// The number of output vertices: every skin and static vertex is one.
std::size_t OutputVertexCount(const ModelDesc& model);

// The packed model image. Throws DescriptionError for a description the
// engine would not read back as given: a name longer than kMaxNameLength or
// holding a NUL, falloff keys that do not match falloffCurves (or x and y of
// different lengths), an index outside its range (a muscle of an influence
// or a joint, a parent, an output vertex, a set member), a parent chain that
// loops, or application flags outside bits 4..15.
std::vector<unsigned char> EncodeModel(const ModelDesc& model);

// A falloff curve evaluated as the engine evaluates it at load.
class FalloffCurve {
public:
    // Throws DescriptionError for fewer than 3 or more than 10 keys, or x
    // and y of different lengths.
    FalloffCurve(const std::vector<float>& xs, const std::vector<float>& ys);
    ~FalloffCurve();
    FalloffCurve(FalloffCurve&&) noexcept;
    FalloffCurve& operator=(FalloffCurve&&) noexcept;

    float operator()(float x) const;

private:
    struct Curve;
    std::unique_ptr<Curve> curve_;
};

}  // namespace Tavora::Authoring
