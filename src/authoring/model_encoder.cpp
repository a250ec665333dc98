// Packed model images from a description: the engine's own model, written
// by the model writer.
#include <cstdint>
#include <new>
#include <string>

#include "authoring/model_desc.h"
#include "math/spline_cub.h"
#include "model/index_set.h"
#include "model/model.h"
#include "model/model_image.h"

namespace Tavora::Authoring {

namespace {

// Joins the record and the broken rule into one message. The checks rely on it not returning: what
// follows a call may assume that the rule holds.
[[noreturn]] void Refuse(const std::string& where, const std::string& why) {
    throw DescriptionError(where + ": " + why);
}

// Gives the start of a message, such as muscle 2 "Blink", or just skin vertex 5 when there is no
// name. Callers use it before CheckName has run, so the name may still hold a NUL, which would cut
// short the text that what() returns.
std::string Record(const char* kind, std::size_t index, const std::string& name = {}) {
    std::string text = std::string(kind) + " " + std::to_string(index);
    if (name.empty()) return text;
    text += " \"";
    for (char c : name) text += c == '\0' ? std::string("\\0") : std::string(1, c);  // shown, not cut
    return text + "\"";
}

// The length is counted in bytes: 63 pass, 64 do not.
void CheckName(const std::string& where, const std::string& name) {
    if (name.size() > kMaxNameLength)
        Refuse(where, "the name has " + std::to_string(name.size()) + " characters, the engine keeps " +
                          std::to_string(kMaxNameLength));
    if (name.find('\0') != std::string::npos) Refuse(where, "the name holds a NUL character");
}

// The value is 64 bits wide so that signed indices and unsigned set members both fit unchanged.
// The limit itself is outside: with 3 muscles, 0 to 2 pass and 3 is refused, and with a limit of 0
// nothing passes.
void CheckIndex(const std::string& where, const char* what, std::int64_t value, std::size_t limit,
                const char* range) {
    if (value < 0 || static_cast<std::uint64_t>(value) >= limit)
        Refuse(where, std::string(what) + " " + std::to_string(value) + " is outside the " + std::to_string(limit) +
                          " " + range);
}

// The build steps cast sizes to 32-bit integers, which would not hold a count past this limit.
void CheckCount(const char* what, std::size_t count) {
    if (count > static_cast<std::size_t>(INT32_MAX))
        throw DescriptionError(std::to_string(count) + " " + what + ": an image holds at most 2^31 - 1");
}

// Shared by a model's muscles and a lone FalloffCurve, so both accept the same curves. The lengths
// are compared first because the second test looks only at xs.
void CheckKeys(const std::string& where, const std::vector<float>& xs, const std::vector<float>& ys) {
    if (xs.size() != ys.size())
        Refuse(where, std::to_string(xs.size()) + " x and " + std::to_string(ys.size()) + " y falloff keys");
    if (xs.size() < kMinFalloffKeys || xs.size() > kMaxFalloffKeys)
        Refuse(where, std::to_string(xs.size()) + " falloff keys, a curve has 3 to 10");
}

void CheckMuscles(const ModelDesc& desc) {
    for (std::size_t i = 0; i < desc.muscles.size(); ++i) {
        const MuscleDesc& m = desc.muscles[i];
        const std::string where = Record("muscle", i, m.name);
        CheckName(where, m.name);
        // The keys must agree with the model's setting both ways. BuildMuscles reads them only
        // when curves are on, so keys given without curves would otherwise be lost silently.
        if (desc.falloffCurves)
            CheckKeys(where, m.knotX, m.knotY);
        else if (!m.knotX.empty() || !m.knotY.empty())
            Refuse(where, "falloff keys in a model without falloff curves");
    }
}

void CheckSkin(const ModelDesc& desc, std::size_t vertices) {
    std::size_t influences = 0;
    for (std::size_t i = 0; i < desc.skinVertices.size(); ++i) {
        const SkinVertexDesc& v = desc.skinVertices[i];
        const std::string where = Record("skin vertex", i);
        CheckIndex(where, "output index", v.output, vertices, "output vertices");
        for (const InfluenceDesc& influence : v.influences)
            CheckIndex(where, "muscle index", influence.muscle, desc.muscles.size(), "muscles");
        // Summed over all the vertices because their influences share one pool; a total within the
        // limit also keeps each vertex's own count and start within it.
        influences += v.influences.size();
    }
    CheckCount("influences", influences);
    for (std::size_t i = 0; i < desc.staticVertices.size(); ++i)
        CheckIndex(Record("static vertex", i), "output index", desc.staticVertices[i].output, vertices,
                   "output vertices");
}

void CheckJoints(const ModelDesc& desc) {
    const std::size_t count = desc.joints.size();
    for (std::size_t j = 0; j < count; ++j) {
        const JointDesc& joint = desc.joints[j];
        const std::string where = Record("joint", j, joint.name);
        CheckName(where, joint.name);
        // Only -1 means a root; -2 goes to CheckIndex and is refused.
        if (joint.parent != -1) CheckIndex(where, "parent", joint.parent, count, "joints");
        for (std::int32_t m : joint.muscles) CheckIndex(where, "carried muscle", m, desc.muscles.size(), "muscles");
    }
    // A chain longer than the joints has come round to a joint again.
    for (std::size_t j = 0; j < count; ++j) {
        // The walk uses parents as indices, so it must come after the loop above has checked them
        // all. Without a loop a joint has at most count - 1 ancestors, and the walk ends at -1
        // before reaching the limit. Two joints that are each other's parent keep it going until
        // steps is 3, past the count of 2, and the joint is refused.
        std::int32_t k = desc.joints[j].parent;
        for (std::size_t steps = 0; k >= 0; ++steps, k = desc.joints[static_cast<std::size_t>(k)].parent)
            if (steps > count) Refuse(Record("joint", j, desc.joints[j].name), "its parent chain loops");
    }
}

void CheckSets(const ModelDesc& desc, std::size_t vertices) {
    for (std::size_t i = 0; i < desc.vertexSets.size(); ++i) {
        const VertexSetDesc& set = desc.vertexSets[i];
        const std::string where = Record("vertex set", i, set.name);
        CheckName(where, set.name);
        for (std::uint32_t m : set.members) CheckIndex(where, "member", m, vertices, "output vertices");
    }
}

// The build steps index and cast without tests of their own, so whatever they depend on has to be
// checked here.
void Check(const ModelDesc& desc) {
    CheckCount("muscles", desc.muscles.size());
    CheckCount("skin vertices", desc.skinVertices.size());
    CheckCount("joints", desc.joints.size());
    CheckCount("vertex sets", desc.vertexSets.size());
    CheckCount("output vertices", OutputVertexCount(desc));
    // A bit outside the mask is refused rather than dropped, since EncodeModel puts this word into
    // the model's flags as it is.
    if ((desc.applicationFlags & ~kApplicationFlags) != 0)
        throw DescriptionError("application flags " + std::to_string(desc.applicationFlags) +
                               " reach outside bits 4..15");
    const std::size_t vertices = OutputVertexCount(desc);
    CheckMuscles(desc);
    CheckSkin(desc, vertices);
    CheckJoints(desc);
    CheckSets(desc, vertices);
}

// Serves muscles, joints and vertex sets alike, and passes the length along with the bytes.
void SetName(auto& target, const std::string& name) { target.SetNameBytes(name.data(), name.size()); }

void BuildMuscles(const ModelDesc& desc, Model& model) {
    model.muscles.reserve(desc.muscles.size());
    for (const MuscleDesc& m : desc.muscles) {
        MuscleImpl& muscle = model.muscles.emplace_back();
        SetName(muscle, m.name);
        muscle.SetOrigin(m.origin);
        muscle.SetInsertion(m.insertion);
        if (desc.falloffCurves &&
            !muscle.Falloff().Recreate(m.knotX.data(), m.knotY.data(), static_cast<int>(m.knotX.size())))
            throw std::bad_alloc();  // the keys were checked
    }
}

void BuildSkin(const ModelDesc& desc, Model& model) {
    model.skinVertices.reserve(desc.skinVertices.size());
    for (const SkinVertexDesc& v : desc.skinVertices) {
        SkinVertex& vertex = model.skinVertices.emplace_back();
        vertex.outputIndex = v.output;
        vertex.rest = v.rest;
        // The pool's size before this vertex adds to it is where its influences start: vertices
        // with 2 and 3 influences get 0 and 2, and the next one gets 5. A vertex without
        // influences gets the same start as the one after it.
        vertex.firstInfluence = static_cast<std::uint32_t>(model.influences.size());
        vertex.influenceCount = static_cast<std::int32_t>(v.influences.size());
        for (const InfluenceDesc& i : v.influences) {
            MuscleInfluence& influence = model.influences.emplace_back();
            influence.muscleIndex = i.muscle;
            influence.param = i.param;
            // Without stored weights the given weight is ignored and 0 takes its place.
            influence.weight = desc.storedWeights ? i.weight : 0.0f;
        }
    }
    for (const StaticVertexDesc& v : desc.staticVertices) model.staticVertices.push_back({v.output, v.position});
}

// The joints' array is complete before parents point into it.
void BuildJoints(const ModelDesc& desc, Model& model) {
    model.joints.resize(desc.joints.size());
    for (std::size_t j = 0; j < desc.joints.size(); ++j) {
        const JointDesc& d = desc.joints[j];
        JointImpl& joint = model.joints[j];
        SetName(joint, d.name);
        joint.SetTag(d.tag);
        joint.SetFrames(d.frame, d.inverseFrame);
        // A parent may come later in the list than its child, as every joint already exists. The
        // address stays valid only while the array is not resized again.
        if (d.parent >= 0) joint.SetParent(&model.joints[static_cast<std::size_t>(d.parent)]);
        joint.muscleIndices.assign(d.muscles.begin(), d.muscles.end());
    }
}

void BuildSets(const ModelDesc& desc, Model& model) {
    model.vertexSets.reserve(desc.vertexSets.size());
    for (const VertexSetDesc& d : desc.vertexSets) {
        VertexSet& set = model.vertexSets.emplace_back();
        SetName(set, d.name);
        // Comes from the model, not the description, so EncodeModel must set vertexCount before
        // this step.
        set.set.bitCount = static_cast<std::uint32_t>(model.vertexCount);
        set.set.members = d.members;
        set.set.form = d.asList ? SetForm::List : SetForm::Bitset;
        // A list keeps the members in the order given, repeats included. A bitset can hold neither
        // order nor repeats, so its members are made again from the bits: 5, 2, 5 sets just bits 2
        // and 5. The bits have to be built first, being the source of the second step.
        if (!d.asList) {
            BuildBitsFromMembers(set.set);
            RebuildMembersFromBits(set.set);
        }
    }
}

}  // namespace

std::size_t OutputVertexCount(const ModelDesc& model) {
    return model.skinVertices.size() + model.staticVertices.size();
}

// The whole description is checked before anything is built, so a refused one never leaves a
// half-made model. The model stays in this one local variable until it is written, which keeps the
// parent pointers between its joints valid.
std::vector<unsigned char> EncodeModel(const ModelDesc& desc) {
    Check(desc);
    Model model;
    model.hasSplines = desc.falloffCurves;
    model.flags = (desc.falloffCurves ? kFlagSplines : 0u) | (desc.storedWeights ? kFlagWideInfluences : 0u) |
                  desc.applicationFlags;
    model.vertexCount = static_cast<std::int32_t>(OutputVertexCount(desc));
    BuildMuscles(desc, model);
    BuildSkin(desc, model);
    BuildJoints(desc, model);
    BuildSets(desc, model);
    // The size must be taken from the finished model: the writer is given only a pointer, with no
    // length to stop at.
    std::vector<unsigned char> image(PackedImageSize(model));
    if (!WritePackedImage(model, image.data())) throw DescriptionError("the engine's model writer refused the model");
    return image;
}

// Defined here so that the header can do without the spline's type.
struct FalloffCurve::Curve {
    SplineCub spline;
};

// The Curve is allocated before the keys are checked; if the check throws, curve_ frees it.
FalloffCurve::FalloffCurve(const std::vector<float>& xs, const std::vector<float>& ys) : curve_(new Curve) {
    CheckKeys("falloff curve", xs, ys);
    if (!curve_->spline.Recreate(xs.data(), ys.data(), static_cast<int>(xs.size()))) throw std::bad_alloc();
}
// The destructor and the moves are defaulted here, not in the header, because unique_ptr needs the
// complete Curve to delete it.
FalloffCurve::~FalloffCurve() = default;
FalloffCurve::FalloffCurve(FalloffCurve&&) noexcept = default;
FalloffCurve& FalloffCurve::operator=(FalloffCurve&&) noexcept = default;

// Must not be called on a curve that has been moved from, as the move leaves curve_ null.
float FalloffCurve::operator()(float x) const { return curve_->spline.Evaluate(x); }

}  // namespace Tavora::Authoring
