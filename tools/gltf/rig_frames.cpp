/*
 * Stores recorded frames in blocks, turning each frame's values into columns as it arrives. Add
 * fills pending_ and appends it to the file once it is full; the last, partly filled block stays
 * in memory. Block and Column hide that difference from the readers, which get a pointer either
 * into pending_ or into scratch_, the one buffer shared by file reads. Before gives the offsets
 * that writing and reading both rely on, so a change of layout belongs there and in frameFloats_.
 */
#include "gltf/rig_frames.h"

#include <algorithm>
#include <cstring>

namespace Tavora::Tool {

namespace {

// Frames a block: what the log holds in memory, and what one read of a
// column brings back (a rotation column: 4 KiB).
constexpr std::size_t kBlockFrames = 256;
constexpr std::size_t kRotationFloats = 4, kTranslationFloats = 3;

}  // namespace

// The initialisers build on each other: the counts give frameFloats_, which sizes pending_, so the
// members' declaration order in the class matters. Negative counts become zero.
RigFrameLog::RigFrameLog(int joints, int targets, const std::filesystem::path& folder)
    : joints_(static_cast<std::size_t>(std::max(0, joints))),
      targets_(static_cast<std::size_t>(std::max(0, targets))),
      frameFloats_(1 + joints_ * (kRotationFloats + kTranslationFloats) + targets_),
      pending_(kBlockFrames * frameFloats_, 0.0f),
      folder_(folder, ".rig-frames.partial") {
    if (!folder_.Ok()) throw Failure("cannot create a folder for them");
    path_ = folder_ / "frames";
    file_.open(path_, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file_) throw Failure("cannot create their file");
}

// Returns the error for the caller to throw. The constructor also uses it when the folder could
// not be made, hence the question mark in place of a path.
ToolError RigFrameLog::Failure(const std::string& what) const {
    const std::filesystem::path where = folder_.Ok() ? folder_.Path().parent_path() : std::filesystem::path("?");
    return ToolError("the rig's frames (kept in " + where.string() + " while it is recorded): " + what);
}

// With 2 joints and 3 targets a frame has 18 floats, and columns 0 to 6 give 0, 1, 5, 8, 12, 15
// and 18. The column past the weights gives the frame's end, which Width needs for the last
// column.
std::size_t RigFrameLog::Before(std::size_t column) const {
    if (column == 0) return 0;
    if (column <= 2 * joints_) {
        const std::size_t j = (column - 1) / 2;
        return 1 + j * (kRotationFloats + kTranslationFloats) + ((column - 1) % 2 == 1 ? kRotationFloats : 0);
    }
    return column == 2 * joints_ + 1 ? 1 + joints_ * (kRotationFloats + kTranslationFloats) : frameFloats_;
}

void RigFrameLog::Add(const RigFrame& frame) {
    // The copies below take their sizes from the log's counts, so a frame of another shape must be
    // refused before them.
    if (frame.rotations.size() != joints_ || frame.translations.size() != joints_ || frame.weights.size() != targets_)
        throw Failure("a frame of other joint or target counts");
    const std::size_t at = count_ % kBlockFrames;
    float* out = pending_.data();
    out[at] = frame.time;
    for (std::size_t j = 0; j < joints_; ++j) {
        const Quat& q = frame.rotations[j];
        const V3& t = frame.translations[j];
        const float r[kRotationFloats] = {q.x, q.y, q.z, q.w}, p[kTranslationFloats] = {t.x, t.y, t.z};
        // A column starts at kBlockFrames times the floats before it, and the frame's slot is
        // counted inside that column.
        std::memcpy(out + kBlockFrames * Before(1 + 2 * j) + at * kRotationFloats, r, sizeof r);
        std::memcpy(out + kBlockFrames * Before(2 + 2 * j) + at * kTranslationFloats, p, sizeof p);
    }
    if (targets_ > 0)
        std::memcpy(out + kBlockFrames * Before(1 + 2 * joints_) + at * targets_, frame.weights.data(),
                    targets_ * sizeof(float));
    ++count_;
    // Until the block is full its frames exist only in pending_; after the write the next frame
    // starts again at slot 0 and overwrites them.
    if (count_ % kBlockFrames != 0) return;
    // A full block goes to the end of the file.
    file_.seekp(0, std::ios::end);
    file_.write(reinterpret_cast<const char*>(pending_.data()),
                static_cast<std::streamsize>(pending_.size() * sizeof(float)));
    if (!file_) throw Failure("write failed (is the disk full?)");
}

// Rounds up to count the partly filled block: 600 frames make 3 blocks, and 512 make 2.
std::size_t RigFrameLog::Blocks() const { return (count_ + kBlockFrames - 1) / kBlockFrames; }

// Each call overwrites scratch_, so a pointer from an earlier read must not be used after it.
const float* RigFrameLog::Read(std::size_t offset, std::size_t floats) const {
    scratch_.resize(floats);
    file_.seekg(static_cast<std::streamoff>(offset * sizeof(float)));
    file_.read(reinterpret_cast<char*>(scratch_.data()), static_cast<std::streamsize>(floats * sizeof(float)));
    if (!file_) throw Failure("read failed");
    return scratch_.data();
}

// With 600 frames, blocks 0 and 1 come from the file, and block 2 is pending_ with 88 frames.
const float* RigFrameLog::Block(std::size_t block, std::size_t& frames) const {
    const std::size_t full = count_ / kBlockFrames;
    frames = block < full ? kBlockFrames : count_ % kBlockFrames;
    if (block >= full) return pending_.data();
    return Read(block * kBlockFrames * frameFloats_, kBlockFrames * frameFloats_);
}

const float* RigFrameLog::Column(std::size_t block, std::size_t column, std::size_t& frames) const {
    const std::size_t full = count_ / kBlockFrames;
    frames = block < full ? kBlockFrames : count_ % kBlockFrames;
    // The pending block is laid out like those in the file, with full spacing even when partly
    // filled, so one offset serves both.
    const std::size_t at = kBlockFrames * Before(column);
    if (block >= full) return pending_.data() + at;
    return Read(block * kBlockFrames * frameFloats_ + at, kBlockFrames * Width(column));
}

void RigFrameLog::Unpack(const float* block, std::size_t at, RigFrame& frame) const {
    frame.time = block[at];
    frame.rotations.resize(joints_);
    frame.translations.resize(joints_);
    for (std::size_t j = 0; j < joints_; ++j) {
        const float* r = block + kBlockFrames * Before(1 + 2 * j) + at * kRotationFloats;
        const float* p = block + kBlockFrames * Before(2 + 2 * j) + at * kTranslationFloats;
        frame.rotations[j] = Quat{r[0], r[1], r[2], r[3]};
        frame.translations[j] = V3{p[0], p[1], p[2]};
    }
    const float* w = block + kBlockFrames * Before(1 + 2 * joints_) + at * targets_;
    frame.weights.assign(w, w + targets_);
}

// Frame 300 is slot 44 of block 1. A frame in the file costs the read of its whole block, so
// ForEach suits a walk over all of them.
RigFrame RigFrameLog::Frame(std::size_t index) const {
    if (index >= count_) throw Failure("no frame " + std::to_string(index));
    std::size_t frames = 0;
    RigFrame frame;
    Unpack(Block(index / kBlockFrames, frames), index % kBlockFrames, frame);
    return frame;
}

// One RigFrame is reused for every visit. The visitor must not read from this log, since that
// could replace the block being unpacked.
void RigFrameLog::ForEach(const std::function<void(const RigFrame&)>& visit) const {
    RigFrame frame;
    for (std::size_t b = 0; b < Blocks(); ++b) {
        std::size_t frames = 0;
        const float* block = Block(b, frames);
        for (std::size_t i = 0; i < frames; ++i) {
            Unpack(block, i, frame);
            visit(frame);
        }
    }
}

void RigFrameLog::WriteColumn(std::size_t column, const ByteSink& write) const {
    for (std::size_t b = 0; b < Blocks(); ++b) {
        std::size_t frames = 0;
        const float* values = Column(b, column, frames);
        // Passes on only the frames held, leaving out the unused tail of the last block.
        write(values, frames * Width(column) * sizeof(float));
    }
}

void RigFrameLog::WriteTimes(const ByteSink& write) const { WriteColumn(0, write); }
void RigFrameLog::WriteRotations(int joint, const ByteSink& write) const {
    WriteColumn(1 + 2 * static_cast<std::size_t>(joint), write);
}
void RigFrameLog::WriteTranslations(int joint, const ByteSink& write) const {
    WriteColumn(2 + 2 * static_cast<std::size_t>(joint), write);
}

// Picks the given targets out of each frame's weights, in the order given: targets 2 and 0 yield
// weight 2, then weight 0, for every frame. The indices are not checked and must lie below the
// log's target count.
void RigFrameLog::WriteWeights(const std::vector<int>& targets, const ByteSink& write) const {
    std::vector<float> chosen;
    for (std::size_t b = 0; b < Blocks(); ++b) {
        std::size_t frames = 0;
        const float* weights = Column(b, 1 + 2 * joints_, frames);
        chosen.clear();
        for (std::size_t i = 0; i < frames; ++i)
            for (int k : targets) chosen.push_back(weights[i * targets_ + static_cast<std::size_t>(k)]);
        write(chosen.data(), chosen.size() * sizeof(float));
    }
}

}  // namespace Tavora::Tool
