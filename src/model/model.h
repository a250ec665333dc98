// The head model as data: everything an animator owns about its mesh. The
// loaders fill it, the animator drives and deforms it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/named_object.h"
#include "math/math3d_ops.h"
#include "model/joint_impl.h"
#include "model/muscle_impl.h"

namespace Tavora {

// One muscle's hold on a skin vertex.
struct MuscleInfluence {
    std::int32_t muscleIndex = 0;
    float param = 0.0f;            // 0 at the origin, 1 at the insertion
    float weight = 0.0f;           // falloff weight in 0..1
    float strength = 0.0f;         // weight * param * weight
    float inverseStrength = 0.0f;  // 1 / strength, 1e20 when negligible
};

// The share of one joint group in a skin vertex's skinning.
struct JointWeight {
    std::int32_t jointIndex = -1;  // -1: muscles that no joint carries
    float weight = 0.0f;
};

// An output vertex that muscles or joints move. Its influences and joint
// weights are slices of the model's pools, kept as offsets so that the pools
// may be reallocated.
struct SkinVertex {
    std::int32_t outputIndex = 0;
    Math3D::Vec3 rest{0, 0, 0};
    std::uint32_t firstInfluence = 0;
    std::int32_t influenceCount = 0;
    float decay = 0.0f;
    float weightSum = 0.0f;
    std::uint32_t firstJointWeight = 0;
    std::int32_t jointGroupCount = -1;  // -1 until counted
};

// An output vertex that nothing moves.
struct StaticVertex {
    std::int32_t outputIndex = 0;
    Math3D::Vec3 position{0, 0, 0};
};

// How the packed writer stores a set: the shorter encoding (what a set read
// from an image gets), or the form an authored model asks for.
enum class SetForm : std::uint8_t { Shorter, List, Bitset };

// A set over 0 .. bitCount - 1 held as a bitset, a member list, or both.
struct IndexSet {
    std::uint32_t bitCount = 0;
    std::vector<std::uint32_t> bits;     // empty when the set holds no bitset
    std::vector<std::uint32_t> members;  // in the order given, or ascending
    SetForm form = SetForm::Shorter;
};

class VertexSet : public NamedObject {
public:
    const char* Name() const { return name_; }
    void SetNameBytes(const char* bytes, std::size_t length) { CopyName(name_, bytes, length); }
    const char* LoadName(const char* source) { return LoadNameField(source); }

    IndexSet set;
};

struct Model {
    std::vector<MuscleImpl> muscles;
    std::vector<JointImpl> joints;
    std::vector<SkinVertex> skinVertices;
    std::vector<MuscleInfluence> influences;
    std::vector<JointWeight> jointWeights;
    std::vector<StaticVertex> staticVertices;
    std::vector<VertexSet> vertexSets;
    std::int32_t vertexCount = 0;
    std::uint32_t flags = 0;
    bool hasSplines = true;
    bool playback = false;

    // Drops every component; the pools keep their storage for the next load.
    void Clear() {
        muscles.clear();
        joints.clear();
        skinVertices.clear();
        staticVertices.clear();
        vertexSets.clear();
        vertexCount = 0;
        flags = 0;
    }
};

// Index of the first muscle, joint or vertex set whose name equals `name`
// ignoring letter case; -1 when none does or name is null.
int FindMuscleIndex(const Model& model, const char* name);
int FindJointIndex(const Model& model, const char* name);
int FindVertexSetIndex(const Model& model, const char* name);

}  // namespace Tavora
