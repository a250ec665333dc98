/*
 * Runs a session and writes each frame into one shared float buffer. Step and Pose first set the
 * engine's state and then call Compute, which fills the buffer and rejects values that are not
 * finite; Play repeats Step and copies each frame out. The buffer gets its size in the constructor
 * and must keep it, because arrays outside point straight into its memory.
 */
#include "python/engine_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/performance.h"
#include "common/tool_error.h"

namespace Tavora::Tool::Python {

EngineHost::EngineHost(const std::string& model, const std::string& tree, const std::string& sequence)
    : model_(model) {
    // Tested before anything is loaded, so this mistake is reported without reading a file.
    if (!sequence.empty() && tree.empty()) throw ToolError(sequence + ": a sequence plays on a tree: give the tree too");
    session_.LoadModel(model);
    if (!tree.empty()) session_.LoadTree(tree);
    if (!sequence.empty()) session_.LoadSequence(sequence);
    eyes_ = session_.Prepare();
    vertexCount_ = session_.VertexCount();
    buffer_ = std::make_shared<std::vector<float>>(3 * static_cast<std::size_t>(vertexCount_), 0.0f);
    // Computes a first frame, so that the buffer does not show zeros before the first step, and a
    // model with bad positions fails at construction.
    Compute();
}

namespace {

// Whether every float is finite: no exponent field is all ones. With SSE2
// four floats are tested at a time in registers, so the check costs a
// small part of a frame; elsewhere one at a time.
bool AllFinite(const std::vector<float>& values) {
    std::size_t i = 0;
    bool bad = false;
#if defined(__SSE2__)
    // The eight exponent bits of a float. Infinity and NaN have them all set; 1.0f is 0x3F800000
    // and does not.
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    __m128i flags = _mm_setzero_si128();
    // Takes whole groups of four only: of 10 floats it tests 0 to 7 and leaves 8 and 9 to the loop
    // below.
    for (; i + 4 <= values.size(); i += 4) {
        const __m128i bits = _mm_and_si128(_mm_castps_si128(_mm_loadu_ps(values.data() + i)), exponent);
        flags = _mm_or_si128(flags, _mm_cmpeq_epi32(bits, exponent));
    }
    bad = _mm_movemask_epi8(flags) != 0;
#endif
    for (; i < values.size(); ++i) bad = bad || !std::isfinite(values[i]);
    return !bad;
}

}  // namespace

// The fast test covers the usual case; the slower second scan runs only after a failure, to name
// the vertex. Float 7, for example, belongs to vertex 7 / 3 = 2. The rejected frame stays in the
// buffer.
void EngineHost::Compute() {
    std::vector<float>& out = *buffer_;
    session_.Animator().ComputeVertices(out.data(), 3);
    if (AllFinite(out)) return;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!std::isfinite(out[i]))
            throw FileError(model_, "the model gives vertex " + std::to_string(i / 3) + " a position that is not finite");
}

void EngineHost::Step(std::uint32_t t, std::optional<V3> lookAt) {
    session_.SequenceStep(t, lookAt.value_or(MovingTarget(t)));
    Compute();
}

void EngineHost::Pose(const std::vector<std::pair<std::string, float>>& expressions) {
    // All pairs are checked before PoseStep, so a bad one leaves the engine's pose as it was.
    // Names must match exactly, including case.
    const std::vector<std::string> names = ExpressionNames();
    for (const auto& [name, value] : expressions) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            throw ToolError("expression " + name + ": not in the tree" + (names.empty() ? " (no tree was loaded)" : ""));
        // The negated form refuses NaN too.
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
        // Frames lie back to back: with 100 vertices a frame is 300 floats, so frame 2 starts at
        // float 600. If a step throws, the later frames stay unwritten.
        std::memcpy(out + i * buffer_->size(), buffer_->data(), buffer_->size() * sizeof(float));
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
    // s.world is an array member, so sizeof gives all 16 floats, not the size of a pointer.
    std::memcpy(s.world, joint->GetWorldMatrix(), sizeof s.world);
    return s;
}

}  // namespace Tavora::Tool::Python
