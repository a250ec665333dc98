// The library's item tree behind IMMTree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "io/read_error.h"
#include "tavora/tree.h"
#include "tree/mm_item.h"
#include "tree/name_index.h"

namespace Tavora {

class ReadCursor;

class MMTree final : public IMMTree {
public:
    // An empty tree; null when memory runs out.
    static MMTree* Make();

    bool LoadBuffer(const void* data, int size) override;
    bool LoadFile(const char* path) override;
    Expression* GetRootExpression() override;
    Expression* FindExpression(const char* name) override;
    void Release() override;
    IMMItem* LoadFromStream(IMMItem* parent, IDataStream* stream, LoadProgressFn cb, void* user, int index) override;
    IMMItem* LoadFromMemory(IMMItem* parent, const void* data, int size, LoadProgressFn cb, void* user,
                            int index) override;
    IMMItem* LoadFromFile(IMMItem* parent, const char* path, LoadProgressFn cb, void* user, int index) override;
    int SaveToStream(IDataStream* stream, IMMItem* item, IMMItem* parent, SaveProgressFn cb, void* user) override;
    int SaveToMemory(void*, IMMItem*, IMMItem*, SaveProgressFn, void*) override { return 0; }
    int SaveToFile(const char* path, IMMItem* item, IMMItem* parent, SaveProgressFn cb, void* user) override;
    IMMItem* CreateCustomItem(CustomRef* ref, Attachment* attachment) override;
    IMMItem* CreateJointItem(JointRef* ref, int axis) override;
    IMMItem* CreateMuscleItem(MuscleRef* ref) override;
    IMMItem* CreateExpressionItem(Expression* expression, int kind) override;
    IMMItem* CreateItem(const char* name, int kind, intptr_t extra) override;
    IMMItem* GetRoot() override { return root_; }
    char* MakeUniqueName(char* name, int key) override;
    IMMItem* RenameItem(IMMItem* item, const char* name) override;
    IMMItem* RenameChild(IMMItem* parent, IMMItem* item, const char* name) override;
    bool AddChild(IMMItem* parent, IMMItem* child, int index, const LinkCurve* curve) override;
    bool Reserved1(IMMItem*, IMMItem*, int, const LinkCurve*) override { return false; }
    IMMItem* RemoveChildAt(IMMItem* parent, int index) override;
    bool RemoveChild(IMMItem* parent, IMMItem* child) override;
    bool ReplaceItem(IMMItem* start, IMMItem* old, IMMItem* replacement) override;
    bool DeleteItem(IMMItem* item) override { return DestroyItem(item); }
    bool Clear() override { return DestroyItem(root_); }
    int ForEach(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) override;
    int ForEachPostOrder(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) override;
    int ForEachPruned(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) override;
    int ForEachLeaf(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) override;
    int ForEachChild(IMMItem* start, VisitFn fn, void* user, IMMItem* parent) override;
    IMMItem* FindByUserData(int value, IMMItem* start) override;
    IMMItem* FindByAttachment(Attachment* attachment, IMMItem* start) override;
    IMMItem* Contains(IMMItem* item, IMMItem* start) override;
    IMMItem* FindByNameAndKind(const char* name, int kind, IMMItem* start) override;
    IMMItem* FindByName(const char* name, IMMItem* start) override;
    IMMItem* FindParent(IMMItem* item) override;
    IMMItem* FindExpressionItem(const char* name) override { return FindItem(name, SharedExpression); }
    bool IsReachable(IMMItem* item, IMMItem* start) override;
    bool IsNameFree(const char* name, int exceptKey) override;
    void AddToIndex(IMMItem* item) override;
    int GetNameKind(const char* name) override;
    IMMItem* FindItem(const char* name, int key) override;
    bool DestroyItem(IMMItem* item) override;
    IMMItem* ReadRecord(IDataStream* stream, IMMItem* parent, int index, int64_t position, int topLevel,
                        LoadProgressFn cb, void* user) override;
    IMMItem* ReadRecordItem(IDataStream* stream, IMMItem* parent, int index, RecordHeader* header, int64_t position,
                            int topLevel, LoadProgressFn cb, void* user) override;
    Attachment* ReadAttachment(IDataStream* stream, IMMItem* item) override;
    int64_t WriteRecord(IDataStream* stream, IMMItem* item, IMMItem* parent, int64_t position, int siblingFlag,
                        SaveProgressFn cb, void* user) override;
    int64_t WriteRecordBody(IDataStream* stream, IMMItem* item, IMMItem* parent, RecordHeader* header,
                            int64_t bodyPosition, SaveProgressFn cb, void* user) override;
    int WriteAttachment(IDataStream* stream, Attachment* attachment) override;
    int Visit(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) override;
    int VisitPruned(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) override;
    int VisitEnabled(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) override;
    int VisitPostOrder(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) override;
    int VisitChildren(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) override;
    int VisitLeaves(IMMItem* item, VisitFn fn, void* user, IMMItem* parent) override;
    void Reserved2(int) override {}
    IMMTree* Destroy(int flags) override;
    bool IsLinked(IMMItem* parent, IMMItem* item) override;

    // Adds k to the count of every item reached from x, once per path.
    static void AddOverSubtree(MMItem* x, int k);

    // Why the last load failed and at which stream position; nothing after a
    // load that succeeded. For the tools; the interface reports only null.
    const std::optional<ReadError>& LastLoadError() const { return loadError_.Error(); }

    // What a load reads with; public for the reader's helpers.
    struct LoadState;

private:
    struct ItemRead;

    MMTree() = default;
    ~MMTree() = default;

    // Files item under its key and name; nothing when the pair is taken.
    // False when it was not filed (the pair is taken, or no memory).
    bool File(MMItem* item);
    // Takes over a freshly made item, or destroys the target when it could
    // not be made.
    IMMItem* Adopt(MMItem* item);
    MMItem* FindFiled(int key, const char* name) const;
    // A new item of kind around a new target named name, filed; null when
    // memory runs out (nothing is left behind then).
    MMItem* MakeItem(int kind, const char* name, int axis, Attachment* attachment);

    // Reader steps that the interface does not expose; each takes the
    // load's state and returns what it read, null or false once the load's
    // error is set (the readers' way of refusing input, io/read_error.h).
    IMMItem* Load(IMMItem* parent, IDataStream* stream, LoadProgressFn cb, void* user, int index);
    bool ShareTopLevel(LoadState& load, MMItem* parent, int64_t position);
    IMMItem* ReadRecordList(LoadState& load, MMItem* parent, int index, int64_t position, int64_t end,
                            bool topLevel);
    bool ReadRecordHeader(LoadState& load, int64_t position, int64_t end, RecordHeader& header);
    bool ReadChildren(LoadState& load, const ItemRead& read, const RecordHeader& header, int64_t position);
    bool RegisterSkippedRecords(LoadState& load, int64_t from, int64_t end);
    ItemRead ReadItem(LoadState& load, MMItem* parent, int index, const RecordHeader& header, int64_t body);
    ItemRead ReadLinkTarget(LoadState& load, MMItem* parent, const RecordHeader& header, int64_t position);
    bool ChargeWalk(LoadState& load, MMItem* item, int64_t position);
    bool PlaceUnder(MMItem* parent, int index, const ItemRead& read, const LinkCurve& curve, int64_t position);
    ItemRead ReadBody(LoadState& load, int kind, int64_t from, int64_t end, MMItem* parent, uint32_t flags);
    ItemRead ReadPayload(LoadState& load, ReadCursor& in, int kind, MMItem* parent, uint32_t flags);
    Attachment* ReadAttachmentAt(ReadCursor& in, IMMItem* item);
    // Takes out a top-level item a failed load added.
    void UndoTopLevel(MMItem* parent, int index, MMItem* item, bool existed);
    // Takes out the top-level items of the load from the first-th on, last first.
    void UndoTopLevelSince(LoadState& load, std::size_t first);
    // Keeps the first reason a load gives for failing; returns null.
    IMMItem* LoadError(const std::string& what, int64_t position);
    // The reason of a load that could not start; returns null.
    IMMItem* LoadFailed(const char* what, int64_t position);

    IMMItem* root_ = nullptr;
    std::unique_ptr<NameIndex> index_;
    LoadState* load_ = nullptr;  // only while a load runs
    // The index under its parent of the child WriteRecord is writing, so
    // that an item linked twice under one parent keeps both curves; -1 when
    // the body is written for an item the caller named.
    int writeIndex_ = -1;
    ReadErrorSlot loadError_;
};

}  // namespace Tavora
