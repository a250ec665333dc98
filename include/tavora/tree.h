// The item tree: the library of expressions a host edits, stores and plays.
#ifndef TAVORA_TREE_H
#define TAVORA_TREE_H

#include <stdint.h>

#include "config.h"
#include "attachment.h"
#include "channel_ref.h"
#include "data_stream.h"
#include "expression.h"
#include "item.h"

namespace Tavora {

class IMMTree;

// Called for each item a walk reaches; what a nonzero result means depends on
// the walk.
typedef int (*VisitFn)(IMMTree* tree, IMMItem* item, IMMItem* parent, void* user);
// Called as items are loaded, with the share of the stream read so far.
typedef void (*LoadProgressFn)(IMMTree* tree, IMMItem* item, IMMItem* parent, void* user, int percent);
// Called with phase 1 before and 0 after an item's data is written.
typedef void (*SaveProgressFn)(IMMTree* tree, IMMItem* item, IMMItem* parent, void* user, int phase);

// The 32-byte header of one record of a tree file.
struct RecordHeader {
    uint32_t kind;         // the item's ItemKind
    uint32_t flags;        // record flags and bits 9..31 of the item's flags
    uint32_t curveSize;    // bytes of the curve block; 0 when there is none
    uint32_t bodySize;     // bytes from the end of the header to the children
    uint32_t subtreeSize;  // bytes from the end of the header to the next sibling
    uint32_t linkTarget;   // a link record: where the record with the data is
    uint32_t reserved[2];
};

// The tree owns its items. An item's reference count is the number of counted
// paths reaching it: the host's references, the root pointer, and for each
// parent link that parent's count. The Create operations return items with
// one reference for the caller. A null start item means the root. Failures
// come back as false, null or 0; nothing is thrown.
//
// A tree and its items are used by one thread at a time, saves included. A
// save is not a read-only operation: it records in the tree which child is
// being written and in every item written where its record went (the item's
// save position). Two saves of one tree at once, or a save while another
// thread reads or edits the tree, corrupt each other; a host that shares a
// tree between threads holds one lock around every use of it.
class TAVORA_INTERFACE IMMTree {
public:
    // An empty tree; null when memory runs out.
    static TAVORA_API IMMTree* Create();

    // Replaces the tree with the tree file in the block.
    virtual bool LoadBuffer(const void* data, int size) = 0;
    // Replaces the tree with the tree file at path.
    virtual bool LoadFile(const char* path) = 0;
    virtual Expression* GetRootExpression() = 0;
    // The expression of the shared expression item named name (letter case
    // counts), or null. Owned by the tree.
    virtual Expression* FindExpression(const char* name) = 0;
    // Destroys the root item and the tree. Release (or unbind with
    // SetTree(null)) sequencers and eye trackers using its expressions first.
    virtual void Release() = 0;
    // Loads a tree file from the stream's position under parent at index
    // (-1 appends); a null parent replaces the whole tree. Returns the top
    // item loaded, or null with nothing of the file left in the tree.
    virtual IMMItem* LoadFromStream(IMMItem* parent, IDataStream* stream, LoadProgressFn cb, void* user,
                                    int index) = 0;
    virtual IMMItem* LoadFromMemory(IMMItem* parent, const void* data, int size, LoadProgressFn cb, void* user,
                                    int index) = 0;
    virtual IMMItem* LoadFromFile(IMMItem* parent, const char* path, LoadProgressFn cb, void* user, int index) = 0;
    // Writes item (the root when null) with everything below it; parent's
    // curve for item is stored with it. Returns the bytes written including
    // the file header, or 0 when the stream is null or a write failed.
    virtual int SaveToStream(IDataStream* stream, IMMItem* item, IMMItem* parent, SaveProgressFn cb,
                             void* user) = 0;
    // Not supported: returns 0.
    virtual int SaveToMemory(void* buffer, IMMItem* item, IMMItem* parent, SaveProgressFn cb, void* user) = 0;
    // SaveToStream into the file at path. The file is replaced only once
    // everything was written, and keeps its permissions; on failure, and for
    // a file the caller may not write (read-only), the previous file stays
    // as it was and 0 comes back. Of two saves to one path at once, the file
    // ends as one of them, whole.
    virtual int SaveToFile(const char* path, IMMItem* item, IMMItem* parent, SaveProgressFn cb, void* user) = 0;
    // The four Create...Item operations wrap an object the new item then owns
    // and file the item by name; null when memory runs out.
    virtual IMMItem* CreateCustomItem(CustomRef* ref, Attachment* attachment) = 0;
    virtual IMMItem* CreateJointItem(JointRef* ref, int axis) = 0;
    virtual IMMItem* CreateMuscleItem(MuscleRef* ref) = 0;
    virtual IMMItem* CreateExpressionItem(Expression* expression, int kind) = 0;
    // Finds (adding a reference) or creates an item by name and kind; extra
    // is the axis of a joint item, or for a custom item the Attachment* it
    // takes over (pointer-sized, so that it holds one on 64-bit hosts too).
    virtual IMMItem* CreateItem(const char* name, int kind, intptr_t extra) = 0;
    virtual IMMItem* GetRoot() = 0;
    // Appends .1, .2, ... to name in place until no item is filed under
    // (key, name). The buffer must hold 64 characters.
    virtual char* MakeUniqueName(char* name, int key) = 0;
    virtual IMMItem* RenameItem(IMMItem* item, const char* name) = 0;
    // Renames item as parent sees it: a shared item is copied (or replaced by
    // the existing item of that name) so that other parents keep the old one.
    // Returns the item now linked there.
    virtual IMMItem* RenameChild(IMMItem* parent, IMMItem* item, const char* name) = 0;
    // Links child under parent at index with a copy of curve (a default curve
    // when null), or makes child the root when parent is null.
    virtual bool AddChild(IMMItem* parent, IMMItem* child, int index, const LinkCurve* curve) = 0;
    virtual bool Reserved1(IMMItem* unused1, IMMItem* unused2, int unused3, const LinkCurve* unused4) = 0;
    // Returns the unlinked child while it is still referenced, else null.
    virtual IMMItem* RemoveChildAt(IMMItem* parent, int index) = 0;
    virtual bool RemoveChild(IMMItem* parent, IMMItem* child) = 0;
    // Relinks every link to old below start to replacement.
    virtual bool ReplaceItem(IMMItem* start, IMMItem* old, IMMItem* replacement) = 0;
    virtual bool DeleteItem(IMMItem* item) = 0;
    virtual bool Clear() = 0;
    // Pre-order walk; a nonzero result of fn stops it and is returned.
    virtual int ForEach(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) = 0;
    virtual int ForEachPostOrder(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) = 0;
    // Pre-order walk; a nonzero result of fn skips that item's subtree.
    virtual int ForEachPruned(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) = 0;
    virtual int ForEachLeaf(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) = 0;
    virtual int ForEachChild(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) = 0;
    // The searches return the first match in pre-order, without a reference.
    virtual IMMItem* FindByUserData(int value, IMMItem* start) = 0;
    virtual IMMItem* FindByAttachment(Attachment* attachment, IMMItem* start) = 0;
    // item when it is start or lies below it.
    virtual IMMItem* Contains(IMMItem* item, IMMItem* start) = 0;
    // Names compare exactly, letter case included.
    virtual IMMItem* FindByNameAndKind(const char* name, int kind, IMMItem* start) = 0;
    virtual IMMItem* FindByName(const char* name, IMMItem* start) = 0;
    // The parent through which item is first reached from the root.
    virtual IMMItem* FindParent(IMMItem* item) = 0;
    // The shared expression item named name (exactly), or null.
    virtual IMMItem* FindExpressionItem(const char* name) = 0;
    // True when item is reached from start through enabled items only.
    virtual bool IsReachable(IMMItem* item, IMMItem* start) = 0;
    // False when name is filed under one of the keys 1..5 other than exceptKey.
    virtual bool IsNameFree(const char* name, int exceptKey) = 0;
    virtual void AddToIndex(IMMItem* item) = 0;
    // 1, 3 or 4 for the first of those keys name is filed under, else 0.
    virtual int GetNameKind(const char* name) = 0;
    // The item filed under (key, name), names compared exactly; null if none.
    virtual IMMItem* FindItem(const char* name, int key) = 0;
    // Unlinks the item's children, unfiles it when nothing else counts it,
    // and releases it.
    virtual bool DestroyItem(IMMItem* item) = 0;
    // Steps of the file reader and writer.
    virtual IMMItem* ReadRecord(IDataStream* stream, IMMItem* parent, int index, int64_t position, int topLevel,
                                LoadProgressFn cb, void* user) = 0;
    virtual IMMItem* ReadRecordItem(IDataStream* stream, IMMItem* parent, int index, RecordHeader* header,
                                    int64_t position, int topLevel, LoadProgressFn cb, void* user) = 0;
    virtual Attachment* ReadAttachment(IDataStream* stream, IMMItem* item) = 0;
    // Returns the position after the record's subtree, or 0 on failure.
    virtual int64_t WriteRecord(IDataStream* stream, IMMItem* item, IMMItem* parent, int64_t position,
                                int siblingFlag, SaveProgressFn cb, void* user) = 0;
    // Returns the bytes of the body written, or -1 on failure.
    virtual int64_t WriteRecordBody(IDataStream* stream, IMMItem* item, IMMItem* parent, RecordHeader* header,
                                    int64_t bodyPosition, SaveProgressFn cb, void* user) = 0;
    // Returns the bytes written, or -1 on failure.
    virtual int WriteAttachment(IDataStream* stream, Attachment* attachment) = 0;
    // The walks behind the ForEach operations, from item itself.
    virtual int Visit(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) = 0;
    virtual int VisitPruned(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) = 0;
    // Skips items whose link is disabled, with everything below them.
    virtual int VisitEnabled(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) = 0;
    virtual int VisitPostOrder(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) = 0;
    virtual int VisitChildren(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) = 0;
    virtual int VisitLeaves(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) = 0;
    virtual void Reserved2(int unused) = 0;
    // Destroys the root item and the index; frees the tree when bit 0 of
    // flags is set.
    virtual IMMTree* Destroy(int flags) = 0;
    // True when item is a direct child of parent, or parent is item or lies
    // below it.
    virtual bool IsLinked(IMMItem* parent, IMMItem* item) = 0;

protected:
    ~IMMTree() {}
};

}  // namespace Tavora

#endif
