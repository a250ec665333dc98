/*
 * Decodes an IQM file's bytes into joints with world positions, vertex positions and per-vertex
 * weights. ReadIqmSkeleton checks the header and its tables first, then composes the joints from
 * parent to child, then locates the vertex arrays and reads positions and weights out of them. The
 * order matters: later steps index the bytes with counts and offsets that an earlier step has
 * compared with the file's size. One Reader is passed through the steps, and its failures throw an
 * error naming the path and the byte offset.
 */
#include "import/iqm_skeleton.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/tool_error.h"

namespace Tavora::Tool::Import {

namespace {

// Fifteen letters and the literal's closing zero fill the 16 bytes, so the comparison takes in the
// zero too.
constexpr char kMagic[16] = "INTERQUAKEMODEL";
// The header: the magic, then 27 little-endian 32-bit fields.
constexpr std::size_t kHeaderSize = 16 + 27 * 4;
constexpr std::size_t HeaderField(std::size_t i) { return 16 + i * 4; }  // byte offset of field i
constexpr std::size_t kVersion = 0, kTextCount = 3, kTextOffset = 4, kArrayCount = 7, kVertexCount = 8,
                      kArrayOffset = 9, kJointCount = 13, kJointOffset = 14;  // field indexes
constexpr std::uint32_t kReadVersion = 2;  // the only version read
// A joint: name, parent, translate[3], rotate[4], scale[3]; the byte
// offsets of its fields.
constexpr std::size_t kJointSize = 48;
// Each offset is the one before plus its field's size: three floats put the rotation at 8 + 12 =
// 20.
constexpr std::size_t kJointParent = 4, kJointTranslate = 8, kJointRotate = 20, kJointScale = 36;
// A vertex array: type, flags, format, size, offset; the byte offsets of
// the fields read.
constexpr std::size_t kVertexArraySize = 20;
constexpr std::size_t kArrayFormat = 8, kArraySize = 12, kArrayData = 16;
constexpr std::uint32_t kPosition = 0, kBlendIndexes = 4, kBlendWeights = 5;  // array types
constexpr std::uint32_t kUByte = 1, kFloat = 7;                               // array formats
constexpr std::size_t kPositionSize = 12;     // bytes of a vertex position: three floats
constexpr std::size_t kBlends = 4;            // joints weighing each vertex
constexpr float kByteWeightFull = 255.0f;     // a byte weight of this is 1
constexpr float kZeroRotation = 1e-6f;        // a rotation quaternion shorter than this is zero

class Reader {
public:
    Reader(const std::vector<unsigned char>& bytes, const std::string& path) : bytes_(bytes), path_(path) {}

    std::uint32_t U32(std::size_t at) const {
        Need(at, 4);
        // Built byte by byte, so the result does not hang on the machine's byte order or on
        // alignment: 2, 1, 0, 0 gives 2 + 256 = 258.
        return static_cast<std::uint32_t>(bytes_[at]) | static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[at + 2]) << 16 | static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
    }
    float F32(std::size_t at) const {
        const std::uint32_t bits = U32(at);
        float f;
        std::memcpy(&f, &bits, 4);
        // A NaN compares false with everything, so the test for zero weights in ReadWeights would
        // let it through.
        if (!std::isfinite(f)) Fail(at, "a number that is not finite");
        return f;
    }
    // A table of count records of size bytes at offset, inside the file.
    void NeedTable(std::size_t offset, std::size_t count, std::size_t size, const char* what) const {
        // Dividing the room left keeps count * size from overflowing, and the clamped offset keeps
        // the subtraction from wrapping. With 1000 bytes, offset 900 and 48-byte records the room
        // is 100 / 48 = 2, so a third record fails.
        if (count > bytes_.size() || (size != 0 && count > (bytes_.size() - std::min(offset, bytes_.size())) / size) ||
            offset > bytes_.size())
            Fail(offset, std::string("the ") + what + " run past the end of the file");
    }
    void Need(std::size_t at, std::size_t n) const {
        if (at > bytes_.size() || n > bytes_.size() - at) Fail(at, "the file ends too soon");
    }
    [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
        throw FileError(path_, "byte offset " + std::to_string(at) + ": " + what);
    }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }

private:
    const std::vector<unsigned char>& bytes_;
    const std::string& path_;
};

struct Quat {
    float x, y, z, w;
};

// Expects a unit quaternion; one of length 2 would also stretch v fourfold. A quarter turn about
// z, (0, 0, 0.707, 0.707), takes (1, 0, 0) to (0, 1, 0).
V3 Rotate(const Quat& q, V3 v) {
    const V3 u{q.x, q.y, q.z};
    return u * (2 * Dot(u, v)) + v * (q.w * q.w - Dot(u, u)) + Cross(u, v) * (2 * q.w);
}

// The product turns by b first, then by a, so a parent's rotation goes on the left.
Quat Multiply(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

bool LooksLikeIqm(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

namespace {

struct Header {
    std::uint32_t textCount, textOffset, arrayCount, vertexCount, arrayOffset, jointCount, jointOffset;
};

Header ReadHeader(const Reader& r) {
    // Tested before the length, so that a short file of another kind is named as not IQM rather
    // than as cut off.
    if (!LooksLikeIqm(r.Bytes())) r.Fail(0, "not an IQM file");
    r.Need(0, kHeaderSize);
    const std::size_t version = HeaderField(kVersion);
    if (r.U32(version) != kReadVersion)
        r.Fail(version, "IQM version " + std::to_string(r.U32(version)) + " (only version 2 is read)");
    const Header h{r.U32(HeaderField(kTextCount)),   r.U32(HeaderField(kTextOffset)),  r.U32(HeaderField(kArrayCount)),
                   r.U32(HeaderField(kVertexCount)), r.U32(HeaderField(kArrayOffset)), r.U32(HeaderField(kJointCount)),
                   r.U32(HeaderField(kJointOffset))};
    // The vertex count has no table of its own here; FindVertexArrays checks it against each array
    // it uses.
    r.NeedTable(h.textOffset, h.textCount, 1, "text");
    r.NeedTable(h.arrayOffset, h.arrayCount, kVertexArraySize, "vertex arrays");
    r.NeedTable(h.jointOffset, h.jointCount, kJointSize, "joints");
    return h;
}

// The joints' poses in the world so far, by joint.
struct WorldPoses {
    // The vectors grow together, one entry a joint, so joints must be read in order from 0 for an
    // index to find its pose.
    std::vector<V3> position;
    std::vector<Quat> rotation;
    std::vector<V3> scale;
};

std::string JointName(const Reader& r, const Header& h, std::size_t at, std::uint32_t j) {
    const std::uint32_t name = r.U32(at);
    if (name >= h.textCount) r.Fail(at, "joint " + std::to_string(j) + ": its name lies outside the text");
    const char* text = reinterpret_cast<const char*>(r.Bytes().data() + h.textOffset);
    // The search stops at the text's end. With 3 bytes left, a length of 3 means no closing zero
    // was found, while 2 means the third byte is the zero.
    const std::size_t length = strnlen(text + name, h.textCount - name);
    if (length == h.textCount - name) r.Fail(at, "joint " + std::to_string(j) + ": its name does not end");
    return std::string(text + name, length);
}

// Joint j, its world pose composed from its parent's and added to `world`.
IqmJoint ReadJoint(const Reader& r, const Header& h, std::uint32_t j, WorldPoses& world) {
    const std::size_t at = h.jointOffset + static_cast<std::size_t>(j) * kJointSize;
    IqmJoint joint;
    joint.name = JointName(r, h, at, j);
    const auto parent = static_cast<std::int32_t>(r.U32(at + kJointParent));
    // 0xFFFFFFFF reads as -1, a root. Asking for an earlier joint rules out cycles and makes sure
    // the parent's pose is already in world.
    if (parent < -1 || parent >= static_cast<std::int32_t>(j))
        r.Fail(at + kJointParent, "joint " + std::to_string(j) + ": parent " + std::to_string(parent) + " is not an earlier joint");
    joint.parent = parent;
    const std::size_t tAt = at + kJointTranslate, qAt = at + kJointRotate, sAt = at + kJointScale;
    const V3 t{r.F32(tAt), r.F32(tAt + 4), r.F32(tAt + 8)};
    Quat q{r.F32(qAt), r.F32(qAt + 4), r.F32(qAt + 8), r.F32(qAt + 12)};
    const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(norm > kZeroRotation)) r.Fail(qAt, "joint " + std::to_string(j) + ": its rotation is zero");
    q = {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
    const V3 s{r.F32(sAt), r.F32(sAt + 4), r.F32(sAt + 8)};
    // World = parent's world composed with this joint's translate, rotate, scale.
    V3 position = t;
    Quat rotation = q;
    V3 scale = s;
    if (parent >= 0) {
        const auto p = static_cast<std::size_t>(parent);
        // The parent's scale acts on the offset before its rotation does. With an unturned parent
        // at (10, 0, 0) scaled by 2, an offset of (1, 0, 0) lands at (12, 0, 0).
        const V3 ps = world.scale[p];
        position = world.position[p] + Rotate(world.rotation[p], V3{t.x * ps.x, t.y * ps.y, t.z * ps.z});
        rotation = Multiply(world.rotation[p], q);
        scale = {ps.x * s.x, ps.y * s.y, ps.z * s.z};
    }
    // Finite inputs can still overflow when multiplied down a long chain of joints.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        r.Fail(tAt, "joint " + std::to_string(j) + ": its position is not finite");
    world.position.push_back(position);
    world.rotation.push_back(rotation);
    world.scale.push_back(scale);
    joint.position = position;
    return joint;
}

// Where the vertex arrays read lie.
struct VertexArrays {
    std::size_t positions = 0, indexes = 0, weights = 0;
    std::uint32_t weightFormat = 0;
    bool havePositions = false, haveIndexes = false, haveWeights = false;
};

VertexArrays FindVertexArrays(const Reader& r, const Header& h) {
    VertexArrays va;
    // Other array types are skipped; when a type comes twice, the later one wins.
    for (std::uint32_t a = 0; a < h.arrayCount; ++a) {
        const std::size_t at = h.arrayOffset + static_cast<std::size_t>(a) * kVertexArraySize;
        const std::uint32_t type = r.U32(at), format = r.U32(at + kArrayFormat), size = r.U32(at + kArraySize),
                            offset = r.U32(at + kArrayData);
        if (type == kPosition) {
            if (format != kFloat || size != 3) r.Fail(at, "positions that are not three floats");
            r.NeedTable(offset, h.vertexCount, kPositionSize, "positions");
            va.positions = offset;
            va.havePositions = true;
        } else if (type == kBlendIndexes) {
            if (format != kUByte || size != kBlends) r.Fail(at, "blend indexes that are not four bytes");
            r.NeedTable(offset, h.vertexCount, kBlends, "blend indexes");
            va.indexes = offset;
            va.haveIndexes = true;
        } else if (type == kBlendWeights) {
            if ((format != kUByte && format != kFloat) || size != kBlends) r.Fail(at, "blend weights that are not four bytes or floats");
            // Sixteen bytes a vertex for floats, four for bytes; this check and the one on the
            // indexes let ReadWeights index the bytes directly.
            r.NeedTable(offset, h.vertexCount, format == kFloat ? 4 * kBlends : kBlends, "blend weights");
            va.weights = offset;
            va.weightFormat = format;
            va.haveWeights = true;
        }
    }
    return va;
}

// Each vertex's joints and their weights, the zero weights left out.
std::vector<std::vector<std::pair<int, float>>> ReadWeights(const Reader& r, const Header& h, const VertexArrays& va) {
    const std::vector<unsigned char>& bytes = r.Bytes();
    std::vector<std::vector<std::pair<int, float>>> out(h.vertexCount);
    for (std::uint32_t v = 0; v < h.vertexCount; ++v) {
        for (std::size_t k = 0; k < kBlends; ++k) {
            const std::size_t at = va.indexes + kBlends * std::size_t{v} + k;
            const unsigned joint = bytes[at];
            // A byte weight of 51 becomes 51 / 255 = 0.2; a vertex's weights are kept as stored,
            // not scaled to add up to 1.
            const float w = va.weightFormat == kFloat ? r.F32(va.weights + 4 * kBlends * std::size_t{v} + 4 * k)
                                                      : static_cast<float>(bytes[va.weights + kBlends * std::size_t{v} + k]) / kByteWeightFull;
            // Skipped before the joint number is tested, so an unused slot may hold any number.
            if (w <= 0) continue;
            if (joint >= h.jointCount)
                r.Fail(at, "vertex " + std::to_string(v) + " names joint " + std::to_string(joint) + " of " + std::to_string(h.jointCount));
            out[v].push_back({static_cast<int>(joint), w});
        }
    }
    return out;
}

}  // namespace

IqmSkeleton ReadIqmSkeleton(const std::vector<unsigned char>& bytes, const std::string& path) {
    const Reader r(bytes, path);
    const Header h = ReadHeader(r);
    IqmSkeleton out;
    WorldPoses world;
    for (std::uint32_t j = 0; j < h.jointCount; ++j) out.joints.push_back(ReadJoint(r, h, j, world));

    const VertexArrays va = FindVertexArrays(r, h);
    if (!va.havePositions) r.Fail(h.arrayOffset, "no vertex positions");
    for (std::uint32_t v = 0; v < h.vertexCount; ++v)
        out.positions.push_back({r.F32(va.positions + kPositionSize * v), r.F32(va.positions + kPositionSize * v + 4),
                                 r.F32(va.positions + kPositionSize * v + 8)});
    // Joints without both blend arrays cannot move the skin, so none are returned; the positions
    // stay filled. AttachIqmSkeleton takes the empty joints as nothing to attach.
    if (h.jointCount == 0 || !va.haveIndexes || !va.haveWeights) {
        out.joints.clear();
        return out;
    }
    out.weights = ReadWeights(r, h, va);
    return out;
}

}  // namespace Tavora::Tool::Import
