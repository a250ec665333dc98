// The library's item: one node of the item tree, and at the same time the
// TargetLink through which its parents' expressions drive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/target_link_base.h"
#include "tavora/item.h"

namespace Tavora {

class NameIndex;

class MMItem final : public IMMItem, public TargetLinkBase {
public:
    // The four kinds of construction: count 1, enabled, no children, no
    // comment. Each advances the process-wide item counter and takes over
    // the target object (and, for a custom item, the caller's reference on
    // attachment). Null when memory runs out; the target then stays the
    // caller's.
    static MMItem* ForExpression(Expression* expression, int kind);
    static MMItem* ForMuscle(MuscleRef* ref);
    // axis is cut to 1..3.
    static MMItem* ForJoint(JointRef* ref, int axis);
    static MMItem* ForCustom(CustomRef* ref, Attachment* attachment);

    // The item behind an IMMItem or a TargetLink pointer; null when it is
    // not one of the library's items (a host may hand in its own links).
    static MMItem* From(IMMItem* item) { return dynamic_cast<MMItem*>(item); }
    static MMItem* From(TargetLink* link) { return dynamic_cast<MMItem*>(link); }

    int AddRef() override { return ++count_; }
    int DropRef() override { return --count_; }
    void SetAttachment(Attachment* a) override;
    Attachment* GetAttachment() override { return attachment_; }
    IMMItem* SetUserData(int v) override;
    int GetUserData() override { return userData_; }
    IMMItem* SetUserWord(int v) override;
    uint16_t GetUserWord() override { return static_cast<uint16_t>(flags_ >> 16); }
    int GetItemKind() override { return itemKind_; }
    void SetComment(const char* text) override;
    // SetComment for the library's own callers: throws std::bad_alloc,
    // keeping the old comment, when memory runs out.
    void StoreComment(const char* text);
    const char* GetComment() override { return comment_.c_str(); }
    IMMItem* SetActive(bool on) override { return SetBit(kInactiveBit, !on); }
    bool IsActive() override { return !HasBit(kInactiveBit); }
    IMMItem* SetHidden(bool on) override { return SetBit(kHiddenBit, on); }
    bool IsHidden() override { return HasBit(kHiddenBit); }
    IMMItem* SetUserFlagA(bool on) override { return SetBit(kUserFlagABit, on); }
    bool GetUserFlagA() override { return HasBit(kUserFlagABit); }
    IMMItem* SetUserFlagB(bool on) override { return SetBit(kUserFlagBBit, on); }
    bool GetUserFlagB() override { return HasBit(kUserFlagBBit); }
    IMMItem* SetPinned(bool on) override;
    bool IsPinned() override { return HasBit(kPinnedBit); }
    float GetValue() override { return value_; }
    IMMItem* SetValue(float v) override;
    int GetChildCount() override;
    int GetVisibleChildCount() override;
    IMMItem* GetChild(int i) override { return ChildAt(i); }
    IMMItem* GetVisibleChild(int n) override;
    int IndexOfChild(IMMItem* c) override;
    int VisibleIndexOfChild(IMMItem* c) override;
    bool AppendChild(IMMItem* c, const LinkCurve* curve) override { return InsertChild(c, curve, GetChildCount()); }
    IMMItem* RemoveChildAt(int i) override;
    bool Reserved1(int) override { return false; }
    int Reserved2() override { return 0; }
    bool SetLinkCurve(int i, const LinkCurve* curve) override;
    LinkCurve* GetLinkCurve(int i) override;
    int GetRefCount() override { return count_; }
    void Rename(const char* name, IMMItem* context) override;
    IMMItem* SetStamp(int a, int b) override;
    void GetStamp(int out[2]) override;
    IMMItem* SetSavePosition(int p) override;
    int GetSavePosition() override { return savePosition_; }
    IMMItem* SetFlags(int f) override;
    int GetFlags() override { return static_cast<int>(flags_); }
    bool InsertChild(IMMItem* c, const LinkCurve* curve, int i) override;
    bool ReplaceChild(IMMItem* old, IMMItem* c) override;
    int Touch() override;
    void Reserved3() override {}
    int GetKey() override;

    // The TargetLink side: drops a reference and deletes the item at 0
    // unless it is pinned.
    void Release() override;

    bool IsExpressionItem() const { return itemKind_ == SharedExpression || itemKind_ == PrivateExpression; }
    // Child i as a library item; null outside the range or for a host's link.
    MMItem* ChildAt(int i);
    // Adds k to the count (wrapping instead of overflowing).
    void AddToCount(int k) {
        count_ = static_cast<int>(static_cast<uint32_t>(count_) + static_cast<uint32_t>(k));
    }
    // The name of the target, never null.
    const char* NameOrEmpty();
    // Deletes an item nothing links or counts (a copy that could not be
    // placed), whatever its count and pin.
    void Discard() { delete this; }

private:
    static constexpr uint32_t kInactiveBit = 1u << 8;
    static constexpr uint32_t kPinnedBit = 1u << 9;
    static constexpr uint32_t kUserFlagBBit = 1u << 10;
    static constexpr uint32_t kHiddenBit = 1u << 11;
    static constexpr uint32_t kUserFlagABit = 1u << 12;

    explicit MMItem(int itemKind);
    ~MMItem() override;

    bool HasBit(uint32_t bit) const { return (flags_ & bit) != 0; }
    IMMItem* SetBit(uint32_t bit, bool on) {
        flags_ = on ? (flags_ | bit) : (flags_ & ~bit);
        return this;
    }

    uint32_t flags_ = 0;
    int32_t count_ = 1;
    Attachment* attachment_ = nullptr;
    int32_t userData_ = 0;
    int32_t savePosition_ = 0;
    int32_t itemKind_;
    float value_ = 0.0f;
    std::string comment_;
    int32_t stamp_[2] = {0, 0};
    std::vector<std::unique_ptr<LinkCurve>> curves_;  // curve i belongs to link i

    // Where the item is filed, so that however it ends it never leaves a
    // dangling entry behind. Kept by NameIndex.
    NameIndex* filedIn_ = nullptr;
    int filedKey_ = 0;
    std::string filedName_;

    friend class NameIndex;
    friend MMItem* CloneItem(MMItem* item, bool deep);
};

// A new item of item's kind with copies of its target's name, flags, user
// data, value, stamp and comment and a reference of its own on the
// attachment; count 0, enabled, not filed anywhere. deep also links the same
// children with copies of their curves. Null when memory runs out.
MMItem* CloneItem(MMItem* item, bool deep);

}  // namespace Tavora
