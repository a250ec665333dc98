// Writes the three files the end-to-end host test plays: a small head model
// with two eye joints, an expression library and a sequence. Built with the
// library's internals (a host cannot make tracks and clips itself); the host
// program then sees only the files.
#include <cstdio>
#include <string>
#include <vector>

#include "modelkit/modelkit.h"
#include "sequencer/clip_factory.h"
#include "sequencer/track_impl.h"
#include "tavora/tavora.h"

namespace {

using namespace Tavora;

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

Math3D::Matrix43 Translate(float x, float y, float z) { return {{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}}; }

// Vertex 0 hangs on the "smile" muscle, which pulls it down along z; vertex
// 1 sits on the left eye, vertex 2 on the right eye, each carried by a lid
// muscle of its eye joint.
std::vector<unsigned char> Model() {
    ModelKit::ModelDesc d;
    d.flags = 2;  // stored weights, no falloff curves
    d.muscles = {{"smile", {0, 0, 0}, {0, 0, 2}}, {"lid_l", {0, 0, 0}, {0, 0, 0.1f}}, {"lid_r", {0, 2, 0}, {0, 2, 0.1f}}};
    ModelKit::JointDesc left{"Eye_L"}, right{"Eye_R"};
    left.muscles = {1};
    right.frame = Translate(0, 2, 0);
    right.inverseFrame = Translate(0, -2, 0);
    right.muscles = {2};
    d.joints = {left, right};
    d.skinVertices = {{0, {0, -3, 1}, {{0, 1.0f, 1.0f}}}, {1, {1, 0, 0}, {{1, 1.0f, 1.0f}}}, {2, {1, 2, 0}, {{2, 1.0f, 1.0f}}}};
    return ModelKit::Packed(d);
}

// An item's Release, through its TargetLink side, drops one reference.
void DropReference(IMMItem* item) {
    if (TargetLink* link = dynamic_cast<TargetLink*>(item)) link->Release();
}

// A straight curve from (-1, -k) to (1, k).
LinkCurve Gain(float k) {
    LinkCurve c{};
    c.count = 3;
    const float xs[] = {-1, 0, 1};
    for (int i = 0; i < 3; ++i) {
        c.x[i] = xs[i];
        c.y[i] = k * xs[i];
    }
    c.upper = 1;
    c.lower = -1;
    return c;
}

bool Library(const std::string& path) {
    IMMTree* tree = IMMTree::Create();
    IMMItem* root = tree->CreateItem("Library", PrivateExpression, 0);
    bool ok = root != nullptr && tree->AddChild(nullptr, root, -1, nullptr);
    // Counts follow the paths to an item, so each item is linked under its
    // parent first and then loses its creation reference; children come
    // after their parents.
    if (ok) DropReference(root);
    auto expression = [&](const char* name, const char* target, int kind, intptr_t axis, float gain) {
        IMMItem* e = tree->CreateItem(name, SharedExpression, 0);
        ok = ok && e != nullptr && tree->AddChild(root, e, root->GetChildCount(), nullptr);
        if (e != nullptr) DropReference(e);
        IMMItem* t = tree->CreateItem(target, kind, axis);
        const LinkCurve curve = Gain(gain);
        ok = ok && t != nullptr && tree->AddChild(e, t, e->GetChildCount(), &curve);
        if (t != nullptr) DropReference(t);
    };
    expression("Smile", "smile", MuscleItem, 0, 1.0f);
    expression("EyeL_H", "Eye_L", JointItem, 1, 0.5f);
    expression("EyeL_V", "Eye_L", JointItem, 2, 0.5f);
    expression("EyeR_H", "Eye_R", JointItem, 1, 0.5f);
    expression("EyeR_V", "Eye_R", JointItem, 2, 0.5f);
    ok = ok && tree->SaveToFile(path.c_str(), nullptr, nullptr, nullptr, nullptr) > 0;
    tree->Release();
    return ok;
}

// A track that holds one curve clip over [0, 100) at a constant percent.
ITrack* ConstantTrack(const char* trackName, const char* clipName, float percent) {
    Track* track = Track::Create();
    track->SetName(trackName);
    IClip* clip = CreateClip(CurveClipKind, clipName);
    const float xs[] = {0, 0.5f, 1}, ys[] = {percent, percent, percent};
    clip->SetPoints(3, xs, ys);
    clip->SetStart(0);
    clip->SetDuration(100);
    track->AddClip(clip);
    return track;
}

bool Sequence(const std::string& path) {
    ISequencer* sequencer = ISequencer::Create();
    bool ok = sequencer->InsertTrackAfter(ConstantTrack("speech", "Smile", 60.0f), nullptr) &&
              sequencer->InsertTrackAfter(ConstantTrack("gaze", "EYE_TRACKING", 100.0f), nullptr) &&
              sequencer->SaveToFile(path.c_str(), nullptr, nullptr, nullptr);
    sequencer->Release();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* what;
        bool ok;
    } steps[] = {{"model", WriteFile(folder + "/e2e.model", Model())},
                 {"library", Library(folder + "/e2e.tree")},
                 {"sequence", Sequence(folder + "/e2e.sequence")}};
    for (const auto& step : steps) {
        if (!step.ok) {
            std::fprintf(stderr, "could not write the end-to-end %s into %s\n", step.what, folder.c_str());
            return 1;
        }
    }
    return 0;
}
