// A head as a glTF rig: a skin over the model's joints, morph targets, and
// the per-frame joint rotations and target weights that replay the
// performance. The targets are keyed as an artist would key them, every
// weight in [0, 1]: one per expression and sign the sequence uses, driven
// by the sequence's values; one per pair of expressions used together
// that do not add up, driven by the product of the pair's weights; and for
// vertices the joints move in a way no skin gives (the neck), one per
// element of a joint's transform and direction. Everything is in glTF space: metres,
// +Y up, the face looking along +Z (the model's x forward, y left, z up in
// centimetres map to glTF z, x, y).
//
// Entry points for a command that has a loaded, prepared session:
//
//   RigRecorder rig(session, fps);            // probes the model, computes the targets
//   for each frame: session.SequenceFrame(t, target, vertices);
//                   rig.AddFrame(t, vertices);  // joint state and weights of this frame
//   const RigReport report = rig.Write("out.glb", options);
//
// or, when the command renders nothing itself, WriteRigGlb below plays the
// sequence and does all of this in one call. The frames go into a
// temporary file as they are recorded (rig_frames.h) and from there into
// the .glb: memory does not grow with their number.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/mesh.h"
#include "common/vec.h"
#include "gltf/rig_error.h"
#include "gltf/rig_frames.h"
#include "gltf/rig_math.h"
#include "gltf/rig_skin.h"

namespace Tavora::Tool {

class Session;
class RigPlayer;

struct RigJoint {
    std::string name;
    int parent = -1;     // index into Rig::joints; -1 only for joint 0, the rig's root
    Affine restGlobal;   // the joint's frame at rest, glTF space (rigid)
};

// A morph target: displacements of some vertices (engine vertex indices).
struct RigTarget {
    std::string name;
    std::vector<std::uint32_t> vertices;
    std::vector<V3> positions, normals;  // normals empty without a topology, and for pair correctives
};

struct Rig {
    std::vector<V3> rest;                               // engine vertex order
    std::vector<V3> restNormals;                        // empty without a topology
    std::vector<std::array<std::uint8_t, 4>> skinJoints;  // per vertex, into joints
    std::vector<std::array<float, 4>> skinWeights;      // per vertex, sum 1
    std::vector<RigJoint> joints;                       // joint 0: the root, never moves
    // Expression targets (one per expression and sign the sequence uses),
    // then pair correctives, then the joints' correctives.
    std::vector<RigTarget> targets;
    int expressionTargets = 0;                          // how many targets are expressions
    const Topology* topology = nullptr;                 // null: vertices drawn as points
};

struct RigOptions {
    bool compress = false;  // meshopt compression and quantized attributes
};

// Errors are over every frame and every vertex that the rig moves, with
// the weights the file holds.
struct RigReport {
    RigError error;
    std::uintmax_t bytes = 0;
    int frames = 0, joints = 0;
    int primitives = 0, targets = 0;  // the file's primitives, and the morph targets each holds
    int correctedVertices = 0;  // vertices the joints move in a way no skin weights give
};

// What the rig keeps of the probes.
struct RigRules {
    float targetTolerance = 1e-6f;  // metres: smaller target displacements are left out
    float normalTolerance = 1e-4f;  // smaller changes of a normal are left out
    float pairTolerance = 1e-5f;    // metres: the same for pair correctives, small beside the expressions'
    float rotationDefect = 1e-4f;   // a joint's rest frame further than this from a rotation keeps only its place
    float correctiveStep = 0.1f;    // the step of a corrective target whose normals the target carries
    float usedValue = 1e-4f;        // a clip value beyond this uses its expression (and sign)
    double weightPull = 1e-2;       // how strongly a weight is held at its driven value, relative to the data
    int refineSweeps = 60;          // of the bounded fit of the weights
    SkinFitRules skin;
};

// Builds the rig of a session (model, tree and sequence loaded, Prepare
// run) and records its performance frame by frame.
class RigRecorder {
public:
    // fps: the rate the performance is played at; frame i's key is at i / fps.
    // The frames are kept in a private folder made in scratch (the
    // system's temporary folder when empty) until Write.
    RigRecorder(Session& session, float fps, const RigRules& rules = {}, const std::filesystem::path& scratch = {});
    // After the session computed the next frame, at time t (sequence units,
    // milliseconds), into vertices: records the joints and the target
    // weights, and measures the rig against the vertices.
    void AddFrame(std::uint32_t t, const std::vector<V3>& vertices);
    // Writes the .glb; throws a ToolError naming path.
    RigReport Write(const std::string& path, const RigOptions& options) const;

    const Rig& Data() const { return rig_; }
    const RigFrameLog& Frames() const { return *frames_; }
    RigError Error() const { return fitted_.Summary(); }

private:
    // What the sequence plays over its frames: each expression's signs, and
    // which of them together (rig_recorder.cpp).
    struct SequenceUse;
    SequenceUse ScanSequence(std::size_t frames) const;
    // Adds the displacement of positions from rest as a target, when some
    // vertex moves; returns whether it did.
    bool AddTarget(const std::string& name, const std::vector<V3>& positions) {
        return AddTarget(name, positions, rules_.targetTolerance, rules_.normalTolerance);
    }
    bool AddTarget(const std::string& name, const std::vector<V3>& positions, float tolerance, float normalTolerance);
    void AddExpressionTargets(IAnimator& animator, const SequenceUse& use);
    void AddPairTargets(IAnimator& animator, const SequenceUse& use);
    void AddCorrectiveTargets(const SkinFit& skin);
    // The sequence's value of every expression at t.
    std::vector<float> ExpressionValues(std::uint32_t t) const;
    void Measure(const RigFrame& frame, const std::vector<V3>& engine, RigPlayer& player);

    Session& session_;
    float fps_;
    RigRules rules_;
    Rig rig_;
    std::vector<Expression*> expressions_;  // the sequence's, in the order it names them
    // Per expression target: its expression and the sign it is used with.
    struct ExpressionDriver {
        int expression;
        float sign;
    };
    std::vector<ExpressionDriver> expressionDrivers_;
    std::vector<std::vector<V3>> expressionPoses_;      // per expression target, the engine at that value
    std::vector<std::pair<int, int>> pairDrivers_;       // per pair corrective, its two expression targets
    // Per joint corrective: 12 * engine joint + the element of the joint's
    // world transform that drives it (0..8 the 3 x 3 part row by row,
    // 9..11 the translation), its sign, and the value at weight 1.
    struct CorrectiveDriver {
        int element;
        float sign, scale;
    };
    std::vector<CorrectiveDriver> correctiveDrivers_;
    ErrorTally fitted_;
    std::unique_ptr<RigFrameLog> frames_;
    std::vector<char> moved_;  // vertices the rig moves
    int corrected_ = 0;
};

// Plays the session's sequence at fps (eyes on lookAt, or on the moving
// target) and writes the rig to path.
RigReport WriteRigGlb(Session& session, float fps, std::optional<V3> lookAt, const std::string& path,
                      const RigOptions& options);

// One line for the user: "rig error: 95% of vertex positions within ... mm, largest ... mm".
std::string DescribeRig(const RigReport& report);

}  // namespace Tavora::Tool
