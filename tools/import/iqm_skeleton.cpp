#include "import/iqm_skeleton.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/tool_error.h"

namespace Tavora::Tool::Import {

namespace {

constexpr char kMagic[16] = "INTERQUAKEMODEL";
constexpr std::size_t kHeaderSize = 16 + 27 * 4;
constexpr std::size_t kJointSize = 48;        // name, parent, translate[3], rotate[4], scale[3]
constexpr std::size_t kVertexArraySize = 20;  // type, flags, format, size, offset
constexpr std::uint32_t kPosition = 0, kBlendIndexes = 4, kBlendWeights = 5;
constexpr std::uint32_t kUByte = 1, kFloat = 7;

class Reader {
public:
    Reader(const std::vector<unsigned char>& bytes, const std::string& path) : bytes_(bytes), path_(path) {}

    std::uint32_t U32(std::size_t at) const {
        Need(at, 4);
        return static_cast<std::uint32_t>(bytes_[at]) | static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[at + 2]) << 16 | static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
    }
    float F32(std::size_t at) const {
        const std::uint32_t bits = U32(at);
        float f;
        std::memcpy(&f, &bits, 4);
        if (!std::isfinite(f)) Fail(at, "a number that is not finite");
        return f;
    }
    // A table of count records of size bytes at offset, inside the file.
    void NeedTable(std::size_t offset, std::size_t count, std::size_t size, const char* what) const {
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

V3 Rotate(const Quat& q, V3 v) {
    const V3 u{q.x, q.y, q.z};
    return u * (2 * Dot(u, v)) + v * (q.w * q.w - Dot(u, u)) + Cross(u, v) * (2 * q.w);
}

Quat Multiply(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

bool LooksLikeIqm(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

IqmSkeleton ReadIqmSkeleton(const std::vector<unsigned char>& bytes, const std::string& path) {
    const Reader r(bytes, path);
    if (!LooksLikeIqm(bytes)) r.Fail(0, "not an IQM file");
    r.Need(0, kHeaderSize);
    if (r.U32(16) != 2) r.Fail(16, "IQM version " + std::to_string(r.U32(16)) + " (only version 2 is read)");
    const std::uint32_t textCount = r.U32(16 + 3 * 4), textOffset = r.U32(16 + 4 * 4);
    const std::uint32_t arrayCount = r.U32(16 + 7 * 4), vertexCount = r.U32(16 + 8 * 4), arrayOffset = r.U32(16 + 9 * 4);
    const std::uint32_t jointCount = r.U32(16 + 13 * 4), jointOffset = r.U32(16 + 14 * 4);
    r.NeedTable(textOffset, textCount, 1, "text");
    r.NeedTable(arrayOffset, arrayCount, kVertexArraySize, "vertex arrays");
    r.NeedTable(jointOffset, jointCount, kJointSize, "joints");

    IqmSkeleton out;
    std::vector<V3> worldPosition;
    std::vector<Quat> worldRotation;
    std::vector<V3> worldScale;
    for (std::uint32_t j = 0; j < jointCount; ++j) {
        const std::size_t at = jointOffset + static_cast<std::size_t>(j) * kJointSize;
        IqmJoint joint;
        const std::uint32_t name = r.U32(at);
        if (name >= textCount) r.Fail(at, "joint " + std::to_string(j) + ": its name lies outside the text");
        const char* text = reinterpret_cast<const char*>(bytes.data() + textOffset);
        const std::size_t length = strnlen(text + name, textCount - name);
        if (length == textCount - name) r.Fail(at, "joint " + std::to_string(j) + ": its name does not end");
        joint.name.assign(text + name, length);
        const auto parent = static_cast<std::int32_t>(r.U32(at + 4));
        if (parent < -1 || parent >= static_cast<std::int32_t>(j))
            r.Fail(at + 4, "joint " + std::to_string(j) + ": parent " + std::to_string(parent) + " is not an earlier joint");
        joint.parent = parent;
        const V3 t{r.F32(at + 8), r.F32(at + 12), r.F32(at + 16)};
        Quat q{r.F32(at + 20), r.F32(at + 24), r.F32(at + 28), r.F32(at + 32)};
        const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (!(norm > 1e-6f)) r.Fail(at + 20, "joint " + std::to_string(j) + ": its rotation is zero");
        q = {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
        const V3 s{r.F32(at + 36), r.F32(at + 40), r.F32(at + 44)};
        // World = parent's world composed with this joint's translate, rotate, scale.
        V3 position = t;
        Quat rotation = q;
        V3 scale = s;
        if (parent >= 0) {
            const auto p = static_cast<std::size_t>(parent);
            const V3 ps = worldScale[p];
            position = worldPosition[p] + Rotate(worldRotation[p], V3{t.x * ps.x, t.y * ps.y, t.z * ps.z});
            rotation = Multiply(worldRotation[p], q);
            scale = {ps.x * s.x, ps.y * s.y, ps.z * s.z};
        }
        if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
            r.Fail(at + 8, "joint " + std::to_string(j) + ": its position is not finite");
        worldPosition.push_back(position);
        worldRotation.push_back(rotation);
        worldScale.push_back(scale);
        joint.position = position;
        out.joints.push_back(joint);
    }

    std::size_t positions = 0, indexes = 0, weights = 0;
    std::uint32_t weightFormat = 0;
    bool havePositions = false, haveIndexes = false, haveWeights = false;
    for (std::uint32_t a = 0; a < arrayCount; ++a) {
        const std::size_t at = arrayOffset + static_cast<std::size_t>(a) * kVertexArraySize;
        const std::uint32_t type = r.U32(at), format = r.U32(at + 8), size = r.U32(at + 12), offset = r.U32(at + 16);
        if (type == kPosition) {
            if (format != kFloat || size != 3) r.Fail(at, "positions that are not three floats");
            r.NeedTable(offset, vertexCount, 12, "positions");
            positions = offset;
            havePositions = true;
        } else if (type == kBlendIndexes) {
            if (format != kUByte || size != 4) r.Fail(at, "blend indexes that are not four bytes");
            r.NeedTable(offset, vertexCount, 4, "blend indexes");
            indexes = offset;
            haveIndexes = true;
        } else if (type == kBlendWeights) {
            if ((format != kUByte && format != kFloat) || size != 4) r.Fail(at, "blend weights that are not four bytes or floats");
            r.NeedTable(offset, vertexCount, format == kFloat ? 16 : 4, "blend weights");
            weights = offset;
            weightFormat = format;
            haveWeights = true;
        }
    }
    if (!havePositions) r.Fail(arrayOffset, "no vertex positions");
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        out.positions.push_back({r.F32(positions + 12 * std::size_t{v}), r.F32(positions + 12 * std::size_t{v} + 4),
                                 r.F32(positions + 12 * std::size_t{v} + 8)});
    if (jointCount == 0 || !haveIndexes || !haveWeights) {
        out.joints.clear();
        return out;
    }
    out.weights.resize(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = indexes + 4 * std::size_t{v} + k;
            const unsigned joint = bytes[at];
            const float w = weightFormat == kFloat ? r.F32(weights + 16 * std::size_t{v} + 4 * k)
                                                   : static_cast<float>(bytes[weights + 4 * std::size_t{v} + k]) / 255.0f;
            if (w <= 0) continue;
            if (joint >= jointCount) r.Fail(at, "vertex " + std::to_string(v) + " names joint " + std::to_string(joint) + " of " + std::to_string(jointCount));
            out.weights[v].push_back({static_cast<int>(joint), w});
        }
    }
    return out;
}

}  // namespace Tavora::Tool::Import
