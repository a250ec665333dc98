// The engine as the Python package hosts it: a session (a model, optionally
// its expression library and a sequence, the expressions bound and the eyes
// set up) whose frames are computed straight into one buffer of floats, the
// host's, which Python reads as an array without a copy per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/session.h"
#include "common/vec.h"

namespace Tavora::Tool::Python {

// A joint's state after the last frame: its angles (radians, a1 about Z,
// a2 about Y, a3 about X) and its world matrix (row-major 4 x 4).
struct JointState {
    std::string name;
    float angles[3] = {0, 0, 0};
    float world[16] = {};
};

class EngineHost {
public:
    // tree and sequence may be empty; a sequence needs a tree. Throws a
    // ToolError naming the file at fault.
    EngineHost(const std::string& model, const std::string& tree, const std::string& sequence);

    int VertexCount() const { return vertexCount_; }
    std::uint32_t Length() { return session_.SequenceLength(); }
    int EyeCount() const { return eyes_; }
    std::vector<std::string> ExpressionNames() const { return session_.ExpressionNames(); }
    std::string SegmentAt(std::uint32_t t) const { return session_.SegmentAt(t); }

    // The buffer every frame is written into: 3 floats a vertex. Shared, so
    // that a view of it may outlive the host.
    std::shared_ptr<std::vector<float>> SharedBuffer() const { return buffer_; }

    // The sequence at time t (its units), the eyes aimed at lookAt or, without
    // it, at the target that wanders in front of the face as `tavora play`
    // has it. Throws a ToolError on a vertex that is not finite.
    void Step(std::uint32_t t, std::optional<V3> lookAt);
    // Expressions applied directly, each at a value in [-1, 1].
    void Pose(const std::vector<std::pair<std::string, float>>& expressions);
    // Frames at fps over the whole sequence (as `tavora play` times them),
    // each copied into out (frames * 3 * VertexCount() floats).
    void Play(float fps, std::optional<V3> lookAt, float* out, std::size_t frames);
    static std::size_t FramesAt(std::uint32_t length, float fps);

    std::vector<std::string> JointNames();
    // Throws a ToolError for a name the model has no joint of.
    JointState Joint(const std::string& name);

private:
    void Compute();

    Session session_;
    std::string model_;
    int vertexCount_ = 0;
    int eyes_ = 0;
    std::shared_ptr<std::vector<float>> buffer_;
};

}  // namespace Tavora::Tool::Python
