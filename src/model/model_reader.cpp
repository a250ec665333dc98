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

class ImageReader {
public:
    ImageReader(const unsigned char* image, std::size_t size, const Layout& layout, const ReadOptions& options,
                Model& model)
        : cursor_(image, size), layout_(layout), options_(options), model_(model) {}

    // Why the image was refused, after Read returned false.
    const std::optional<ReadError>& Error() const { return errors_.Error(); }

    // Sections in the loaders' order, which the results depend on: the skin
    // section is read and checked first, as the image gives it; its weights,
    // pruning and grouping follow once the joints that own their muscles are
    // linked; demoted vertices go ahead of the image's static vertices.
    // Every step returns false as soon as it records why the image is
    // refused (io/read_error.h); the model keeps what the steps before
    // built.
    bool Read(std::uint32_t magic) {
        model_.Clear();
        if (cursor_.Left() < layout_.headerSize)
            return Fail("header needs " + std::to_string(layout_.headerSize) + " bytes, the image has " +
                            std::to_string(cursor_.Left()),
                        0);
        std::uint32_t word = 0;
        if (!Word(word, "magic")) return false;
        if (word != magic) return Fail("unknown magic", 0);
        if (!Count(muscleCount_, "muscle count") || !Count(vertexCount_, "vertex count") ||
            !Count(skinCount_, "skin-vertex count") || !Count(jointCount_, "joint count"))
            return false;
        if (layout_.vertexSets) {
            cursor_.Skip(4);
            if (!Count(setCount_, "vertex-set count")) return false;
            cursor_.Skip(4);
            if (!Word(word, "flags")) return false;
            model_.flags = word;
            model_.hasSplines = (model_.flags & kFlagSplines) != 0;
            wide_ = (model_.flags & kFlagWideInfluences) != 0;
        } else {
            cursor_.Skip(8);
            model_.flags = 0;
            model_.hasSplines = true;
            wide_ = true;
        }
        if (vertexCount_ < skinCount_)
            return Fail("vertex count " + std::to_string(vertexCount_) + " is below the skin-vertex count " +
                            std::to_string(skinCount_),
                        kVertexCountAt);
        model_.vertexCount = vertexCount_;

        if (!ReadMuscles() || !ReadSkinVertices() || !ReadJoints() || !LinkJoints()) return false;
        PrepareSkinVertices();
        return ReadStaticVertices() && (!layout_.vertexSets || ReadVertexSets());
    }

private:
    // The record being read, named in every message; messages are only
    // composed when an image is refused.
    void At(const char* kind, std::int32_t index) {
        kind_ = kind;
        index_ = index;
    }
    // Records why the image is refused; always false.
    bool Fail(const std::string& what, std::uint64_t offset) {
        std::string where = kind_ == nullptr ? std::string() : std::string(kind_) + " " + std::to_string(index_) + ": ";
        return errors_.Fail(where + what, offset);
    }

    bool NeedBytes(std::size_t count, const char* what) {
        if (cursor_.Has(count)) [[likely]]
            return true;
        return Fail(ShortFieldMessage(what, count, cursor_.Left()), cursor_.Offset());
    }
    bool Word(std::uint32_t& value, const char* what) { return cursor_.U32(value) || NeedBytes(4, what); }
    bool Int(std::int32_t& value, const char* what) { return cursor_.I32(value) || NeedBytes(4, what); }
    bool Vector(Vec3& v, const char* what) {
        if (!NeedBytes(12, what)) return false;
        cursor_.F32(v.x);
        cursor_.F32(v.y);
        cursor_.F32(v.z);
        return true;
    }
    bool Matrix(Matrix43& m, const char* what) {
        if (!NeedBytes(48, what)) return false;
        for (float& e : m.m) cursor_.F32(e);
        return true;
    }
    bool Skip(std::size_t count, const char* what) { return NeedBytes(count, what) && cursor_.Skip(count); }
    bool Count(std::int32_t& value, const char* what) {
        const std::uint64_t at = cursor_.Offset();
        std::int32_t read = 0;
        if (!Int(read, what) || !CheckCount(read, what, at)) return false;
        value = read;
        return true;
    }
    bool CheckCount(std::int32_t value, const char* what, std::uint64_t at) {
        if (value >= 0) [[likely]]
            return true;
        return Fail(std::string(what) + " " + std::to_string(value) + " is negative", at);
    }
    // Count records of at least recordSize bytes each must fit in what is
    // left before room is reserved for them; a refusal points at the count.
    // Multiplied rather than divided: the count is below 2^31 and records
    // are small.
    bool NeedRoom(std::int32_t count, std::size_t recordSize, const char* records, std::uint64_t countAt) {
        if (static_cast<std::uint64_t>(count) * recordSize <= cursor_.Left()) [[likely]]
            return true;
        return Fail(NoRoomMessage(static_cast<std::uint64_t>(count), records, recordSize, cursor_.Left()), countAt);
    }
    bool Index(std::int32_t& value, const char* what, std::int32_t limit, const char* range) {
        const std::uint64_t at = cursor_.Offset();
        std::int32_t read = 0;
        if (!Int(read, what) || !CheckIndex(read, limit, what, range, at)) return false;
        value = read;
        return true;
    }
    // limit is not negative.
    bool CheckIndex(std::int32_t value, std::int32_t limit, const char* what, const char* range, std::uint64_t at) {
        if (static_cast<std::uint32_t>(value) < static_cast<std::uint32_t>(limit)) [[likely]]
            return true;
        return FailIndex(value, limit, what, range, at);
    }
    bool FailIndex(std::int32_t value, std::int32_t limit, const char* what, const char* range, std::uint64_t at) {
        return Fail(std::string(what) + " " + std::to_string(value) + " is outside the " + std::to_string(limit) + " " + range, at);
    }

    std::size_t NameSize() const { return layout_.fixedNames ? 64 : 1; }

    template <class Named>
    bool Name(Named& target) {
        const std::uint64_t at = cursor_.Offset();
        const unsigned char* bytes = nullptr;
        if (layout_.fixedNames) {
            if (!NeedBytes(64, "name")) return false;
            cursor_.View(64, bytes);
            const void* end = std::memchr(bytes, 0, 64);
            if (end == nullptr) return Fail("name field has no terminator within its 64 bytes", at);
            target.SetNameBytes(reinterpret_cast<const char*>(bytes),
                                static_cast<std::size_t>(static_cast<const unsigned char*>(end) - bytes));
            return true;
        }
        std::uint8_t length = 0;
        if (!cursor_.U8(length)) return NeedBytes(1, "name length");
        if (length > kMaxNameLength)
            return Fail("name of " + std::to_string(length) + " characters exceeds " + std::to_string(kMaxNameLength),
                        at);
        if (!NeedBytes(length, "name")) return false;
        cursor_.View(length, bytes);
        target.SetNameBytes(reinterpret_cast<const char*>(bytes), length);
        return true;
    }

    bool ReadMuscles() {
        At(nullptr, 0);
        const std::size_t recordSize = NameSize() + 24 + (layout_.reservedAfterInsertion ? 4 : 0) +
                                       (model_.hasSplines ? kSplineBlock : 0);
        if (!NeedRoom(muscleCount_, recordSize, "muscle records", kMuscleCountAt)) return false;
        model_.muscles.reserve(static_cast<std::size_t>(muscleCount_));
        for (std::int32_t i = 0; i < muscleCount_; ++i) {
            At("muscle", i);
            MuscleImpl& muscle = model_.muscles.emplace_back();
            Vec3 point{};
            if (!Name(muscle) || !Vector(point, "origin")) return false;
            muscle.SetOrigin(point);
            muscle.UpdateGeometry();
            if (!Vector(point, "insertion")) return false;
            muscle.SetInsertion(point);
            muscle.UpdateGeometry();
            if (layout_.reservedAfterInsertion && !Skip(4, "reserved word")) return false;
            if (model_.hasSplines && !ReadFalloff(muscle)) return false;
            muscle.SetContraction(0.0f);
        }
        return true;
    }

    bool ReadFalloff(MuscleImpl& muscle) {
        if (!NeedBytes(kSplineBlock, "spline block")) return false;
        float xs[kMaxKnots], ys[kMaxKnots];
        for (float& x : xs) cursor_.F32(x);
        for (float& y : ys) cursor_.F32(y);
        const std::uint64_t at = cursor_.Offset();
        std::int32_t knots = 0;
        if (!Int(knots, "knot count")) return false;
        if (knots < 3 || knots > kMaxKnots)
            return Fail("knot count " + std::to_string(knots) + " is outside 3..10", at);
        return muscle.Falloff().Recreate(xs, ys, knots) || Fail("falloff curve rejected", at);
    }

    std::size_t InfluenceSize() const { return wide_ ? 12 : 8; }
    std::size_t SkinHeaderSize() const { return 20 + layout_.vertexGap; }

    // A skin vertex's output index and rest position, and its influence
    // count. A whole header is decoded in one go, with the same checks, in
    // the same order, as the fields one by one, which say what is missing
    // where the image ends inside it.
    bool ReadSkinHeader(SkinVertex& vertex, std::int32_t& influences) {
        const std::size_t gap = layout_.vertexGap;
        const unsigned char* bytes = nullptr;
        const std::uint64_t at = cursor_.Offset();
        if (!cursor_.View(SkinHeaderSize(), bytes)) {
            if (!Index(vertex.outputIndex, "output index", vertexCount_, "output vertices") ||
                !NeedBytes(gap + 12, "rest position"))
                return false;
            cursor_.Skip(gap);
            cursor_.F32(vertex.rest.x);
            cursor_.F32(vertex.rest.y);
            cursor_.F32(vertex.rest.z);
            return Count(influences, "influence count");
        }
        vertex.outputIndex = static_cast<std::int32_t>(ByteOrder::LoadU32(bytes));
        if (!CheckIndex(vertex.outputIndex, vertexCount_, "output index", "output vertices", at)) return false;
        vertex.rest.x = ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 4 + gap));
        vertex.rest.y = ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 8 + gap));
        vertex.rest.z = ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 12 + gap));
        influences = static_cast<std::int32_t>(ByteOrder::LoadU32(bytes + 16 + gap));
        return CheckCount(influences, "influence count", at + 16 + gap);
    }

    // The skin-vertex section as the image gives it, every field checked:
    // the vertices, and their influences one after another in the pool.
    // The influences of a vertex are checked to fit together, then read in
    // one go.
    bool ReadSkinVertices() {
        At(nullptr, 0);
        if (!NeedRoom(skinCount_, SkinHeaderSize(), "skin-vertex records", kSkinCountAt)) return false;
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
            std::int32_t n = 0;
            if (!ReadSkinHeader(vertex, n) || !NeedRoom(n, size, "influence entries", cursor_.Offset() - 4))
                return false;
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
                if (!CheckIndex(influence->muscleIndex, muscleCount_, "muscle index", "muscles",
                                at + static_cast<std::uint64_t>(k) * size)) [[unlikely]]
                    return false;
                influence->param = ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 4));
                influence->weight = wide_ ? ByteOrder::FloatFromBits(ByteOrder::LoadU32(bytes + 8)) : 0.0f;
                influence->strength = 0.0f;
                influence->inverseStrength = 0.0f;
            }
        }
        pool.resize(used);
        return true;
    }

    bool ReadJoints() {
        At(nullptr, 0);
        const std::size_t recordSize = NameSize() + 100 + (layout_.parentsAndTags ? 8 : 0);
        if (!NeedRoom(jointCount_, recordSize, "joint records", kJointCountAt)) return false;
        model_.joints.reserve(static_cast<std::size_t>(jointCount_));
        parents_.assign(static_cast<std::size_t>(jointCount_), -1);
        parentOffsets_.assign(static_cast<std::size_t>(jointCount_), 0);
        for (std::int32_t j = 0; j < jointCount_; ++j) {
            At("joint", j);
            JointImpl& joint = model_.joints.emplace_back();
            if (!Name(joint)) return false;
            const std::uint64_t carriedAt = cursor_.Offset();
            std::int32_t carried = 0;
            if (!Count(carried, "carried-muscle count")) return false;
            if (layout_.parentsAndTags) {
                parentOffsets_[static_cast<std::size_t>(j)] = cursor_.Offset();
                std::int32_t parent = 0;
                if (!Int(parent, "parent index")) return false;
                // Any negative index marks a root.
                if (parent >= jointCount_)
                    return Fail("parent index " + std::to_string(parent) + " is outside the " +
                                    std::to_string(jointCount_) + " joints",
                                parentOffsets_[static_cast<std::size_t>(j)]);
                parents_[static_cast<std::size_t>(j)] = parent < 0 ? -1 : parent;
            }
            Matrix43 frame{}, inverse{};
            if (!Matrix(frame, "joint frame") || !Matrix(inverse, "inverse frame")) return false;
            joint.SetFrames(frame, inverse);
            if (layout_.parentsAndTags) {
                std::int32_t tag = 0;
                if (!Int(tag, "tag")) return false;
                joint.SetTag(tag);
            }
            if (!NeedRoom(carried, 4, "carried-muscle indices", carriedAt)) return false;
            joint.muscleIndices.reserve(static_cast<std::size_t>(carried));
            for (std::int32_t k = 0; k < carried; ++k) {
                std::int32_t muscle = 0;
                if (!Index(muscle, "carried muscle", muscleCount_, "muscles")) return false;
                joint.muscleIndices.push_back(muscle);
            }
        }
        return true;
    }

    // Parents and owning joints; a muscle carried twice belongs to the later
    // joint. A parent chain that loops would never end the update pass.
    bool LinkJoints() {
        for (std::size_t j = 0; j < model_.joints.size(); ++j) {
            JointImpl& joint = model_.joints[j];
            if (parents_[j] >= 0) joint.SetParent(&model_.joints[static_cast<std::size_t>(parents_[j])]);
            for (int m : joint.muscleIndices) model_.muscles[static_cast<std::size_t>(m)].SetOwner(&joint);
        }
        const int looped = FindParentLoop();
        if (looped < 0) return true;
        At("joint", looped);
        return Fail("parent chain loops back to this joint", parentOffsets_[static_cast<std::size_t>(looped)]);
    }

    // The first joint met again on its own parent chain, or -1.
    int FindParentLoop() {
        enum : std::uint8_t { kUnseen, kOnPath, kDone };
        std::vector<std::uint8_t>& state = chainState_;
        state.assign(parents_.size(), kUnseen);
        for (std::size_t j = 0; j < state.size(); ++j) {
            int k = static_cast<int>(j);
            while (k >= 0 && state[static_cast<std::size_t>(k)] == kUnseen) {
                state[static_cast<std::size_t>(k)] = kOnPath;
                k = parents_[static_cast<std::size_t>(k)];
            }
            if (k >= 0 && state[static_cast<std::size_t>(k)] == kOnPath) return k;
            for (k = static_cast<int>(j); k >= 0 && state[static_cast<std::size_t>(k)] == kOnPath;
                 k = parents_[static_cast<std::size_t>(k)])
                state[static_cast<std::size_t>(k)] = kDone;
        }
        return -1;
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
    bool ReadStaticVertices() {
        At(nullptr, 0);
        const std::int32_t count = vertexCount_ - skinCount_;
        if (!NeedRoom(count, 16 + layout_.vertexGap, "static-vertex records", kVertexCountAt)) return false;
        model_.staticVertices.reserve(demoted_.size() + static_cast<std::size_t>(count));
        model_.staticVertices.assign(demoted_.begin(), demoted_.end());
        for (std::int32_t i = 0; i < count; ++i) {
            At("static vertex", i);
            StaticVertex vertex;
            if (!Index(vertex.outputIndex, "output index", vertexCount_, "output vertices") ||
                !Skip(layout_.vertexGap, "unused words") || !Vector(vertex.position, "position"))
                return false;
            model_.staticVertices.push_back(vertex);
        }
        return true;
    }

    bool ReadVertexSets() {
        At(nullptr, 0);
        if (!NeedRoom(setCount_, 5, "vertex-set records", kSetCountAt)) return false;
        model_.vertexSets.reserve(static_cast<std::size_t>(setCount_));
        const auto universe = static_cast<std::uint32_t>(vertexCount_);
        for (std::int32_t v = 0; v < setCount_; ++v) {
            At("vertex set", v);
            VertexSet& set = model_.vertexSets.emplace_back();
            if (!Name(set)) return false;
            const std::uint64_t at = cursor_.Offset();
            std::uint32_t bits = 0;
            if (!Word(bits, "bit count")) return false;
            set.set.bitCount = bits;
            if (set.set.bitCount != universe)
                return Fail("bit count " + std::to_string(set.set.bitCount) + " differs from the vertex count " +
                                std::to_string(universe),
                            at);
            if (universe == 0) continue;
            std::uint32_t form = 0;
            if (!Word(form, "form")) return false;
            if (!(form == kBitsetForm ? ReadBitset(set.set) : ReadMemberList(set.set, form))) return false;
        }
        return true;
    }

    // Bits beyond the last vertex are ignored, so they are cleared.
    bool ReadBitset(IndexSet& set) {
        const std::size_t words = BitsetWords(set.bitCount);
        if (!NeedBytes(4 * words, "bitset")) return false;
        set.bits.resize(words);
        for (std::uint32_t& word : set.bits) cursor_.U32(word);
        if (set.bitCount % 32 != 0) set.bits.back() &= (1u << (set.bitCount % 32)) - 1u;
        RebuildMembersFromBits(set);
        return true;
    }

    bool ReadMemberList(IndexSet& set, std::uint32_t length) {
        if (length > cursor_.RoomFor(4))
            return Fail(std::to_string(length) + " listed members cannot fit in the " +
                            std::to_string(cursor_.Left()) + " bytes left",
                        cursor_.Offset() - 4);
        set.members.reserve(length);
        for (std::uint32_t k = 0; k < length; ++k) {
            const std::uint64_t at = cursor_.Offset();
            std::uint32_t member = 0;
            cursor_.U32(member);
            if (member >= set.bitCount)
                return Fail("member " + std::to_string(member) + " is outside the " +
                                std::to_string(set.bitCount) + " output vertices",
                            at);
            set.members.push_back(member);
        }
        return true;
    }

    ReadCursor cursor_;
    const Layout& layout_;
    const ReadOptions& options_;
    Model& model_;
    ReadErrorSlot errors_;
    std::int32_t muscleCount_ = 0, vertexCount_ = 0, skinCount_ = 0, jointCount_ = 0, setCount_ = 0;
    bool wide_ = false;
    const char* kind_ = nullptr;
    std::int32_t index_ = 0;
    std::vector<int> parents_;
    std::vector<std::uint64_t> parentOffsets_;
    std::vector<std::uint8_t> chainState_;  // FindParentLoop's marks, one per joint
    std::vector<StaticVertex> demoted_;
};

std::optional<ReadError> Read(const unsigned char* image, std::size_t size, const Layout& layout,
                               std::uint32_t magic, const ReadOptions& options, Model& model) {
    if (image == nullptr) return ReadError{"no image", 0};
    try {
        ImageReader reader(image, size, layout, options, model);
        if (reader.Read(magic)) return std::nullopt;
        return reader.Error();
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
