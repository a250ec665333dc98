// The library's item tree behind IMMTree.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "tavora/tree.h"
#include "tree/mm_item.h"
#include "tree/name_index.h"

namespace Tavora {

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

    // Why the last load failed and at which stream position; null when it
    // succeeded. For diagnostics of tools; the interface reports only null.
    const char* LastLoadError(int64_t* position) const {
        if (position != nullptr) *position = loadErrorAt_;
        return loadError_;
    }

private:
    struct LoadState;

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

    // Reader steps that the interface does not expose.
    MMItem* ReadPayload(IDataStream* stream, int kind, int64_t bodyEnd, IMMItem* parent, uint32_t flags,
                        bool* existed);
    bool AttachFromStream(IDataStream* stream, MMItem* item, int64_t bodyEnd);
    bool RegisterSkippedRecords(IDataStream* stream, int64_t from, int64_t end);
    bool LinkExisting(MMItem* item);
    void UndoTopLevel(MMItem* parent, int index, MMItem* item, bool existed);
    // Keeps the first reason a load gives for failing; returns null.
    IMMItem* LoadError(const char* what, int64_t position);

    IMMItem* root_ = nullptr;
    int32_t loadSize_ = 0;
    std::unique_ptr<NameIndex> index_;
    // Per record kind, the item each record position gave during a load.
    using RecordMap = std::map<int, std::map<uint32_t, MMItem*>>;
    std::unique_ptr<RecordMap> recordMap_;
    LoadState* load_ = nullptr;  // only while a load runs
    // The index under its parent of the child WriteRecord is writing, so
    // that an item linked twice under one parent keeps both curves; -1 when
    // the body is written for an item the caller named.
    int writeIndex_ = -1;
    const char* loadError_ = nullptr;
    int64_t loadErrorAt_ = 0;
};

}  // namespace Tavora
