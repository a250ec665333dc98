// The writer of packed model images. Sizing and writing share one walk over
// the model (the writer only counts when it has no destination), so the size
// reported is the size written.
#include <cstring>

#include "model/byte_writer.h"
#include "model/index_set.h"
#include "model/model_image.h"

namespace Tavora {

using namespace Math3D;

namespace {

constexpr int kMaxKnots = 10;
constexpr std::uint32_t kBitsetForm = 0xFFFFFFFFu;

// Stored as a length byte followed by the characters without a terminator, so an empty name takes
// one zero byte.
void WriteName(ByteWriter& out, const char* name) {
    const std::size_t length = std::strlen(name);
    out.U8(static_cast<std::uint8_t>(length));
    out.Bytes(name, length);
}

// The 84-byte block: knot abscissas, knot values, unused slots 0, count.
void WriteFalloff(ByteWriter& out, const SplineCub& falloff) {
    const int keys = falloff.Count();
    // Both arrays keep all ten slots, so the block size does not depend on the curve: 3 keys give
    // 3 abscissas, 7 zeros, 3 values and 7 zeros. The count that follows tells the reader which
    // slots are in use.
    for (int i = 0; i < kMaxKnots; ++i) out.F32(i < keys ? falloff.KeyX(i) : 0.0f);
    for (int i = 0; i < kMaxKnots; ++i) out.F32(i < keys ? falloff.KeyY(i) : 0.0f);
    out.I32(keys);
}

// The form the set asks for, else the shorter of the two encodings; a tie
// goes to the bitset. Expects the set to hold its bitset.
void WriteMembers(ByteWriter& out, const IndexSet& set) {
    out.U32(set.bitCount);
    if (set.bitCount == 0) return;
    const bool list = set.form == SetForm::List ||
                      (set.form == SetForm::Shorter && set.members.size() < set.bits.size());
    if (list) {
        out.U32(static_cast<std::uint32_t>(set.members.size()));
        for (std::uint32_t member : set.members) out.U32(member);
        return;
    }
    out.U32(kBitsetForm);
    for (std::uint32_t word : set.bits) out.U32(word);
}

std::size_t Emit(const Model& model, unsigned char* destination) {
    ByteWriter out(destination);
    const auto count = [](std::size_t n) { return static_cast<std::int32_t>(n); };
    out.U32(kPackedMagic);
    out.I32(count(model.muscles.size()));
    out.I32(model.vertexCount);
    out.I32(count(model.skinVertices.size()));
    out.I32(count(model.joints.size()));
    out.U32(0);
    out.I32(count(model.vertexSets.size()));
    out.U32(0);
    // The wide form (a stored weight after each influence) only for a model
    // read with it, so that its weights survive a save.
    const bool wide = (model.flags & kFlagWideInfluences) != 0;
    out.U32((model.hasSplines ? kFlagSplines : 0u) | (wide ? kFlagWideInfluences : 0u) |
            (model.flags & kApplicationFlags));

    for (const MuscleImpl& muscle : model.muscles) {
        WriteName(out, muscle.Name());
        out.Vector(muscle.Origin());
        out.Vector(muscle.Insertion());
        out.U32(0);
        if (model.hasSplines) WriteFalloff(out, muscle.Falloff());
    }
    for (const SkinVertex& vertex : model.skinVertices) {
        out.I32(vertex.outputIndex);
        out.Vector(vertex.rest);
        out.I32(vertex.influenceCount);
        const MuscleInfluence* influences = model.influences.data() + vertex.firstInfluence;
        for (std::int32_t k = 0; k < vertex.influenceCount; ++k) {
            out.I32(influences[k].muscleIndex);
            out.F32(influences[k].param);
            if (wide) out.F32(influences[k].weight);
        }
    }
    for (const JointImpl& joint : model.joints) {
        WriteName(out, joint.Name());
        out.I32(count(joint.muscleIndices.size()));
        out.I32(joint.Parent() == nullptr ? -1 : static_cast<std::int32_t>(joint.Parent() - model.joints.data()));
        out.Matrix(joint.JointFrame());
        out.Matrix(joint.InverseFrame());
        out.I32(joint.Tag());
        for (int muscle : joint.muscleIndices) out.I32(muscle);
    }
    for (const StaticVertex& vertex : model.staticVertices) {
        out.I32(vertex.outputIndex);
        out.Vector(vertex.position);
    }
    for (const VertexSet& set : model.vertexSets) {
        WriteName(out, set.Name());
        WriteMembers(out, set.set);
    }
    return out.Written();
}

}  // namespace

std::size_t PackedImageSize(Model& model) {
    for (VertexSet& set : model.vertexSets) {
        if (set.set.bits.empty())
            BuildBitsFromMembers(set.set);
        else
            RebuildMembersFromBits(set.set);
    }
    return Emit(model, nullptr);
}

bool WritePackedImage(Model& model, unsigned char* out) {
    if (out == nullptr) return false;
    if (model.hasSplines)
        for (const MuscleImpl& muscle : model.muscles)
            if (muscle.Falloff().Count() > kMaxKnots) return false;
    // Without its bitset a non-empty set would compare against zero words, and WriteMembers would
    // announce a bitset with nothing behind it.
    for (VertexSet& set : model.vertexSets)
        if (set.set.bits.empty()) BuildBitsFromMembers(set.set);
    Emit(model, out);
    return true;
}

}  // namespace Tavora
