// An item of the item tree: a reference-counted node around one expression
// or channel reference, with a kind, flags, host data, a comment, a value, an
// attachment and, for expression items, one curve per child.
#ifndef TAVORA_ITEM_H
#define TAVORA_ITEM_H

#include <stdint.h>

#include "config.h"
#include "attachment.h"

namespace Tavora {

// The kinds of items.
enum ItemKind {
    SharedExpression = 1,   // an expression, shared by name
    PrivateExpression = 2,  // an expression that is never shared
    MuscleItem = 3,         // a muscle reference, shared by name
    JointItem = 4,          // a joint reference and an axis 1..3, shared by name and axis
    CustomItem = 5          // a custom-channel reference, shared by name
};

// The curve of one parent-child link. x runs over the parent's parameter
// range [-1, 1], y gives the child's value; only the first count points
// (at most 11) are used. Bit 0 of flags set means the link is disabled
// (the form the file stores; in memory the child's enabled flag counts).
struct LinkCurve {
    int32_t flags;
    int32_t count;
    float x[11];
    float y[11];
    float upper;
    float lower;
};

// Items belong to their tree; reference counts count the paths through which
// an item is reached. The same object is also the TargetLink through which
// its parent's expression drives it: dynamic_cast<TargetLink*> reaches it.
// Operations that need children work only on expression items (kinds 1 and
// 2) and give 0, -1, null or false otherwise. Indices are zero-based.
class TAVORA_INTERFACE IMMItem {
public:
    // Count + 1; the new count.
    virtual int AddRef() = 0;
    // Count - 1; the new count. Never deletes.
    virtual int DropRef() = 0;
    // Takes one reference on a and drops the one held on the old attachment.
    virtual void SetAttachment(Attachment* a) = 0;
    // No reference added.
    virtual Attachment* GetAttachment() = 0;
    virtual IMMItem* SetUserData(int v) = 0;
    virtual int GetUserData() = 0;
    // Stores the low 16 bits of v in bits 16..31 of the flags word.
    virtual IMMItem* SetUserWord(int v) = 0;
    virtual uint16_t GetUserWord() = 0;
    // The ItemKind.
    virtual int GetItemKind() = 0;
    // Stores a copy; null leaves no comment.
    virtual void SetComment(const char* text) = 0;
    // The comment, or "" when there is none.
    virtual const char* GetComment() = 0;
    // Inactive is bit 8 of the flags word.
    virtual IMMItem* SetActive(bool on) = 0;
    virtual bool IsActive() = 0;
    // Bit 11: hidden children are skipped by the visible-child operations.
    virtual IMMItem* SetHidden(bool on) = 0;
    virtual bool IsHidden() = 0;
    // Bit 12.
    virtual IMMItem* SetUserFlagA(bool on) = 0;
    virtual bool GetUserFlagA() = 0;
    // Bit 10.
    virtual IMMItem* SetUserFlagB(bool on) = 0;
    virtual bool GetUserFlagB() = 0;
    // Bit 9: a pinned item survives a count of 0. Unpinning an item whose
    // count is 0 deletes it and returns null.
    virtual IMMItem* SetPinned(bool on) = 0;
    virtual bool IsPinned() = 0;
    virtual float GetValue() = 0;
    virtual IMMItem* SetValue(float v) = 0;
    virtual int GetChildCount() = 0;
    // Children that are not hidden.
    virtual int GetVisibleChildCount() = 0;
    // Null for i outside 0 .. GetChildCount() - 1.
    virtual IMMItem* GetChild(int i) = 0;
    // The n-th child that is not hidden, or null.
    virtual IMMItem* GetVisibleChild(int n) = 0;
    // First index whose child is c; -1 when none.
    virtual int IndexOfChild(IMMItem* c) = 0;
    // The index of c among the children that are not hidden; -1 when c is
    // not a child or is hidden.
    virtual int VisibleIndexOfChild(IMMItem* c) = 0;
    // Links c at the end with a copy of curve. Counts are the tree's job.
    virtual bool AppendChild(IMMItem* c, const LinkCurve* curve) = 0;
    // Unlinks child i and frees its curve; returns the child. No count changes.
    virtual IMMItem* RemoveChildAt(int i) = 0;
    virtual bool Reserved1(int unused) = 0;
    virtual int Reserved2() = 0;
    // Copies curve over curve i and hands its points to the expression.
    virtual bool SetLinkCurve(int i, const LinkCurve* curve) = 0;
    // The stored curve i itself, or null.
    virtual LinkCurve* GetLinkCurve(int i) = 0;
    virtual int GetRefCount() = 0;
    // Renames the target object; the tree's index is the caller's business.
    virtual void Rename(const char* name, IMMItem* context) = 0;
    virtual IMMItem* SetStamp(int a, int b) = 0;
    virtual void GetStamp(int out[2]) = 0;
    // Where the item's record went in the file being written; 0 when none.
    virtual IMMItem* SetSavePosition(int p) = 0;
    virtual int GetSavePosition() = 0;
    virtual IMMItem* SetFlags(int f) = 0;
    virtual int GetFlags() = 0;
    // Links c at index i (0 .. GetChildCount()) with a copy of curve.
    virtual bool InsertChild(IMMItem* c, const LinkCurve* curve, int i) = 0;
    // Puts c in the place of the first link to old, with old's curve.
    virtual bool ReplaceChild(IMMItem* old, IMMItem* c) = 0;
    // Advances the process-wide item counter, clears the stamp, returns the
    // counter.
    virtual int Touch() = 0;
    virtual void Reserved3() = 0;
    // The key the tree files the item under: the kind, or 4 | axis << 16 for
    // joint items.
    virtual int GetKey() = 0;

protected:
    ~IMMItem() {}
};

}  // namespace Tavora

#endif
