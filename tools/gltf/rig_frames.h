// The frames a rig records, kept in a temporary file as they come instead
// of in memory: a performance of any length holds one block of them. The
// file is laid out a block of frames at a time, each block column after
// column (the key times, each joint's rotations, its translations, then
// the weights frame after frame), so that writing the .glb reads each of
// its arrays, in frame order, with one read a block.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/tool_error.h"
#include "common/vec.h"
#include "gltf/rig_math.h"

namespace Tavora::Tool {

struct RigFrame {
    float time = 0;                  // seconds
    std::vector<Quat> rotations;     // local rotation of every joint but the root
    std::vector<V3> translations;    // local translation of every joint but the root
    std::vector<float> weights;      // one per target, in [0, 1]
};

// Bytes handed on a stretch at a time.
using ByteSink = std::function<void(const void* data, std::size_t bytes)>;

class RigFrameLog {
public:
    // joints: the rig's joints but the root; targets: the weights of a
    // frame. The file goes into a private folder made in folder (the
    // system's temporary folder when empty). Throws a ToolError when the
    // folder takes no file.
    RigFrameLog(int joints, int targets, const std::filesystem::path& folder = {});
    RigFrameLog(const RigFrameLog&) = delete;
    RigFrameLog& operator=(const RigFrameLog&) = delete;

    // Appends a frame of the log's joint and target counts; throws a
    // ToolError when the file cannot take it.
    void Add(const RigFrame& frame);
    std::size_t Count() const { return count_; }

    // Frame index (< Count()), read back.
    RigFrame Frame(std::size_t index) const;
    // Every frame in order; the frame handed on is valid during the call.
    void ForEach(const std::function<void(const RigFrame&)>& visit) const;

    // One array over every frame, in frame order, as floats: the key times;
    // a joint's rotations (x, y, z, w) or translations (joint: an index
    // into RigFrame::rotations); the weights of some targets, frame after
    // frame.
    void WriteTimes(const ByteSink& write) const;
    void WriteRotations(int joint, const ByteSink& write) const;
    void WriteTranslations(int joint, const ByteSink& write) const;
    void WriteWeights(const std::vector<int>& targets, const ByteSink& write) const;

private:
    // Floats of a frame before column c's (c: 0 the time, 1 + 2j and 2 + 2j
    // joint j's rotation and translation, 1 + 2 * joints the weights).
    std::size_t Before(std::size_t column) const;
    std::size_t Width(std::size_t column) const { return Before(column + 1) - Before(column); }
    // Block b whole (its column c at kBlockFrames * Before(c)), or only its
    // column c, as floats; frames: how many it holds (all of a full block,
    // those so far of the last). Valid until the next read.
    const float* Block(std::size_t block, std::size_t& frames) const;
    const float* Column(std::size_t block, std::size_t column, std::size_t& frames) const;
    const float* Read(std::size_t offset, std::size_t floats) const;
    void WriteColumn(std::size_t column, const ByteSink& write) const;
    // Frame `at` of a block that Block gave.
    void Unpack(const float* block, std::size_t at, RigFrame& frame) const;
    std::size_t Blocks() const;
    ToolError Failure(const std::string& what) const;

    std::size_t joints_, targets_;
    std::size_t frameFloats_;
    std::size_t count_ = 0;
    std::vector<float> pending_;  // the last block, not yet full
    PrivateFolder folder_;
    std::filesystem::path path_;
    mutable std::fstream file_;
    mutable std::vector<float> scratch_;  // what was read back
};

}  // namespace Tavora::Tool
