/*
 * Answers a tool's questions about a file by asking the engine's own readers, and keeps no state
 * between calls. A caller can tell a file's kind from its first word and then pass it to the
 * matching check, each of which hands the bytes straight to that format's validator. Inspecting a
 * model goes further: it loads the image into a temporary animator, copies counts and names out of
 * the loaded model, and releases the animator on return.
 */
#include "authoring/file_checks.h"

#include <bit>
#include <climits>
#include <memory>

#include "animator/animator.h"
#include "io/byte_order.h"
#include "model/model_image.h"
#include "sequencer/sequence_format.h"
#include "tree/tree_format.h"

namespace Tavora::Authoring {

namespace {

// A set's size as the image stores it: a list counts its entries
// (repeats included), a bitset its bits.
std::size_t StoredMembers(const IndexSet& set) {
    // The list wins when both forms are filled; with neither, the size is 0.
    if (!set.members.empty() || set.bits.empty()) return set.members.size();
    // Words 1011 and 1 in binary give 3 + 1 = 4 members.
    std::size_t n = 0;
    for (std::uint32_t word : set.bits) n += static_cast<std::size_t>(std::popcount(word));
    return n;
}

// Needs an animator with a model loaded. Names are copied into the summary's own strings, so the
// summary outlives the animator.
ModelSummary Summarize(Animator& animator) {
    const Model& model = animator.model();
    ModelSummary s;
    s.vertices = model.vertexCount;
    s.skinVertices = model.skinVertices.size();
    s.staticVertices = model.staticVertices.size();
    s.influences = model.influences.size();
    s.flags = model.flags;
    for (const MuscleImpl& m : model.muscles) s.muscles.emplace_back(m.Name());
    for (const JointImpl& j : model.joints) {
        ModelSummary::Joint joint{j.Name(), std::nullopt, j.Tag()};
        if (j.Parent() != nullptr) joint.parent = j.Parent()->Name();
        s.joints.push_back(std::move(joint));
    }
    for (const VertexSet& set : model.vertexSets) s.vertexSets.push_back({set.Name(), StoredMembers(set.set)});
    s.neckZones = animator.HasNeckZones();
    return s;
}

// Lets unique_ptr end the animator through Release instead of delete, on each way out of the
// function.
struct AnimatorReleaser {
    void operator()(IAnimator* animator) const { animator->Release(); }
};

}  // namespace

FileKind KindOf(const void* data, std::size_t size) {
    if (data == nullptr || size < 4) return FileKind::Unknown;
    const std::uint32_t magic = ByteOrder::LoadU32(static_cast<const unsigned char*>(data));
    if (magic == kPackedMagic) return FileKind::PackedModel;
    if (magic == kFixedMagic) return FileKind::FixedModel;
    if (magic == TreeFormat::kMagic || magic == TreeFormat::kAltMagic) return FileKind::Tree;
    if (magic == kSequenceMagic) return FileKind::Sequence;
    return FileKind::Unknown;
}

std::optional<ReadError> CheckModelImage(const void* data, std::size_t size) { return ValidateModelImage(data, size); }

std::optional<ReadError> CheckTreeFile(const void* data, std::size_t size) { return ValidateTreeFile(data, size); }

std::optional<ReadError> CheckSequenceFile(const void* data, std::size_t size) {
    return ValidateSequenceFile(data, size);
}

// One load through the animator, which also says whether it bound neck
// zones; only a refused image is read again, by the reader that names the
// fault.
ModelInspection InspectModelImage(const void* data, std::size_t size) {
    ModelInspection result;
    // LoadModelExact takes an int, so a size above 2147483647 is refused before the cast could
    // change it.
    if (size > static_cast<std::size_t>(INT_MAX)) {
        result.error = ReadError{"the image passes 2 GiB", 0};
        return result;
    }
    std::unique_ptr<IAnimator, AnimatorReleaser> animator(IAnimator::Create());
    // Casting null gives null, so a failed Create ends in the branch below too.
    auto* engine = dynamic_cast<Animator*>(animator.get());
    if (engine == nullptr) {
        result.error = ReadError{"memory exhausted while reading the image", 0};
        return result;
    }
    if (!engine->LoadModelExact(data, static_cast<int>(size))) {
        result.error = ValidateModelImage(data, size);
        // Should the validator find no fault after a failed load, the error is still set, since it
        // is what marks the summary as empty.
        if (!result.error) result.error = ReadError{"the engine refused the model image", 0};
        return result;
    }
    result.summary = Summarize(*engine);
    return result;
}

}  // namespace Tavora::Authoring
