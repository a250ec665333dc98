// The one reader of model images. Both kinds share the record walk; a small
// description of each layout says which fields a record has. Every field is
// read through the bounds-checked cursor, every count is checked against the
// bytes left before anything is reserved for it, and every index against its
// range, so a refused image says what and where and nothing is read outside
// the caller's buffer.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "io/byte_order.h"
#include "io/read_cursor.h"
#include "model/index_set.h"
#include "model/model_image.h"
#include "model/skin_influences.h"

namespace Tavora {

using namespace Math3D;

namespace {

// What distinguishes the two kinds of record layout.
struct Layout {
    std::size_t headerSize;
    bool fixedNames;              // 64-byte terminated fields, else a length byte and the characters
    bool reservedAfterInsertion;  // a 4-byte word after the muscle's insertion
    std::size_t vertexGap;        // uninterpreted bytes after a vertex's output index
    bool parentsAndTags;          // joint records carry a parent index and a tag
    bool vertexSets;
};

constexpr Layout kPackedLayout{36, false, true, 0, true, true};
constexpr Layout kFixedLayout{28, true, false, 8, false, false};

// Offsets of the header's counts, the same in both kinds.
constexpr std::size_t kMuscleCountAt = 4, kVertexCountAt = 8, kSkinCountAt = 12, kJointCountAt = 16, kSetCountAt = 24;
constexpr std::size_t kSplineBlock = 84;
constexpr int kMaxKnots = 10;
constexpr std::uint32_t kBitsetForm = 0xFFFFFFFFu;

struct Fault {
    ReadError error;
};

class ImageReader {
public:
    ImageReader(const unsigned char* image, std::size_t size, const Layout& layout, const ReadOptions& options,
                Model& model)
        : cursor_(image, size), layout_(layout), options_(options), model_(model) {}

    // Sections in the loaders' order, which the results depend on: the skin
    // section is read and checked first, as the image gives it; its weights,
    // pruning and grouping follow once the joints that own their muscles are
    // linked; demoted vertices go ahead of the image's static vertices.
    void Read(std::uint32_t magic) {
        model_.Clear();
        if (cursor_.Left() < layout_.headerSize)
            Fail("header needs " + std::to_string(layout_.headerSize) + " bytes, the image has " +
                     std::to_string(cursor_.Left()),
                 0);
        if (Word("magic") != magic) Fail("unknown magic", 0);
        muscleCount_ = Count("muscle count");
        vertexCount_ = Count("vertex count");
        skinCount_ = Count("skin-vertex count");
        jointCount_ = Count("joint count");
        if (layout_.vertexSets) {
            cursor_.Skip(4);
            setCount_ = Count("vertex-set count");
            cursor_.Skip(4);
            model_.flags = Word("flags");
            model_.hasSplines = (model_.flags & kFlagSplines) != 0;
            wide_ = (model_.flags & kFlagWideInfluences) != 0;
        } else {
            cursor_.Skip(8);
            model_.flags = 0;
            model_.hasSplines = true;
            wide_ = true;
        }
        if (vertexCount_ < skinCount_)
            Fail("vertex count " + std::to_string(vertexCount_) + " is below the skin-vertex count " +
                     std::to_string(skinCount_),
                 kVertexCountAt);
        model_.vertexCount = vertexCount_;

        ReadMuscles();
        ReadSkinVertices();
        ReadJoints();
        LinkJoints();
        PrepareSkinVertices();
        ReadStaticVertices();
        if (layout_.vertexSets) ReadVertexSets();
    }

private:
    // The record being read, named in every message; messages are only
    // composed when an image is refused.
    void At(const char* kind, std::int32_t index) {
        kind_ = kind;
        index_ = index;
    }
    [[noreturn]] void Fail(const std::string& what, std::uint64_t offset) {
        std::string where = kind_ == nullptr ? std::string() : std::string(kind_) + " " + std::to_string(index_) + ": ";
        throw Fault{{where + what, offset}};
    }

    void NeedBytes(std::size_t count, const std::string& what) {
        if (!cursor_.Has(count))
            Fail(what + " needs " + std::to_string(count) + " bytes, " + std::to_string(cursor_.Left()) + " are left",
                 cursor_.Offset());
    }
    std::uint32_t Word(const char* what) {
        std::uint32_t value = 0;
        if (!cursor_.U32(value)) NeedBytes(4, what);
        return value;
    }
    std::int32_t Int(const char* what) { return static_cast<std::int32_t>(Word(what)); }
    float Float(const char* what) {
        NeedBytes(4, what);
        float value = 0;
        cursor_.F32(value);
        return value;
    }
    Vec3 Vector(const char* what) {
        NeedBytes(12, what);
        Vec3 v{};
        cursor_.F32(v.x);
        cursor_.F32(v.y);
        cursor_.F32(v.z);
        return v;
    }
    Matrix43 Matrix(const char* what) {
        NeedBytes(48, what);
        Matrix43 m{};
        for (float& e : m.m) cursor_.F32(e);
        return m;
    }
    void Skip(std::size_t count, const char* what) {
        NeedBytes(count, what);
        cursor_.Skip(count);
    }
    std::int32_t Count(const char* what) {
        const std::uint64_t at = cursor_.Offset();
        const std::int32_t value = Int(what);
        CheckCount(value, what, at);
        return value;
    }
    void CheckCount(std::int32_t value, const char* what, std::uint64_t at) {
        if (value < 0) [[unlikely]]
            Fail(std::string(what) + " " + std::to_string(value) + " is negative", at);
    }
    // Count records of at least recordSize bytes each must fit in what is
    // left before room is reserved for them; a refusal points at the count.
    // Multiplied rather than divided: the count is below 2^31 and records
    // are small.
    void NeedRoom(std::int32_t count, std::size_t recordSize, const char* records, std::uint64_t countAt) {
        if (static_cast<std::uint64_t>(count) * recordSize > cursor_.Left())
            Fail(std::to_string(count) + " " + records + " of at least " + std::to_string(recordSize) +
                     " bytes cannot fit in the " + std::to_string(cursor_.Left()) + " bytes left",
                 countAt);
    }
    std::int32_t Index(const char* what, std::int32_t limit, const char* range) {
        const std::uint64_t at = cursor_.Offset();
        const std::int32_t value = Int(what);
        CheckIndex(value, limit, what, range, at);
        return value;
    }
    // limit is not negative.
    void CheckIndex(std::int32_t value, std::int32_t limit, const char* what, const char* range, std::uint64_t at) {
        if (static_cast<std::uint32_t>(value) >= static_cast<std::uint32_t>(limit)) [[unlikely]]
            FailIndex(value, limit, what, range, at);
    }
    [[noreturn]] void FailIndex(std::int32_t value, std::int32_t limit, const char* what, const char* range,
                                std::uint64_t at) {
        Fail(std::string(what) + " " + std::to_string(value) + " is outside the " + std::to_string(limit) + " " + range, at);
    }

    std::size_t NameSize() const { return layout_.fixedNames ? 64 : 1; }

    template <class Named>
    void Name(Named& target) {
        const std::uint64_t at = cursor_.Offset();
        const unsigned char* bytes = nullptr;
        if (layout_.fixedNames) {
            NeedBytes(64, "name");
            cursor_.View(64, bytes);
            const void* end = std::memchr(bytes, 0, 64);
            if (end == nullptr) Fail("name field has no terminator within its 64 bytes", at);
            target.SetNameBytes(reinterpret_cast<const char*>(bytes),
                                static_cast<std::size_t>(static_cast<const unsigned char*>(end) - bytes));
            return;
        }
        std::uint8_t length = 0;
        if (!cursor_.U8(length)) NeedBytes(1, "name length");
        if (length > kMaxNameLength)
            Fail("name of " + std::to_string(length) + " characters exceeds " + std::to_string(kMaxNameLength),
                 at);
        NeedBytes(length, "name");
        cursor_.View(length, bytes);
        target.SetNameBytes(reinterpret_cast<const char*>(bytes), length);
    }

    void ReadMuscles() {
        At(nullptr, 0);
        const std::size_t recordSize = NameSize() + 24 + (layout_.reservedAfterInsertion ? 4 : 0) +
                                       (model_.hasSplines ? kSplineBlock : 0);
        NeedRoom(muscleCount_, recordSize, "muscle records", kMuscleCountAt);
        model_.muscles.reserve(static_cast<std::size_t>(muscleCount_));
        for (std::int32_t i = 0; i < muscleCount_; ++i) {
            At("muscle", i);
            MuscleImpl& muscle = model_.muscles.emplace_back();
            Name(muscle);
            muscle.SetOrigin(Vector("origin"));
            muscle.UpdateGeometry();
            muscle.SetInsertion(Vector("insertion"));
            muscle.UpdateGeometry();
            if (layout_.reservedAfterInsertion) Skip(4, "reserved word");
            if (model_.hasSplines) ReadFalloff(muscle);
            muscle.SetContraction(0.0f);
        }
    }

    void ReadFalloff(MuscleImpl& muscle) {
        NeedBytes(kSplineBlock, "spline block");
        float xs[kMaxKnots], ys[kMaxKnots];
        for (float& x : xs) cursor_.F32(x);
        for (float& y : ys) cursor_.F32(y);
        const std::uint64_t at = cursor_.Offset();
        const std::int32_t knots = Int("knot count");
        if (knots < 3 || knots > kMaxKnots) Fail("knot count " + std::to_string(knots) + " is outside 3..10", at);
        if (!muscle.Falloff().Recreate(xs, ys, knots)) Fail("falloff curve rejected", at);
    }

    std::size_t InfluenceSize() const { return wide_ ? 12 : 8; }
    std::size_t SkinHeaderSize() const { return 20 + layout_.vertexGap; }

    // A skin vertex's output index and rest position; returns its influence
    // count. A whole header is decoded in one go, with the same checks, in
    // the same order, as the fields one by one, which say what is missing
    // where the image ends inside it.
    std::int32_t ReadSkinHeader(SkinVertex& vertex) {
        const std::size_t gap = layout_.vertexGap;
        const unsigned char* bytes = nullptr;
        const std::uint64_t at = cursor_.Offset();
        if (!cursor_.View(SkinHeaderSize(), bytes)) {
            vertex.outputIndex = Index("output index", vertexCount_, "output vertices");
            NeedBytes(gap + 12, "rest position");
            cursor_.Skip(gap);
            cursor_.F32(vertex.rest.x);
            cursor_.F32(vertex.rest.y);
            cursor_.F32(vertex.rest.z);
            return Count("influence count");
        }
        vertex.outputIndex = static_cast<std::int32_t>(ByteOrder::LoadU32(bytes));
        CheckIndex(vertex.outputIndex, vertexCount_, "output index", "output vertices", at);
        vertex.rest.x = ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 4 + gap));
        vertex.rest.y = ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 8 + gap));
        vertex.rest.z = ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 12 + gap));
        const auto n = static_cast<std::int32_t>(ByteOrder::LoadU32(bytes + 16 + gap));
        CheckCount(n, "influence count", at + 16 + gap);
        return n;
    }

    // The skin-vertex section as the image gives it, every field checked:
    // the vertices, and their influences one after another in the pool.
    // The influences of a vertex are checked to fit together, then read in
    // one go.
    void ReadSkinVertices() {
        At(nullptr, 0);
        NeedRoom(skinCount_, SkinHeaderSize(), "skin-vertex records", kSkinCountAt);
        model_.skinVertices.reserve(static_cast<std::size_t>(skinCount_));
        // The pool grows by doubling, and is cut to the influences read.
        std::vector<MuscleInfluence>& pool = model_.influences;
        std::size_t used = 0;
        const std::size_t size = InfluenceSize();
        for (std::int32_t s = 0; s < skinCount_; ++s) {
            At("skin vertex", s);
            // Built in place: a copy of a vertex assembled field by field
            // would wait for those stores to land.
            SkinVertex& vertex = model_.skinVertices.emplace_back();
            const std::int32_t n = ReadSkinHeader(vertex);
            NeedRoom(n, size, "influence entries", cursor_.Offset() - 4);
            const std::uint64_t at = cursor_.Offset();
            const unsigned char* bytes = nullptr;
            cursor_.View(static_cast<std::size_t>(n) * size, bytes);
            vertex.firstInfluence = static_cast<std::uint32_t>(used);
            vertex.influenceCount = n;
            if (used + static_cast<std::size_t>(n) > pool.size())
                pool.resize(std::max(used + static_cast<std::size_t>(n), 2 * pool.size()));
            used += static_cast<std::size_t>(n);
            MuscleInfluence* influence = pool.data() + vertex.firstInfluence;
            for (std::int32_t k = 0; k < n; ++k, bytes += size, ++influence) {
                influence->muscleIndex = static_cast<std::int32_t>(ByteOrder::LoadU32(bytes));
                CheckIndex(influence->muscleIndex, muscleCount_, "muscle index", "muscles", at + static_cast<std::uint64_t>(k) * size);
                influence->param = ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 4));
                influence->weight = wide_ ? ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 8)) : 0.0f;
                influence->strength = 0.0f;
                influence->inverseStrength = 0.0f;
            }
        }
        pool.resize(used);
    }

    void ReadJoints() {
        At(nullptr, 0);
        const std::size_t recordSize = NameSize() + 100 + (layout_.parentsAndTags ? 8 : 0);
        NeedRoom(jointCount_, recordSize, "joint records", kJointCountAt);
        model_.joints.reserve(static_cast<std::size_t>(jointCount_));
        parents_.assign(static_cast<std::size_t>(jointCount_), -1);
        parentOffsets_.assign(static_cast<std::size_t>(jointCount_), 0);
        for (std::int32_t j = 0; j < jointCount_; ++j) {
            At("joint", j);
            JointImpl& joint = model_.joints.emplace_back();
            Name(joint);
            const std::uint64_t carriedAt = cursor_.Offset();
            const std::int32_t carried = Count("carried-muscle count");
            if (layout_.parentsAndTags) {
                parentOffsets_[static_cast<std::size_t>(j)] = cursor_.Offset();
                const std::int32_t parent = Int("parent index");
                // Any negative index marks a root.
                if (parent >= jointCount_)
                    Fail("parent index " + std::to_string(parent) + " is outside the " +
                             std::to_string(jointCount_) + " joints",
                         parentOffsets_[static_cast<std::size_t>(j)]);
                parents_[static_cast<std::size_t>(j)] = parent < 0 ? -1 : parent;
            }
            const Matrix43 frame = Matrix("joint frame");
            joint.SetFrames(frame, Matrix("inverse frame"));
            if (layout_.parentsAndTags) joint.SetTag(Int("tag"));
            NeedRoom(carried, 4, "carried-muscle indices", carriedAt);
            joint.muscleIndices.reserve(static_cast<std::size_t>(carried));
            for (std::int32_t k = 0; k < carried; ++k)
                joint.muscleIndices.push_back(Index("carried muscle", muscleCount_, "muscles"));
        }
    }

    // Parents and owning joints; a muscle carried twice belongs to the later
    // joint. A parent chain that loops would never end the update pass.
    void LinkJoints() {
        for (std::size_t j = 0; j < model_.joints.size(); ++j) {
            JointImpl& joint = model_.joints[j];
            if (parents_[j] >= 0) joint.SetParent(&model_.joints[static_cast<std::size_t>(parents_[j])]);
            for (int m : joint.muscleIndices) model_.muscles[static_cast<std::size_t>(m)].SetOwner(&joint);
        }
        enum : std::uint8_t { kUnseen, kOnPath, kDone };
        std::vector<std::uint8_t> state(model_.joints.size(), kUnseen);
        for (std::size_t j = 0; j < state.size(); ++j) {
            int k = static_cast<int>(j);
            while (k >= 0 && state[static_cast<std::size_t>(k)] == kUnseen) {
                state[static_cast<std::size_t>(k)] = kOnPath;
                k = parents_[static_cast<std::size_t>(k)];
            }
            if (k >= 0 && state[static_cast<std::size_t>(k)] == kOnPath) {
                At("joint", k);
                Fail("parent chain loops back to this joint",
                     parentOffsets_[static_cast<std::size_t>(k)]);
            }
            for (k = static_cast<int>(j); k >= 0 && state[static_cast<std::size_t>(k)] == kOnPath;
                 k = parents_[static_cast<std::size_t>(k)])
                state[static_cast<std::size_t>(k)] = kDone;
        }
    }

    // Each vertex's weights; a playback read prunes and demotes the vertices
    // left without influence, moving the slices of those kept together.
    // Each kept vertex is then finished (its influences grouped by joint)
    // while they are at hand.
    void PrepareSkinVertices() {
        // Only skin vertices can be demoted, and their count was checked
        // against the image; the vertex count has not been yet.
        if (options_.playback)
            demoted_.reserve(static_cast<std::size_t>(std::min(skinCount_, vertexCount_ / 20)));
        std::vector<float> scratch;
        SkinPreparation preparation(model_, model_.influences.size());
        std::uint32_t next = 0;
        std::size_t kept = 0;
        for (SkinVertex& vertex : model_.skinVertices) {
            if (vertex.firstInfluence != next) {
                MuscleInfluence* pool = model_.influences.data();
                std::copy(pool + vertex.firstInfluence, pool + vertex.firstInfluence + vertex.influenceCount, pool + next);
                vertex.firstInfluence = next;
            }
            vertex.decay = InfluenceDecay(vertex.influenceCount);
            ComputeInfluenceWeights(model_, vertex);
            if (!options_.playback ||
                PruneInfluences(model_, vertex, options_.threshold, options_.maxInfluences, scratch)) {
                next += static_cast<std::uint32_t>(vertex.influenceCount);
                preparation.Add(vertex);
                if (&model_.skinVertices[kept] != &vertex) model_.skinVertices[kept] = vertex;
                ++kept;
            } else {
                demoted_.push_back({vertex.outputIndex, vertex.rest});
            }
        }
        model_.skinVertices.resize(kept);
        model_.influences.resize(next);
        preparation.Finish();
    }

    // Demoted vertices first, in the order they were demoted, then the
    // image's static records.
    void ReadStaticVertices() {
        At(nullptr, 0);
        const std::int32_t count = vertexCount_ - skinCount_;
        NeedRoom(count, 16 + layout_.vertexGap, "static-vertex records", kVertexCountAt);
        model_.staticVertices.reserve(demoted_.size() + static_cast<std::size_t>(count));
        model_.staticVertices.assign(demoted_.begin(), demoted_.end());
        for (std::int32_t i = 0; i < count; ++i) {
            At("static vertex", i);
            StaticVertex vertex;
            vertex.outputIndex = Index("output index", vertexCount_, "output vertices");
            Skip(layout_.vertexGap, "unused words");
            vertex.position = Vector("position");
            model_.staticVertices.push_back(vertex);
        }
    }

    void ReadVertexSets() {
        At(nullptr, 0);
        NeedRoom(setCount_, 5, "vertex-set records", kSetCountAt);
        model_.vertexSets.reserve(static_cast<std::size_t>(setCount_));
        const auto universe = static_cast<std::uint32_t>(vertexCount_);
        for (std::int32_t v = 0; v < setCount_; ++v) {
            At("vertex set", v);
            VertexSet& set = model_.vertexSets.emplace_back();
            Name(set);
            const std::uint64_t at = cursor_.Offset();
            set.set.bitCount = Word("bit count");
            if (set.set.bitCount != universe)
                Fail("bit count " + std::to_string(set.set.bitCount) + " differs from the vertex count " +
                         std::to_string(universe),
                     at);
            if (universe == 0) continue;
            const std::uint32_t form = Word("form");
            if (form == kBitsetForm)
                ReadBitset(set.set);
            else
                ReadMemberList(set.set, form);
        }
    }

    // Bits beyond the last vertex are ignored, so they are cleared.
    void ReadBitset(IndexSet& set) {
        const std::size_t words = BitsetWords(set.bitCount);
        NeedBytes(4 * words, "bitset");
        set.bits.resize(words);
        for (std::uint32_t& word : set.bits) cursor_.U32(word);
        if (set.bitCount % 32 != 0) set.bits.back() &= (1u << (set.bitCount % 32)) - 1u;
        RebuildMembersFromBits(set);
    }

    void ReadMemberList(IndexSet& set, std::uint32_t length) {
        if (length > cursor_.RoomFor(4))
            Fail(std::to_string(length) + " listed members cannot fit in the " +
                     std::to_string(cursor_.Left()) + " bytes left",
                 cursor_.Offset() - 4);
        set.members.reserve(length);
        for (std::uint32_t k = 0; k < length; ++k) {
            const std::uint64_t at = cursor_.Offset();
            std::uint32_t member = 0;
            cursor_.U32(member);
            if (member >= set.bitCount)
                Fail("member " + std::to_string(member) + " is outside the " + std::to_string(set.bitCount) +
                         " output vertices",
                     at);
            set.members.push_back(member);
        }
    }

    ReadCursor cursor_;
    const Layout& layout_;
    const ReadOptions& options_;
    Model& model_;
    std::int32_t muscleCount_ = 0, vertexCount_ = 0, skinCount_ = 0, jointCount_ = 0, setCount_ = 0;
    bool wide_ = false;
    const char* kind_ = nullptr;
    std::int32_t index_ = 0;
    std::vector<int> parents_;
    std::vector<std::uint64_t> parentOffsets_;
    std::vector<StaticVertex> demoted_;
};

std::optional<ReadError> Read(const unsigned char* image, std::size_t size, const Layout& layout,
                               std::uint32_t magic, const ReadOptions& options, Model& model) {
    if (image == nullptr) return ReadError{"no image", 0};
    try {
        ImageReader(image, size, layout, options, model).Read(magic);
        return std::nullopt;
    } catch (const Fault& fault) {
        return fault.error;
    } catch (const std::bad_alloc&) {
        return ReadError{"memory exhausted while reading the image", 0};
    }
}

}  // namespace

std::optional<ReadError> ReadPackedImage(const unsigned char* image, std::size_t size, const ReadOptions& options,
                                          Model& model) {
    return Read(image, size, kPackedLayout, kPackedMagic, options, model);
}

std::optional<ReadError> ReadFixedImage(const unsigned char* image, std::size_t size, const ReadOptions& options,
                                         Model& model) {
    return Read(image, size, kFixedLayout, kFixedMagic, options, model);
}

std::optional<ReadError> ReadModelImage(const void* image, std::size_t size, const ReadOptions& options,
                                         Model& model) {
    const auto* bytes = static_cast<const unsigned char*>(image);
    if (bytes == nullptr) return ReadError{"no image", 0};
    ReadCursor cursor(bytes, size);
    std::uint32_t magic = 0;
    if (!cursor.U32(magic)) return ReadError{"image of " + std::to_string(size) + " bytes has no magic word", 0};
    if (magic == kPackedMagic) return ReadPackedImage(bytes, size, options, model);
    if (magic == kFixedMagic) return ReadFixedImage(bytes, size, options, model);
    return ReadError{"unknown magic", 0};
}

std::optional<ReadError> ValidateModelImage(const void* image, std::size_t size) {
    Model scratch;
    return ReadModelImage(image, size, ReadOptions{}, scratch);
}

}  // namespace Tavora
