/*
 * Runs one engine session: loads a model and, if wanted, a tree and a sequence, ties them
 * together, then poses the animator and copies its vertices out. The loads come first and Prepare
 * after them, because Prepare collects the tree's expressions, binds them and hands the tree to
 * the sequencer. SequenceFrame and PoseFrame each run their step, which leaves the pose in the
 * animator, and then Compute, which reads it through the shared buffer_. The engine objects are
 * raw pointers that the session owns and releases in its destructor.
 */
#include "common/session.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "common/faces_file.h"
#include "common/file_bytes.h"
#include "common/file_kinds.h"
#include "common/names.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

bool ContainsIgnoringCase(const std::string& text, const std::string& word) {
    std::string a = text, b = word;
    // std::tolower is undefined for negative values, so a char above 0x7F has to pass through
    // unsigned char first.
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

// ForEach callback that reaches expressions through the links to them. An expression with several
// links turns up once per link, so the list is searched before adding; it keeps the order of first
// meeting, which ExpressionNames later reports.
int Collect(IMMTree*, IMMItem* item, IMMItem*, void* user) {
    const int kind = item->GetItemKind();
    if (kind != SharedExpression && kind != PrivateExpression) return 0;
    auto* list = static_cast<std::vector<Expression*>*>(user);
    Expression* e = dynamic_cast<TargetLink*>(item)->GetExpression();
    for (Expression* known : *list)
        if (known == e) return 0;
    list->push_back(e);
    return 0;
}

// The expression whose only link drives the given angle of the joint.
Expression* FindAngleExpression(const std::vector<Expression*>& expressions, const char* joint, int angle) {
    // An expression with two or more links is passed over even if one of them fits, since applying
    // it would move something else too. The first match wins, and null means there is none.
    for (Expression* e : expressions) {
        if (e->GetLinkCount() != 1) continue;
        TargetLink* link = e->GetLink(0);
        if (link->GetKind() == angle && SameName(link->GetJointRef()->GetName(), joint)) return e;
    }
    return nullptr;
}

}  // namespace

Session::Session() : animator_(IAnimator::Create()) {
    if (animator_ == nullptr) throw ToolError("out of memory");
    animator_->SetStaticOutput(true);
}

Session::~Session() {
    // The users go before what they use: eye tracking and the sequencer were given the animator
    // and the tree, and the animator must drop its bound expressions before the tree that holds
    // them is released.
    if (eyes_ != nullptr) eyes_->Release();
    if (sequencer_ != nullptr) sequencer_->Release();
    if (animator_ != nullptr) animator_->UnbindAll();
    if (tree_ != nullptr) tree_->Release();
    if (animator_ != nullptr) animator_->Release();
}

void Session::LoadModel(const std::string& path) {
    modelPath_ = path;
    const std::vector<unsigned char> image = ReadFileBytes(path);
    // The engine takes the size as an int, so anything above 2147483647 bytes would not survive
    // the cast below.
    if (image.size() > 0x7FFFFFFF) throw FileError(path, "model image too large");
    // The reader names the fault of a refused image.
    if (!animator_->LoadModel(image.data(), static_cast<int>(image.size()))) {
        // Expected to throw with the exact fault; the general message after it covers an image
        // that this check accepts but the engine does not.
        CheckModelImage(path, image);
        throw FileError(path, "the engine refused the model image");
    }
    const std::string facesPath = FacesPathFor(path);
    // The faces file is optional, but one that exists must match the model's vertex count, because
    // its triangles index those vertices.
    if (std::filesystem::exists(facesPath)) {
        faces_ = std::make_unique<Topology>(DecodeFaces(ReadFileBytes(facesPath), facesPath));
        if (faces_->vertexCount != static_cast<std::uint32_t>(animator_->GetVertexCount()))
            throw FileError(facesPath, "made for " + std::to_string(faces_->vertexCount) + " vertices, the model has " +
                                           std::to_string(animator_->GetVertexCount()));
    }
}

void Session::LoadTree(const std::string& path) {
    // The file's bytes are checked before the engine opens the same path itself, so a malformed
    // file is reported by the tool's own check.
    CheckTreeFile(path, ReadFileBytes(path));
    if (tree_ == nullptr) tree_ = IMMTree::Create();
    if (tree_ == nullptr) throw ToolError("out of memory");
    if (tree_->LoadFromFile(nullptr, path.c_str(), nullptr, nullptr, 0) == nullptr)
        throw FileError(path, "the engine refused the tree file");
    treePath_ = path;
}

void Session::LoadSequence(const std::string& path) {
    CheckSequenceFile(path, ReadFileBytes(path));
    if (sequencer_ == nullptr) sequencer_ = ISequencer::Create();
    if (sequencer_ == nullptr) throw ToolError("the engine has no sequencer");
    if (!sequencer_->LoadFile(path.c_str()))
        throw FileError(path, "the engine refused the sequence file");
    // The length is known only once the engine has loaded the file. Exactly 36,000,000 ms still
    // passes.
    if (sequencer_->GetLength() > kMaxSequenceMilliseconds)
        throw FileError(path, "not a sequence to play: its length, " + std::to_string(sequencer_->GetLength()) +
                                  " ms, is more than ten hours");
}

int Session::Prepare() {
    if (tree_ == nullptr) return 0;
    std::vector<Expression*>& expressions = expressions_;
    // Emptied first so that a second call does not keep pointers from an earlier collection.
    expressions.clear();
    tree_->ForEach(nullptr, Collect, &expressions, nullptr);
    for (Expression* e : expressions) animator_->BindExpression(e);
    if (sequencer_ != nullptr) sequencer_->SetTree(tree_);

    if (eyes_ == nullptr) eyes_ = IEyeTracking::Create();
    if (eyes_ == nullptr) return 0;
    eyes_->SetAnimator(animator_);
    for (int j = 0; j < animator_->GetJointCount(); ++j) {
        Joint* joint = animator_->GetJoint(j);
        // A substring test, so "LeftEye" passes and so does "eyelid"; the joint counts as an eye
        // only if both angle expressions are found too.
        if (!ContainsIgnoringCase(joint->GetName(), "eye")) continue;
        Expression* turn = FindAngleExpression(expressions, joint->GetName(), TargetJointAngle1);
        Expression* pitch = FindAngleExpression(expressions, joint->GetName(), TargetJointAngle2);
        if (turn != nullptr && pitch != nullptr) eyes_->AddEye(turn, pitch, joint);
    }
    eyes_->SetAveraging(0.5f);
    return eyes_->GetEyeCount();
}

std::string Session::SegmentAt(std::uint32_t t) const {
    if (sequencer_ == nullptr) return {};
    for (int i = 0; i < sequencer_->GetTrackCount(); ++i) {
        ITrack* track = sequencer_->GetTrack(i);
        IClip* clip = track != nullptr ? track->ClipAt(t) : nullptr;
        // A null clip gives a null result here, so a track with nothing at t is skipped along with
        // clips of other kinds.
        auto* segments = dynamic_cast<ISegmentClip*>(clip);
        if (segments == nullptr) continue;
        // Segments are looked up in the clip's own time: with t = 1500 and a clip starting at
        // 1200, the index is asked for at 300.
        const int index = segments->SegmentIndexAt(t - clip->GetStart());
        const char* code = index >= 0 ? segments->GetSegmentCode(index) : nullptr;
        if (code != nullptr && *code != 0) return code;
    }
    return {};
}

// Reads the list filled by Prepare, so it is empty before that call or without a tree.
std::vector<std::string> Session::ExpressionNames() const {
    std::vector<std::string> names;
    for (Expression* e : expressions_) names.emplace_back(e->GetName());
    return names;
}

void Session::Compute(std::vector<V3>& out) {
    const int n = animator_->GetVertexCount();
    // Widened before multiplying by 3, so that a large vertex count cannot overflow int.
    buffer_.assign(3 * static_cast<std::size_t>(n), 0.0f);
    animator_->ComputeVertices(buffer_.data(), 3);
    out.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        out[v] = EngineVertex(buffer_.data(), v);
        // Pictures and glTF files cannot hold these; say so instead.
        if (!std::isfinite(out[v].x) || !std::isfinite(out[v].y) || !std::isfinite(out[v].z))
            throw FileError(modelPath_, "the model gives vertex " + std::to_string(v) + " a position that is not finite");
    }
}

void Session::SequenceFrame(std::uint32_t t, V3 target, std::vector<V3>& out) {
    SequenceStep(t, target);
    Compute(out);
}

void Session::SequenceStep(std::uint32_t t, V3 target) {
    // With eyes and a sequence, the eye tracker drives the sequencer itself. Otherwise the three
    // steps are done here and target has no effect; without a sequence the result is the reset
    // pose.
    if (eyes_ != nullptr && eyes_->GetEyeCount() > 0 && sequencer_ != nullptr) {
        const Math3D::Vec3 point = ToEngine(target);
        eyes_->SetTarget(&point);
        eyes_->UpdateWithSequencer(sequencer_, t);
    } else {
        animator_->ResetFrame();
        if (sequencer_ != nullptr) sequencer_->Apply(animator_, t);
        animator_->UpdateChannels();
    }
}

void Session::PoseFrame(const std::vector<std::pair<std::string, float>>& expressions, std::vector<V3>& out) {
    PoseStep(expressions);
    Compute(out);
}

void Session::PoseStep(const std::vector<std::pair<std::string, float>>& expressions) {
    // Clears the previous pose, so that values do not build up from one call to the next. An
    // unknown name throws before UpdateChannels, leaving the new pose unfinished.
    animator_->ResetFrame();
    for (const auto& [name, value] : expressions) {
        Expression* e = tree_ != nullptr ? tree_->FindExpression(name.c_str()) : nullptr;
        if (e == nullptr)
            throw ToolError("--expression " + name + ": no such expression" +
                            (tree_ != nullptr ? " in " + treePath_ : " (no --tree given)"));
        animator_->ApplyExpression(e, value);
    }
    animator_->UpdateChannels();
}

}  // namespace Tavora::Tool
