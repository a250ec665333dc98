#include "demo/demo_library.h"

#include <initializer_list>
#include <utility>

#include "demo/demo_head.h"

namespace Tavora::Tool {

namespace {

// A curve through (-1, -k), (0, 0), (1, k): linear and symmetric.
LinkCurve Linear(float k) {
    LinkCurve c{};
    c.count = 3;
    c.x[0] = -1;
    c.x[1] = 0;
    c.x[2] = 1;
    c.y[0] = -k;
    c.y[1] = 0;
    c.y[2] = k;
    c.upper = 1;
    c.lower = -1;
    return c;
}

// Zero for negative parameters, rising to k at 1.
LinkCurve OneSided(float k) {
    LinkCurve c = Linear(k);
    c.y[0] = 0;
    return c;
}

// Counts in the tree are counts of paths, and linking adds the parent's
// count to the child's whole subtree. So every expression is linked under
// the root and loses the creator's reference before it gets children:
// then each count is exactly the number of paths, and releasing the tree
// frees every item.
class Library {
public:
    explicit Library(IMMTree& tree) : tree_(tree) {}

    bool Begin(const std::string& root) {
        root_ = tree_.CreateItem(root.c_str(), SharedExpression, 0);
        if (root_ == nullptr || !tree_.AddChild(nullptr, root_, 0, nullptr)) return false;
        root_->DropRef();
        return true;
    }

    // A new expression, linked under the root.
    IMMItem* Expression(const char* name) {
        IMMItem* e = tree_.CreateItem(name, SharedExpression, 0);
        ok_ &= Link(root_, e, Linear(1.0f));
        return e;
    }

    // Links child under parent and drops the caller's reference on it.
    bool Link(IMMItem* parent, IMMItem* child, const LinkCurve& curve) {
        if (parent == nullptr || child == nullptr) return false;
        const bool ok = tree_.AddChild(parent, child, parent->GetChildCount(), &curve);
        child->DropRef();
        return ok;
    }

    // An expression of muscles, each through the same curve.
    void Muscles(const char* name, std::initializer_list<const char*> muscles, const LinkCurve& curve) {
        IMMItem* e = Expression(name);
        for (const char* m : muscles) ok_ &= Link(e, tree_.CreateItem(m, MuscleItem, 0), curve);
    }

    void JointAngle(const char* name, const std::string& joint, int angle, float range, bool oneSided = false) {
        IMMItem* e = Expression(name);
        ok_ &= Link(e, tree_.CreateItem(joint.c_str(), JointItem, angle), oneSided ? OneSided(range) : Linear(range));
    }

    // An expression of expressions made before it.
    void Nested(const char* name, std::initializer_list<std::pair<const char*, float>> parts) {
        IMMItem* e = Expression(name);
        for (const auto& [child, amount] : parts)
            ok_ &= Link(e, tree_.CreateItem(child, SharedExpression, 0), Linear(amount));
    }

    bool ok_ = true;

private:
    IMMTree& tree_;
    IMMItem* root_ = nullptr;
};

}  // namespace

const std::vector<std::string>& DemoVisemes() {
    static const std::vector<std::string> visemes{"sil", "PP", "FF", "TH", "DD", "kk", "CH", "SS",
                                                  "nn",  "RR", "aa", "E",  "ih", "oh", "ou"};
    return visemes;
}

bool BuildDemoLibrary(IMMTree& tree) {
    return BuildExpressionLibrary(tree, "DemoHead", {kHeadJoint, kJawJoint, kLeftEyeJoint, kRightEyeJoint});
}

bool BuildExpressionLibrary(IMMTree& tree, const std::string& root, const LibraryJoints& joints) {
    Library lib(tree);
    if (!lib.Begin(root)) return false;
    lib.Muscles("Smile", {"Zygomatic_L", "Zygomatic_R"}, OneSided(0.32f));
    lib.Muscles("Frown", {"Depressor_L", "Depressor_R"}, OneSided(0.6f));
    lib.Muscles("BrowRaise", {"Frontalis_L", "Frontalis_R"}, Linear(0.18f));
    lib.Muscles("BrowLower", {"Corrugator_L", "Corrugator_R"}, OneSided(0.45f));
    lib.Muscles("LipRaise", {"Levator_L", "Levator_R"}, OneSided(0.4f));
    lib.Muscles("Pucker", {"Orbicularis_UL", "Orbicularis_UR", "Orbicularis_LL", "Orbicularis_LR"}, OneSided(0.5f));
    lib.Muscles("LipStretch", {"Risorius_L", "Risorius_R"}, OneSided(0.3f));
    lib.Muscles("LowerLipDown", {"LowerLip"}, Linear(0.4f));
    lib.Muscles("Blink", {"Lid_L", "Lid_R", "LidPush_L", "LidPush_R"}, OneSided(1.0f));
    lib.JointAngle("JawOpen", joints.jaw, 2, 0.32f, true);  // a jaw does not close past its rest
    lib.JointAngle("HeadTurn", joints.head, 1, 0.6f);
    lib.JointAngle("HeadNod", joints.head, 2, 0.3f);
    lib.JointAngle("HeadTilt", joints.head, 3, 0.25f);
    lib.JointAngle(kLeftEyeTurn, joints.leftEye, 1, 0.6f);
    lib.JointAngle(kLeftEyePitch, joints.leftEye, 2, 0.5f);
    lib.JointAngle(kRightEyeTurn, joints.rightEye, 1, 0.6f);
    lib.JointAngle(kRightEyePitch, joints.rightEye, 2, 0.5f);
    // The visemes, each named by its code. Silence is the relaxed face;
    // the consonants by place, the vowels by openness and rounding. Even
    // the closest vowels open the jaw by a third of its range or more: a
    // short vowel reaches only part of its weight between its consonants,
    // and must still show the lips apart.
    lib.Nested("sil", {{"JawOpen", 0.0f}});
    lib.Nested("PP", {{"Pucker", 0.25f}, {"LowerLipDown", -0.45f}, {"JawOpen", -0.05f}});
    lib.Nested("FF", {{"JawOpen", 0.12f}, {"LowerLipDown", -0.8f}, {"LipRaise", 0.45f}});
    lib.Nested("TH", {{"JawOpen", 0.22f}, {"LipRaise", 0.15f}, {"LowerLipDown", 0.25f}});
    lib.Nested("DD", {{"JawOpen", 0.24f}, {"LipStretch", 0.3f}});
    lib.Nested("kk", {{"JawOpen", 0.32f}, {"LipStretch", 0.2f}});
    lib.Nested("CH", {{"JawOpen", 0.12f}, {"Pucker", 0.55f}, {"LipRaise", 0.4f}});
    lib.Nested("SS", {{"JawOpen", 0.1f}, {"LipStretch", 0.65f}, {"Smile", 0.2f}});
    lib.Nested("nn", {{"JawOpen", 0.18f}, {"LipStretch", 0.2f}});
    lib.Nested("RR", {{"JawOpen", 0.2f}, {"Pucker", 0.5f}});
    lib.Nested("aa", {{"JawOpen", 0.9f}, {"LowerLipDown", 0.3f}});
    lib.Nested("E", {{"JawOpen", 0.55f}, {"LipStretch", 0.55f}, {"Smile", 0.15f}});
    lib.Nested("ih", {{"JawOpen", 0.45f}, {"LipStretch", 0.75f}, {"Smile", 0.3f}});
    lib.Nested("oh", {{"JawOpen", 0.55f}, {"Pucker", 0.6f}});
    lib.Nested("ou", {{"JawOpen", 0.45f}, {"Pucker", 0.8f}});
    return lib.ok_;
}

}  // namespace Tavora::Tool
