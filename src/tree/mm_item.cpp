/*
 * Implements the tree item, which wraps exactly one expression, muscle, joint or custom reference
 * and owns it until the destructor lets it go. Make creates the reference and hands it to the
 * matching For function, which builds the item around it. An expression item's children are the
 * links of its expression, and curves_ holds one curve per link at the same index, so inserting
 * and removing must change both together. Lifetime follows a use count plus a pinned state that
 * keeps an item alive at zero. CloneItem builds on Make and the same child functions.
 */
#include "tree/mm_item.h"

#include <atomic>
#include <new>

#include "core/boundary.h"
#include "core/channel_refs.h"
#include "core/expression_impl.h"
#include "tree/link_curves.h"
#include "tree/name_index.h"

namespace Tavora {

namespace {
// Advanced by every construction and every Touch; process-wide.
std::atomic<int> g_itemCounter{0};

}  // namespace

// Relaxed order is enough because the counter only has to give distinct numbers; no other data is
// published through it.
MMItem::MMItem(int itemKind) : itemKind_(itemKind) { g_itemCounter.fetch_add(1, std::memory_order_relaxed); }

MMItem::~MMItem() {
    // The item leaves the index under the key and name it was filed with, since Rename may have
    // changed the current name since then. This comes first, while the item is still whole.
    if (filedIn_ != nullptr) filedIn_->Remove(filedKey_, filedName_, this);
    if (IsExpressionItem()) {
        if (expression_ != nullptr) expression_->Release();
    } else if (itemKind_ == MuscleItem) {
        if (muscleRef_ != nullptr) muscleRef_->Destroy();
    } else if (itemKind_ == JointItem) {
        if (jointRef_ != nullptr) jointRef_->Destroy();
    } else if (itemKind_ == CustomItem) {
        if (customRef_ != nullptr) customRef_->Destroy();
    }
    if (attachment_ != nullptr) attachment_->ReleaseAndDelete();
}

// The item takes over the caller's reference only on success. On null, for a wrong kind or lack of
// memory, the expression still belongs to the caller, which is why Make releases it then. The
// other For functions follow the same rule.
MMItem* MMItem::ForExpression(Expression* expression, int kind) {
    if (kind != SharedExpression && kind != PrivateExpression) return nullptr;
    auto* item = new (std::nothrow) MMItem(kind);
    if (item == nullptr) return nullptr;
    item->kind_ = TargetExpression;
    item->expression_ = expression;
    return item;
}

MMItem* MMItem::ForMuscle(MuscleRef* ref) {
    auto* item = new (std::nothrow) MMItem(MuscleItem);
    if (item == nullptr) return nullptr;
    item->kind_ = TargetMuscle;
    item->muscleRef_ = ref;
    return item;
}

MMItem* MMItem::ForJoint(JointRef* ref, int axis) {
    auto* item = new (std::nothrow) MMItem(JointItem);
    if (item == nullptr) return nullptr;
    // The axis is the link's tag: anything outside 1..3 would make the item
    // look like a target of another kind to the expressions that link it.
    item->kind_ = ClampAxis(axis);
    item->jointRef_ = ref;
    return item;
}

MMItem* MMItem::ForCustom(CustomRef* ref, Attachment* attachment) {
    auto* item = new (std::nothrow) MMItem(CustomItem);
    if (item == nullptr) return nullptr;
    item->kind_ = TargetCustom;
    item->customRef_ = ref;
    // Stored without AddRef, unlike in SetAttachment: the item takes over the caller's reference,
    // and the destructor gives it up.
    item->attachment_ = attachment;
    return item;
}

namespace {
// An item around a new reference of type Ref named name; the reference
// goes again when the item cannot be made.
template <class Ref, class Wrap>
MMItem* AroundNew(const char* name, Wrap wrap) {
    Ref* ref = Ref::Create(name);
    if (ref == nullptr) return nullptr;
    MMItem* item = wrap(ref);
    if (item == nullptr) ref->Destroy();
    return item;
}
}  // namespace

// The axis matters only for joints and the attachment only for custom items; other kinds ignore
// them. On null the attachment has not been taken over and remains the caller's.
MMItem* MMItem::Make(int kind, const char* name, int axis, Attachment* attachment) {
    switch (kind) {
        case SharedExpression:
        case PrivateExpression: {
            Expression* expression = CreateExpression(name);
            if (expression == nullptr) return nullptr;
            MMItem* item = ForExpression(expression, kind);
            if (item == nullptr) expression->Release();
            return item;
        }
        case MuscleItem: return AroundNew<MuscleRefImpl>(name, [](MuscleRefImpl* ref) { return ForMuscle(ref); });
        case JointItem:
            return AroundNew<JointRefImpl>(name, [axis](JointRefImpl* ref) { return ForJoint(ref, axis); });
        case CustomItem:
            return AroundNew<CustomRefImpl>(name,
                                            [attachment](CustomRefImpl* ref) { return ForCustom(ref, attachment); });
        default: return nullptr;
    }
}

void MMItem::SetAttachment(Attachment* a) {
    // Setting the same attachment again must stop here: the release below comes before the AddRef
    // and could drop its last reference.
    if (a == attachment_) return;
    if (attachment_ != nullptr) attachment_->ReleaseAndDelete();
    attachment_ = a;
    if (a != nullptr) a->AddRef();
}

IMMItem* MMItem::SetUserData(int v) {
    userData_ = v;
    return this;
}

IMMItem* MMItem::SetUserWord(int v) {
    // The user word occupies the upper 16 bits of flags_ and the lower half is kept. With flags
    // 0x00000003 and v 0x12345, v is cut to 0x2345 and the result is 0x23450003.
    flags_ = (flags_ & 0xFFFFu) | ((static_cast<uint32_t>(v) & 0xFFFFu) << 16);
    return this;
}

void MMItem::SetComment(const char* text) {
    Guard([&] { StoreComment(text); });
}

void MMItem::StoreComment(const char* text) {
    if (text == nullptr) {
        comment_.clear();
    } else {
        comment_ = text;
    }
}

IMMItem* MMItem::SetPinned(bool on) {
    SetBit(kPinnedBit, on);
    // Release leaves a pinned item alive at count zero, so unpinning has to finish the deletion.
    // Callers must go on with the returned pointer, which is null once the item is gone.
    if (!on && count_ == 0) {
        delete this;
        return nullptr;
    }
    return this;
}

IMMItem* MMItem::SetValue(float v) {
    value_ = v;
    return this;
}

int MMItem::GetChildCount() {
    // Zero for every item that is not an expression, so loops bounded by this count never reach
    // expression_ in the other kinds.
    return IsExpressionItem() && expression_ != nullptr ? expression_->GetLinkCount() : 0;
}

MMItem* MMItem::ChildAt(int i) {
    if (i < 0 || i >= GetChildCount()) return nullptr;
    return From(expression_->GetLink(i));
}

int MMItem::GetVisibleChildCount() {
    const int count = GetChildCount();
    int visible = 0;
    for (int i = 0; i < count; ++i) {
        MMItem* child = ChildAt(i);
        if (child != nullptr && !child->IsHidden()) ++visible;
    }
    return visible;
}

// n counts visible children only. With children A, hidden B and C, n = 1 passes A, skips B and
// returns C, whose plain index is 2.
IMMItem* MMItem::GetVisibleChild(int n) {
    if (n < 0) return nullptr;
    const int count = GetChildCount();
    for (int i = 0; i < count; ++i) {
        MMItem* child = ChildAt(i);
        if (child == nullptr || child->IsHidden()) continue;
        if (n-- == 0) return child;
    }
    return nullptr;
}

int MMItem::IndexOfChild(IMMItem* c) {
    MMItem* child = From(c);
    if (child == nullptr) return -1;
    // Links are compared as links: one conversion instead of one per link.
    const TargetLink* link = child;
    const int count = GetChildCount();
    for (int i = 0; i < count; ++i)
        if (expression_->GetLink(i) == link) return i;
    return -1;
}

int MMItem::VisibleIndexOfChild(IMMItem* c) {
    if (c == nullptr) return -1;
    const int count = GetChildCount();
    int visible = 0;
    for (int i = 0; i < count; ++i) {
        MMItem* child = ChildAt(i);
        if (child == nullptr || child->IsHidden()) continue;
        if (child == c) return visible;
        ++visible;
    }
    return -1;
}

// Inserts before index i; i equal to the child count appends. The curve is copied before anything
// changes, then the link, the stored curve and the expression's keys follow in that order, and
// each failure undoes the steps before it.
bool MMItem::InsertChild(IMMItem* c, const LinkCurve* curve, int i) {
    if (!IsExpressionItem() || expression_ == nullptr) return false;
    if (i < 0 || i > GetChildCount()) return false;
    MMItem* child = From(c);
    if (child == nullptr || curve == nullptr) return false;
    std::unique_ptr<LinkCurve> copy(new (std::nothrow) LinkCurve(CopyCurve(*curve)));
    if (copy == nullptr) return false;
    if (!expression_->InsertLink(static_cast<TargetLink*>(child), i)) return false;
    const std::size_t at = static_cast<std::size_t>(i) < curves_.size() ? static_cast<std::size_t>(i) : curves_.size();
    try {
        curves_.insert(curves_.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
    } catch (const std::bad_alloc&) {
        expression_->RemoveLinkAt(i);
        return false;
    }
    const LinkCurve& stored = *curves_[at];
    // A refusal by SetLinkKeys counts as failure only for curves of three or more points; with
    // fewer, the new link stays.
    if (!expression_->SetLinkKeys(i, stored.x, stored.y, stored.count) && stored.count >= 3) {
        RemoveChildAt(i);  // no memory for the expression's curve
        return false;
    }
    return true;
}

IMMItem* MMItem::RemoveChildAt(int i) {
    if (!IsExpressionItem() || expression_ == nullptr || i < 0 || i >= GetChildCount()) return nullptr;
    // The child is fetched before the link goes, because afterwards index i names the next child
    // or none.
    MMItem* child = ChildAt(i);
    expression_->RemoveLinkAt(i);
    if (static_cast<std::size_t>(i) < curves_.size()) curves_.erase(curves_.begin() + i);
    return child;
}

bool MMItem::SetLinkCurve(int i, const LinkCurve* curve) {
    if (curve == nullptr || i < 0 || i >= GetChildCount() || static_cast<std::size_t>(i) >= curves_.size())
        return false;
    LinkCurve& stored = *curves_[static_cast<std::size_t>(i)];
    // The curve is overwritten where it stands, so pointers from GetLinkCurve stay valid and see
    // the new points; this copy allows going back when the expression refuses the keys.
    const LinkCurve previous = stored;
    stored = CopyCurve(*curve);
    if (!expression_->SetLinkKeys(i, stored.x, stored.y, stored.count) && stored.count >= 3) {
        stored = previous;  // no memory for the expression's curve
        return false;
    }
    return true;
}

LinkCurve* MMItem::GetLinkCurve(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= curves_.size()) return nullptr;
    return curves_[static_cast<std::size_t>(i)].get();
}

// Only shared expressions and muscles are touched by a rename, which clears their stamp and
// advances the process-wide counter. The name the item was filed under is not changed here. The
// second argument is ignored.
void MMItem::Rename(const char* name, IMMItem*) {
    if (name == nullptr) return;
    switch (itemKind_) {
        case SharedExpression:
            if (expression_ != nullptr) expression_->LoadName(name);
            Touch();
            break;
        case PrivateExpression:
            if (expression_ != nullptr) expression_->LoadName(name);
            break;
        case MuscleItem:
            if (muscleRef_ != nullptr) muscleRef_->LoadName(name);
            Touch();
            break;
        case JointItem:
            if (jointRef_ != nullptr) jointRef_->LoadName(name);
            break;
        case CustomItem:
            if (customRef_ != nullptr) customRef_->LoadName(name);
            break;
        default: break;
    }
}

IMMItem* MMItem::SetStamp(int a, int b) {
    stamp_[0] = a;
    stamp_[1] = b;
    return this;
}

void MMItem::GetStamp(int out[2]) {
    if (out == nullptr) return;
    out[0] = stamp_[0];
    out[1] = stamp_[1];
}

IMMItem* MMItem::SetSavePosition(int p) {
    savePosition_ = p;
    return this;
}

IMMItem* MMItem::SetFlags(int f) {
    // Replaces all 32 bits, including the upper half that SetUserWord fills.
    flags_ = static_cast<uint32_t>(f);
    return this;
}

bool MMItem::ReplaceChild(IMMItem* old, IMMItem* c) {
    const int i = IndexOfChild(old);
    if (i < 0) return false;
    const LinkCurve* current = GetLinkCurve(i);
    const LinkCurve curve = current != nullptr ? *current : IdentityCurve();
    // The new child goes in before the old one leaves, so a failed insertion keeps the old child.
    // Replacing index 2 puts the new child at 2 and pushes the old one to 3, which is then
    // removed. The new link inherits the old curve, or the identity curve when none is stored.
    if (!InsertChild(c, &curve, i)) return false;
    RemoveChildAt(i + 1);
    return true;
}

int MMItem::Touch() {
    stamp_[0] = stamp_[1] = 0;
    // fetch_add gives the value before the addition, so one is added to return this call's own
    // number.
    return g_itemCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

int MMItem::GetKey() { return ItemKey(itemKind_, kind_); }

void MMItem::Release() {
    // An item whose count is already zero, such as a fresh clone, is also deleted by this call
    // unless it is pinned.
    if (--count_ > 0) return;
    if (IsPinned()) return;
    delete this;
}

const char* MMItem::NameOrEmpty() {
    const char* name = GetName();
    return name != nullptr ? name : "";
}

// A deep copy links the same child items under the new parent with copies of their curves; the
// children themselves are not cloned. Without deep, an expression copy has no children. The save
// position and the filing in a name index are not carried over.
MMItem* CloneItem(MMItem* item, bool deep) {
    if (item == nullptr) return nullptr;
    std::string comment = item->comment_;  // before anything is made that could leak
    // No attachment is passed because Make would store it without adding a reference;
    // SetAttachment below shares it and counts it.
    MMItem* copy = MMItem::Make(item->itemKind_, item->NameOrEmpty(), item->kind_, nullptr);
    if (copy == nullptr) return nullptr;
    if (deep && item->IsExpressionItem()) {
        const int count = item->GetChildCount();
        for (int i = 0; i < count; ++i) {
            MMItem* child = item->ChildAt(i);
            const LinkCurve* curve = item->GetLinkCurve(i);
            if (child != nullptr && !copy->AppendChild(child, curve != nullptr ? curve : &IdentityCurve())) {
                copy->Discard();  // a copy without all its children is none
                return nullptr;
            }
        }
    }
    copy->flags_ = item->flags_;
    copy->userData_ = item->userData_;
    copy->value_ = item->value_;
    copy->stamp_[0] = item->stamp_[0];
    copy->stamp_[1] = item->stamp_[1];
    // Swapping cannot fail, so no error can occur here that would lose the finished copy.
    copy->comment_.swap(comment);
    copy->SetAttachment(item->attachment_);
    // The copy starts unowned: the caller has to take the first reference or dispose of it.
    copy->count_ = 0;
    return copy;
}

}  // namespace Tavora
