/*
 * Holds an ordered list of target links with one curve beside each, and turns a parameter t into
 * channel values by evaluating the curve of each enabled link. A link to another expression hands
 * its clamped value on as that expression's t, so applying and binding both descend through nested
 * expressions. Those walks do not look for cycles themselves; they depend on InsertLink refusing a
 * link that leads back here. Links and curves are parallel arrays and must change together at the
 * same position. The links are borrowed, so removing one deletes nothing.
 */
#include "core/expression_impl.h"

#include <algorithm>
#include <new>

#include "core/boundary.h"
#include "math/math3d_ops.h"
#include "platform/platform.h"

namespace Tavora {

namespace {
// Nesting deeper than this is treated as reaching back: no honest library
// nests expressions that deep, and the walks below recurse once per level.
constexpr int kMaxNesting = 256;

// A NaN fails both comparisons and comes out unchanged.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The reference index of a link's target, or -1 when the link has none (a
// link of the host's own may leave its pointer empty); sinks drop -1.
template <class Ref>
int IndexOf(Ref* ref) {
    return ref != nullptr ? ref->GetIndex() : -1;
}
}  // namespace

Expression* CreateExpression(const char* name) {
    auto* expression = new (std::nothrow) ExpressionImpl();
    if (expression != nullptr && name != nullptr) expression->LoadName(name);
    return expression;
}

// Searches depth first for this very object. If A already links to B, adding a link to A into B
// visits A, then A's link to B, finds B itself and answers true.
bool ExpressionImpl::Reaches(TargetLink* link, int depth) const {
    if (link == nullptr || link->GetKind() != TargetExpression) return false;
    Expression* target = link->GetExpression();
    if (target == this) return true;
    if (target == nullptr) return false;
    // Answering true makes InsertLink refuse. It also stops the recursion when the nested
    // expressions form a loop that does not contain this one.
    if (depth >= kMaxNesting) return true;
    const int count = target->GetLinkCount();
    for (int k = 0; k < count; ++k)
        if (Reaches(target->GetLink(k), depth + 1)) return true;
    return false;
}

bool ExpressionImpl::AddLink(TargetLink* link) { return InsertLink(link, GetLinkCount()); }

bool ExpressionImpl::InsertLink(TargetLink* link, int position) {
    // A position equal to the count is valid and appends. Null is refused here because the walks
    // call stored links without testing them.
    if (link == nullptr || position < 0 || position > GetLinkCount()) return false;
    if (Reaches(link, 0)) return false;
    return Guard(false, [&] {
        // The curve goes in first, default constructed, and later curves shift along with their
        // links. SetLinkKeys can give it its keys afterwards.
        curves_.insert(curves_.begin() + position, SplineCub());
        try {
            links_.insert(links_.begin() + position, link);
        } catch (...) {
            // Without this, curves_ would stay one longer than links_, and links from this
            // position on would be read with the wrong curve. The rethrow lets Guard turn the
            // failure into false.
            curves_.erase(curves_.begin() + position);
            throw;
        }
        return true;
    });
}

// Later links move down by one: after removing position 1 of three, the former position 2 is
// position 1.
void ExpressionImpl::RemoveLinkAt(int position) {
    if (!ValidPosition(position)) return;
    links_.erase(links_.begin() + position);
    curves_.erase(curves_.begin() + position);
}

// Compares addresses, not names, and removes the first match only; a link inserted twice needs two
// calls.
void ExpressionImpl::RemoveLink(TargetLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it != links_.end()) RemoveLinkAt(static_cast<int>(it - links_.begin()));
}

// Returns the first match in link order, ignoring case; links without a name are passed over.
TargetLink* ExpressionImpl::FindLink(const char* name) {
    if (name == nullptr) return nullptr;
    for (TargetLink* link : links_) {
        const char* linkName = link->GetName();
        if (linkName != nullptr && Platform::EqualNoCase(linkName, name)) return link;
    }
    return nullptr;
}

TargetLink* ExpressionImpl::GetLink(int position) {
    return ValidPosition(position) ? links_[static_cast<size_t>(position)] : nullptr;
}

// Either array may be null. A caller asks for the count with both null, then passes arrays of at
// least that size, since no capacity is checked here.
int ExpressionImpl::GetLinkKeys(int position, float* xs, float* ys) {
    if (!ValidPosition(position)) return 0;
    const SplineCub& curve = curves_[static_cast<size_t>(position)];
    for (int i = 0; i < curve.Count(); ++i) {
        if (xs != nullptr) xs[i] = curve.KeyX(i);
        if (ys != nullptr) ys[i] = curve.KeyY(i);
    }
    return curve.Count();
}

bool ExpressionImpl::SetLinkKeys(int position, const float* xs, const float* ys, int count) {
    if (!ValidPosition(position)) return false;
    // False can mean a refusal by Recreate as well as a standard exception caught by Guard.
    return Guard(false, [&] { return curves_[static_cast<size_t>(position)].Recreate(xs, ys, count); });
}

// The pointer reaches into the vector, so inserting or removing links can invalidate it.
const SplineCub* ExpressionImpl::LinkCurve(int position) const {
    return ValidPosition(position) ? &curves_[static_cast<size_t>(position)] : nullptr;
}

// The plain and the override application share one walk: each enabled link
// evaluates its curve at t, clamps the value and pushes it. Overrides skip
// custom links before their curve is evaluated.
int ExpressionImpl::Apply(IChannelSink* sink, float t, bool override) {
    // The switch also counts when this expression is reached through another one: while disabled,
    // it pushes nothing for any parent.
    if (!enabled_ || sink == nullptr) return 0;
    // The range test below relies on the order of the kind numbers, with TargetCustom after
    // TargetExpression.
    const int lastKind = override ? TargetExpression : TargetCustom;
    const int count = GetLinkCount();
    for (int k = 0; k < count; ++k) {
        TargetLink* link = links_[static_cast<size_t>(k)];
        if (!link->IsEnabled()) continue;
        const int kind = link->GetKind();
        if (kind < 0 || kind > lastKind) continue;
        const float v = curves_[static_cast<size_t>(k)].Evaluate(t);
        auto push = [&](int index, float value, int component) {
            override ? sink->AddOverrideValue(index, value, component) : sink->AddValue(index, value, component);
        };
        switch (kind) {
            case TargetMuscle:
                push(IndexOf(link->GetMuscleRef()), Clamp(v, -1, 1), 0);
                break;
            case TargetJointAngle1:
            case TargetJointAngle2:
            case TargetJointAngle3:
                // The subtraction yields the component: TargetJointAngle1 gives 0, and the other
                // two give 1 and 2 as long as the kinds are consecutive.
                push(IndexOf(link->GetJointRef()), Clamp(v, -Math3D::kPi, Math3D::kPi), kind - TargetJointAngle1);
                break;
            case TargetExpression:
                // The value becomes the nested parameter: a curve result of 1.4 applies the nested
                // expression at 1. The override mode is carried down unchanged.
                if (Expression* nested = link->GetExpression())
                    override ? nested->ApplyOverrideTo(sink, Clamp(v, -1, 1)) : nested->ApplyTo(sink, Clamp(v, -1, 1));
                break;
            case TargetCustom:
                sink->AddCustomValue(IndexOf(link->GetCustomRef()), Clamp(v, -1, 1));
                break;
        }
    }
    // Counts all links held here, including disabled and skipped ones, and adds nothing for nested
    // expressions.
    return count;
}

int ExpressionImpl::ApplyTo(IChannelSink* sink, float t) { return Apply(sink, t, false); }

int ExpressionImpl::ApplyOverrideTo(IChannelSink* sink, float t) { return Apply(sink, t, true); }

// Binding and unbinding visit every link, enabled or not, in order; a link
// reached twice (directly or through nested expressions) is bound twice.
int ExpressionImpl::WalkBindings(IChannelBinder* binder, bool bind) {
    // The enabled flags are not consulted, so a link that is switched on after binding is already
    // bound.
    if (binder == nullptr) return 0;
    for (TargetLink* link : links_) {
        switch (link->GetKind()) {
            case TargetMuscle:
                bind ? binder->BindMuscle(link->GetMuscleRef()) : binder->UnbindMuscle(link->GetMuscleRef());
                break;
            case TargetJointAngle1:
            case TargetJointAngle2:
            case TargetJointAngle3:
                bind ? binder->BindJoint(link->GetJointRef()) : binder->UnbindJoint(link->GetJointRef());
                break;
            case TargetExpression:
                if (Expression* e = link->GetExpression()) bind ? e->BindTo(binder) : e->UnbindFrom(binder);
                break;
            case TargetCustom:
                bind ? binder->BindCustom(link->GetCustomRef()) : binder->UnbindCustom(link->GetCustomRef());
                break;
            default: break;
        }
    }
    return GetLinkCount();
}

int ExpressionImpl::BindTo(IChannelBinder* binder) { return WalkBindings(binder, true); }

// Walks the links as they stand now. Adding, removing or retargeting links between BindTo and this
// call leaves the binder's calls unpaired.
int ExpressionImpl::UnbindFrom(IChannelBinder* binder) { return WalkBindings(binder, false); }

}  // namespace Tavora
