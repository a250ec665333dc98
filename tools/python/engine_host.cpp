#include "python/engine_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/performance.h"
#include "common/tool_error.h"

namespace Tavora::Tool::Python {

EngineHost::EngineHost(const std::string& model, const std::string& tree, const std::string& sequence)
    : model_(model) {
    if (!sequence.empty() && tree.empty()) throw ToolError(sequence + ": a sequence plays on a tree: give the tree too");
    session_.LoadModel(model);
    if (!tree.empty()) session_.LoadTree(tree);
    if (!sequence.empty()) session_.LoadSequence(sequence);
    eyes_ = session_.Prepare();
    vertexCount_ = session_.VertexCount();
    buffer_.assign(3 * static_cast<std::size_t>(vertexCount_), 0.0f);
    Compute();
}

void EngineHost::Compute() {
    session_.Animator().ComputeVertices(buffer_.data(), 3);
    for (std::size_t i = 0; i < buffer_.size(); ++i)
        if (!std::isfinite(buffer_[i]))
            throw FileError(model_, "the model gives vertex " + std::to_string(i / 3) + " a position that is not finite");
}

void EngineHost::Step(std::uint32_t t, std::optional<V3> lookAt) {
    session_.SequenceStep(t, lookAt.value_or(MovingTarget(t)));
    Compute();
}

void EngineHost::Pose(const std::vector<std::pair<std::string, float>>& expressions) {
    const std::vector<std::string> names = ExpressionNames();
    for (const auto& [name, value] : expressions) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            throw ToolError("expression " + name + ": not in the tree" + (names.empty() ? " (no tree was loaded)" : ""));
        if (!(value >= -1 && value <= 1))
            throw ToolError("expression " + name + ": the value must be in [-1, 1], the range an expression takes");
    }
    session_.PoseStep(expressions);
    Compute();
}

std::size_t EngineHost::FramesAt(std::uint32_t length, float fps) { return FrameCount(length, fps); }

void EngineHost::Play(float fps, std::optional<V3> lookAt, float* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        Step(FrameTime(i, fps), lookAt);
        std::memcpy(out + i * buffer_.size(), buffer_.data(), buffer_.size() * sizeof(float));
    }
}

std::vector<std::string> EngineHost::JointNames() {
    std::vector<std::string> names;
    IAnimator& a = session_.Animator();
    for (int j = 0; j < a.GetJointCount(); ++j) names.emplace_back(a.GetJoint(j)->GetName());
    return names;
}

JointState EngineHost::Joint(const std::string& name) {
    Tavora::Joint* joint = session_.Animator().FindJoint(name.c_str());
    if (joint == nullptr) throw ToolError("joint " + name + ": the model has no joint of that name");
    JointState s;
    s.name = joint->GetName();
    s.angles[0] = joint->GetAngle1();
    s.angles[1] = joint->GetAngle2();
    s.angles[2] = joint->GetAngle3();
    std::memcpy(s.world, joint->GetWorldMatrix(), sizeof s.world);
    return s;
}

}  // namespace Tavora::Tool::Python
