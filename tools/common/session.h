// An engine session of the tool: an animator with a model, optionally an
// expression library, a sequence and eye tracking, and the frame loop over
// them. Loading failures come back as ToolErrors that name the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/mesh.h"
#include "common/vec.h"
#include "tavora/tavora.h"

namespace Tavora::Tool {

// The longest sequence a session plays: ten hours of milliseconds. A file
// that claims more is taken as a bad file rather than played for days.
inline constexpr std::uint32_t kMaxSequenceMilliseconds = 10u * 3600u * 1000u;

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void LoadModel(const std::string& path);
    void LoadTree(const std::string& path);
    void LoadSequence(const std::string& path);
    // Binds the library's expressions and the sequence, and sets up eye
    // tracking for every joint named like an eye that has a turn and a
    // pitch expression. Returns the number of eyes found.
    int Prepare();

    // One frame of the sequence at time t (the sequence's units), eyes
    // aimed at target; positions are written into out.
    void SequenceFrame(std::uint32_t t, V3 target, std::vector<V3>& out);
    // The same frame left in the engine, for a host that reads the
    // vertices into a buffer of its own (Animator().ComputeVertices).
    void SequenceStep(std::uint32_t t, V3 target);
    // One pose from expressions applied directly.
    void PoseFrame(const std::vector<std::pair<std::string, float>>& expressions, std::vector<V3>& out);
    void PoseStep(const std::vector<std::pair<std::string, float>>& expressions);

    // The names of the library's expressions, in tree order.
    std::vector<std::string> ExpressionNames() const;

    // The code of the segment (viseme) the sequence's segment clips hold at
    // t, or "" where there is none.
    std::string SegmentAt(std::uint32_t t) const;

    int VertexCount() { return animator_->GetVertexCount(); }
    std::uint32_t SequenceLength() { return sequencer_ ? sequencer_->GetLength() : 0; }
    bool HasSequence() const { return sequencer_ != nullptr; }
    IAnimator& Animator() { return *animator_; }
    // The loaded sequence, or null.
    ISequencer* Sequencer() { return sequencer_; }
    // The model's triangles from its faces file, or null when there is none.
    const Topology* Faces() const { return faces_.get(); }

private:
    void Compute(std::vector<V3>& out);

    IAnimator* animator_ = nullptr;
    IMMTree* tree_ = nullptr;
    ISequencer* sequencer_ = nullptr;
    IEyeTracking* eyes_ = nullptr;
    std::string modelPath_, treePath_;
    std::unique_ptr<Topology> faces_;
    std::vector<float> buffer_;
    std::vector<Expression*> expressions_;
};

}  // namespace Tavora::Tool
