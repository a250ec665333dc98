/*
 * Builds the demo head's expression tree from the bottom up. Muscle and joint items are wrapped in
 * named basic expressions, visemes then refer to those expressions by name, and finally everything
 * is hung under one root. Each link carries a curve that turns the parent's parameter into the
 * child's. A failed link does not stop the build; it only makes the final result false.
 */
#include "demo_library.h"

#include <initializer_list>
#include <utility>

#include "demo_head.h"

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
    // Only the left end changes, so OneSided(0.32) runs through (-1, 0), (0, 0), (1, 0.32).
    LinkCurve c = Linear(k);
    c.y[0] = 0;
    return c;
}

class Library {
public:
    explicit Library(IMMTree& tree) : tree_(tree) {}

    IMMItem* Expression(const char* name) { return tree_.CreateItem(name, SharedExpression, 0); }

    bool Link(IMMItem* parent, IMMItem* child, const LinkCurve& curve) {
        // A null from a failed creation ends up here, so callers can pass new items straight in
        // without checking them.
        if (parent == nullptr || child == nullptr) return false;
        const bool ok = tree_.AddChild(parent, child, parent->GetChildCount(), &curve);
        // Link uses up the caller's reference even when AddChild refuses the child, so the child
        // must not be used through that reference afterwards.
        child->DropRef();
        return ok;
    }

    // An expression of muscles, each through the same curve.
    IMMItem* Muscles(const char* name, std::initializer_list<const char*> muscles, const LinkCurve& curve) {
        IMMItem* e = Expression(name);
        for (const char* m : muscles) ok_ &= Link(e, tree_.CreateItem(m, MuscleItem, 0), curve);
        return e;
    }

    IMMItem* JointAngle(const char* name, const char* joint, int angle, float range) {
        IMMItem* e = Expression(name);
        ok_ &= Link(e, tree_.CreateItem(joint, JointItem, angle), Linear(range));
        return e;
    }

    // The parts are requested by name and given no content here, so the basic expressions they
    // name have to be built first. An amount may be negative, which drives the part the other way.
    IMMItem* Nested(const char* name, std::initializer_list<std::pair<const char*, float>> parts) {
        IMMItem* e = Expression(name);
        for (const auto& [child, amount] : parts) ok_ &= Link(e, Expression(child), Linear(amount));
        return e;
    }

    // Gathers the outcome of every link; once false it stays false.
    bool ok_ = true;

private:
    IMMTree& tree_;
};

}  // namespace

const std::vector<std::string>& DemoVisemes() {
    // These names must match the visemes built in BuildDemoLibrary.
    static const std::vector<std::string> visemes{"AA", "EE", "OO", "MM", "FV", "SS"};
    return visemes;
}

bool BuildDemoLibrary(IMMTree& tree) {
    Library lib(tree);
    IMMItem* root = lib.Expression("DemoHead");
    if (root == nullptr || !tree.AddChild(nullptr, root, 0, nullptr)) return false;
    // Holds a reference to each expression until the last loop, so the basic ones are still held
    // while the visemes look them up.
    std::vector<IMMItem*> all;
    all.push_back(lib.Muscles("Smile", {"Zygomatic_L", "Zygomatic_R"}, OneSided(0.32f)));
    all.push_back(lib.Muscles("Frown", {"Depressor_L", "Depressor_R"}, OneSided(0.6f)));
    all.push_back(lib.Muscles("BrowRaise", {"Frontalis_L", "Frontalis_R"}, Linear(0.18f)));
    all.push_back(lib.Muscles("BrowLower", {"Corrugator_L", "Corrugator_R"}, OneSided(0.45f)));
    all.push_back(lib.Muscles("LipRaise", {"Levator_L", "Levator_R"}, OneSided(0.4f)));
    all.push_back(lib.Muscles("Pucker", {"Orbicularis_UL", "Orbicularis_UR", "Orbicularis_LL", "Orbicularis_LR"},
                              OneSided(0.5f)));
    all.push_back(lib.Muscles("LipStretch", {"Risorius_L", "Risorius_R"}, OneSided(0.3f)));
    // Two-sided because MM and FV drive it below zero: FV's -0.5 becomes -0.5 * 0.4 = -0.2 on the
    // muscle, where a one-sided curve would give 0.
    all.push_back(lib.Muscles("LowerLipDown", {"LowerLip"}, Linear(0.4f)));
    all.push_back(lib.Muscles("Blink", {"Lid_L", "Lid_R", "LidPush_L", "LidPush_R"}, OneSided(1.0f)));
    all.push_back(lib.JointAngle("JawOpen", kJawJoint, 2, 0.32f));
    all.push_back(lib.JointAngle("HeadTurn", kHeadJoint, 1, 0.6f));
    all.push_back(lib.JointAngle("HeadNod", kHeadJoint, 2, 0.3f));
    all.push_back(lib.JointAngle("HeadTilt", kHeadJoint, 3, 0.25f));
    all.push_back(lib.JointAngle(kLeftEyeTurn, kLeftEyeJoint, 1, 0.6f));
    all.push_back(lib.JointAngle(kLeftEyePitch, kLeftEyeJoint, 2, 0.5f));
    all.push_back(lib.JointAngle(kRightEyeTurn, kRightEyeJoint, 1, 0.6f));
    all.push_back(lib.JointAngle(kRightEyePitch, kRightEyeJoint, 2, 0.5f));
    // A full AA gives JawOpen 0.85, which its own curve scales to 0.85 * 0.32 = 0.272 on the jaw
    // angle.
    all.push_back(lib.Nested("AA", {{"JawOpen", 0.85f}, {"LowerLipDown", 0.3f}}));
    all.push_back(lib.Nested("EE", {{"JawOpen", 0.3f}, {"LipStretch", 0.8f}, {"Smile", 0.25f}}));
    all.push_back(lib.Nested("OO", {{"JawOpen", 0.35f}, {"Pucker", 1.0f}}));
    all.push_back(lib.Nested("MM", {{"Pucker", 0.3f}, {"LowerLipDown", -0.2f}}));
    all.push_back(lib.Nested("FV", {{"JawOpen", 0.2f}, {"LipRaise", 0.5f}, {"LowerLipDown", -0.5f}}));
    all.push_back(lib.Nested("SS", {{"JawOpen", 0.15f}, {"LipStretch", 0.5f}}));
    // The slope of 1 hands the root's parameter on unscaled.
    for (IMMItem* item : all) lib.ok_ &= lib.Link(root, item, Linear(1.0f));
    root->DropRef();
    return lib.ok_;
}

}  // namespace Tavora::Tool
