// Reading the tree file. The stream is outside data: every size, count and
// position is checked against the bytes that exist before it is used, a link
// may only point back at a record header this load has already met, nesting
// is capped and siblings are read in a loop, and a failed load takes out
// everything its top-level records added.
#include <new>
#include <unordered_map>
#include <vector>

#include "core/attachment_block.h"
#include "core/boundary.h"
#include "storage/disk_file_system.h"
#include "storage/mapped_file_system.h"
#include "tree/link_curves.h"
#include "tree/mm_tree.h"
#include "tree/stream_io.h"
#include "tree/tree_format.h"

namespace Tavora {

namespace {
using namespace TreeFormat;

// Deeper nesting than this is refused; expressions cannot nest this deep
// anyway, and every level costs a frame of the reader.
constexpr int kMaxDepth = 256;
// Relinking an item that already exists walks every path below it; the
// walks of one load may visit this many items, plus a share per byte.
constexpr int64_t kWalkBudget = int64_t{1} << 20;
constexpr int64_t kWalkBudgetPerByte = 16;
constexpr uint32_t kPinnedFlag = 1u << 9;

struct TopLevelItem {
    MMItem* item;
    int index;
    bool existed;
};
}  // namespace

struct MMTree::LoadState {
    uint32_t version = 0;
    int64_t streamEnd = 0;
    int64_t regionEnd = 0;       // where the record list being read must end
    int64_t attachmentEnd = 0;   // where the body whose attachment is read ends
    int depth = 0;
    int64_t budget = 0;          // count-walk visits left
    bool existed = false;        // what the last ReadRecordItem returned
    std::unordered_map<int64_t, uint32_t> headers;  // full record headers met: position -> kind
    // Items this load made that their record pins: the pin is set only
    // once the load succeeded, so that undoing a failed load frees them.
    std::vector<MMItem*> pinned;
    std::vector<TopLevelItem> topLevel;
};

namespace {
// Paths from x downward, counted up to limit + 1.
int64_t PathsWithin(MMItem* x, int64_t limit) {
    if (x == nullptr) return 0;
    int64_t paths = 1;
    const int n = x->GetChildCount();
    for (int i = 0; i < n && paths <= limit; ++i) paths += PathsWithin(x->ChildAt(i), limit - paths);
    return paths;
}

bool ReadHeader(IDataStream* stream, int64_t position, RecordHeader& header) {
    unsigned char bytes[kRecordHeaderSize];
    if (!stream->Seek(position, 0) || !TreeIo::ReadBytes(stream, bytes, kRecordHeaderSize)) return false;
    header.kind = TreeIo::DecodeU32(bytes);
    header.flags = TreeIo::DecodeU32(bytes + 4);
    header.curveSize = TreeIo::DecodeU32(bytes + 8);
    header.bodySize = TreeIo::DecodeU32(bytes + 12);
    header.subtreeSize = TreeIo::DecodeU32(bytes + 16);
    header.linkTarget = TreeIo::DecodeU32(bytes + 20);
    header.reserved[0] = TreeIo::DecodeU32(bytes + 24);
    header.reserved[1] = TreeIo::DecodeU32(bytes + 28);
    return true;
}

// The sizes of a record at position nest inside each other and inside
// [position, end).
bool Consistent(const RecordHeader& header, int64_t position, int64_t end) {
    return header.kind >= SharedExpression && header.kind <= CustomItem && header.curveSize <= header.bodySize &&
           header.bodySize <= header.subtreeSize &&
           position + kRecordHeaderSize + static_cast<int64_t>(header.subtreeSize) <= end;
}

// The curve block at the cursor: 0..16 points, of which at most 11 are kept
// (the first ten and the last).
bool ReadCurve(TreeIo::Cursor& in, LinkCurve& curve) {
    uint32_t flags = 0, count = 0;
    if (!in.U32(flags) || !in.U32(count) || count > kMaxStoredPoints) return false;
    const int n = static_cast<int>(count);
    float xs[kMaxStoredPoints], ys[kMaxStoredPoints];
    for (int k = 0; k < n; ++k)
        if (!in.Float(xs[k])) return false;
    for (int k = 0; k < n; ++k)
        if (!in.Float(ys[k])) return false;
    curve = LinkCurve{};
    curve.flags = static_cast<int32_t>(flags);
    curve.count = n > kMaxCurvePoints ? kMaxCurvePoints : n;
    for (int k = 0; k < curve.count; ++k) {
        const int from = (n > kMaxCurvePoints && k == kMaxCurvePoints - 1) ? n - 1 : k;
        curve.x[k] = xs[from];
        curve.y[k] = ys[from];
    }
    return in.Float(curve.upper) && in.Float(curve.lower);
}
}  // namespace

bool MMTree::LoadBuffer(const void* data, int size) {
    return LoadFromMemory(nullptr, data, size, nullptr, nullptr, -1) != nullptr;
}

bool MMTree::LoadFile(const char* path) { return LoadFromFile(nullptr, path, nullptr, nullptr, -1) != nullptr; }

IMMItem* MMTree::LoadFromMemory(IMMItem* parent, const void* data, int size, LoadProgressFn cb, void* user,
                                int index) {
    MappedFileSystem* fs = MappedFileSystem::Create(nullptr);
    if (fs == nullptr) return nullptr;
    IDataStream* stream = fs->OpenMemory(data, size);
    fs->Release();
    if (stream == nullptr) return nullptr;
    IMMItem* result = LoadFromStream(parent, stream, cb, user, index);
    stream->Close();
    return result;
}

IMMItem* MMTree::LoadFromFile(IMMItem* parent, const char* path, LoadProgressFn cb, void* user, int index) {
    DiskFileSystem* fs = DiskFileSystem::Create(nullptr, false);
    if (fs == nullptr) return nullptr;
    IDataStream* stream = fs->OpenForRead(path, true);
    fs->Release();
    if (stream == nullptr) return nullptr;
    IMMItem* result = LoadFromStream(parent, stream, cb, user, index);
    stream->Close();
    return result;
}

IMMItem* MMTree::LoadFromStream(IMMItem* parentIn, IDataStream* stream, LoadProgressFn cb, void* user,
                                int index) try {
    if (load_ != nullptr) return nullptr;
    loadError_ = nullptr;
    loadErrorAt_ = 0;
    if (stream == nullptr) return LoadError("no stream", 0);
    MMItem* parent = MMItem::From(parentIn);
    if (parentIn != nullptr && parent == nullptr) return LoadError("the parent is not an item of the library", 0);
    const int64_t start = stream->Tell();
    unsigned char header[kFileHeaderSize];
    if (!TreeIo::ReadBytes(stream, header, kFileHeaderSize)) return LoadError("the file header is cut short", start);
    const uint32_t magic = TreeIo::DecodeU32(header);
    const uint32_t version = TreeIo::DecodeU32(header + 4);
    if (magic != kMagic && magic != kAltMagic) return LoadError("not a tree file (unknown magic)", start);
    if (version < 3 || version > kVersion) return LoadError("a file version other than 3 and 4", start + 4);
    if (parent == nullptr) {
        if (root_ != nullptr) DestroyItem(root_);
        index = 0;
    } else if (index < 0) {
        index = parent->GetChildCount();
    }
    const int64_t size = stream->GetSize();
    loadSize_ = static_cast<int32_t>(static_cast<uint32_t>(size));
    const int64_t first = stream->Tell();
    if (size < 0 || first < 0 || first >= size) return LoadError("no record after the file header", first);

    LoadState state;
    state.version = version;
    state.streamEnd = size;
    state.regionEnd = size;
    state.budget = kWalkBudget + kWalkBudgetPerByte * size;
    recordMap_.reset(new RecordMap());
    load_ = &state;
    IMMItem* result = nullptr;
    try {
        result = ReadRecord(stream, parent, index, first, 1, cb, user);
        // The top-level items were counted as if their parent had one
        // reference; they get the rest of the parent's count, and the root
        // pointer's reference when they become the root.
        const bool becomesRoot = result != nullptr && root_ == nullptr;
        int extra = parent != nullptr && parent->GetRefCount() > 1 ? parent->GetRefCount() - 1 : 0;
        if (becomesRoot && parent != nullptr) ++extra;
        if (result != nullptr && extra > 0) {
            for (const TopLevelItem& top : state.topLevel)
                if (PathsWithin(top.item, state.budget) > state.budget) result = nullptr;
            if (result == nullptr) LoadError("items are shared along too many paths to count", first);
            if (result == nullptr) {
                for (auto it = state.topLevel.rbegin(); it != state.topLevel.rend(); ++it)
                    UndoTopLevel(parent, it->index, it->item, it->existed);
            } else {
                for (const TopLevelItem& top : state.topLevel) AddOverSubtree(top.item, extra);
            }
        }
        if (result != nullptr && root_ == nullptr) root_ = result;
        if (result != nullptr)
            for (MMItem* item : state.pinned) item->SetFlags(item->GetFlags() | static_cast<int>(kPinnedFlag));
    } catch (...) {
        for (auto it = state.topLevel.rbegin(); it != state.topLevel.rend(); ++it)
            UndoTopLevel(parent, it->index, it->item, it->existed);
        load_ = nullptr;
        recordMap_.reset();
        throw;
    }
    load_ = nullptr;
    recordMap_.reset();
    return result;
} catch (const std::bad_alloc&) {
    return nullptr;
}

IMMItem* MMTree::LoadError(const char* what, int64_t position) {
    if (loadError_ == nullptr) {
        loadError_ = what;
        loadErrorAt_ = position;
    }
    return nullptr;
}

void MMTree::UndoTopLevel(MMItem* parent, int index, MMItem* item, bool existed) {
    if (parent != nullptr) parent->RemoveChildAt(index);
    if (existed) {
        AddOverSubtree(item, -1);
        return;
    }
    DestroyItem(item);
}

IMMItem* MMTree::ReadRecord(IDataStream* stream, IMMItem* parentIn, int index, int64_t position, int topLevel,
                            LoadProgressFn cb, void* user) {
    if (stream == nullptr || load_ == nullptr) return nullptr;
    MMItem* parent = MMItem::From(parentIn);
    if (parentIn != nullptr && parent == nullptr) return nullptr;
    const int64_t regionEnd = load_->regionEnd;
    const std::size_t firstTop = load_->topLevel.size();
    IMMItem* first = nullptr;
    bool ok = true;
    for (;;) {
        RecordHeader header{};
        if (position < kFileHeaderSize || !ReadHeader(stream, position, header)) {
            LoadError("a record header is cut short", position);
            ok = false;
            break;
        }
        if (!Consistent(header, position, regionEnd)) {
            LoadError("a record's kind or sizes do not fit where it stands", position);
            ok = false;
            break;
        }
        const int64_t q = position + kRecordHeaderSize;
        if (header.linkTarget == 0) load_->headers.emplace(position, header.kind);
        MMItem* item = MMItem::From(ReadRecordItem(stream, parent, index, &header, q, topLevel, cb, user));
        if (item == nullptr) {
            LoadError("a record's body is cut short or malformed", position);
            ok = false;
            break;
        }
        if (topLevel && !Guard(false, [&] { return load_->topLevel.push_back({item, index, load_->existed}), true; })) {
            UndoTopLevel(parent, index, item, load_->existed);
            ok = false;
            break;
        }
        if (first == nullptr) first = item;
        const int64_t subtreeEnd = q + header.subtreeSize;
        if (header.flags & kLinkRecord) {
            // Stored children of an item that already existed stay unread;
            // links elsewhere in the file may still point at their records.
            if (header.linkTarget == 0 && !RegisterSkippedRecords(stream, q + header.bodySize, subtreeEnd)) {
                LoadError("the stored children of a reused item do not nest", q + header.bodySize);
                ok = false;
                break;
            }
        } else if (header.flags & kHasChildren) {
            if (load_->depth >= kMaxDepth) {
                LoadError("records nest deeper than 256 levels", position);
                ok = false;
                break;
            }
            load_->regionEnd = subtreeEnd;
            ++load_->depth;
            IMMItem* child = ReadRecord(stream, item, 0, q + header.bodySize, 0, cb, user);
            --load_->depth;
            load_->regionEnd = regionEnd;
            if (child == nullptr) {
                ok = false;
                break;
            }
        }
        // Without a parent there is nothing to hold a second top-level
        // item: only the first record of the list is the tree.
        if (!(header.flags & kHasSibling) || parent == nullptr) break;
        position = subtreeEnd;
        ++index;
    }
    if (ok) return first;
    if (topLevel) {
        while (load_->topLevel.size() > firstTop) {
            const TopLevelItem top = load_->topLevel.back();
            load_->topLevel.pop_back();
            UndoTopLevel(parent, top.index, top.item, top.existed);
        }
    }
    return nullptr;
}

bool MMTree::RegisterSkippedRecords(IDataStream* stream, int64_t from, int64_t end) {
    // Records lie in pre-order, each body followed by its first child or by
    // the next record; a walk by header and body size meets all of them.
    for (int64_t position = from; position + kRecordHeaderSize <= end;) {
        RecordHeader header{};
        if (!ReadHeader(stream, position, header) || !Consistent(header, position, end)) return false;
        if (header.linkTarget == 0) load_->headers.emplace(position, header.kind);
        position += kRecordHeaderSize + header.bodySize;
    }
    return true;
}

IMMItem* MMTree::ReadRecordItem(IDataStream* stream, IMMItem* parentIn, int index, RecordHeader* header,
                                int64_t position, int topLevel, LoadProgressFn cb, void* user) {
    (void)topLevel;
    if (stream == nullptr || header == nullptr || load_ == nullptr) return nullptr;
    MMItem* parent = MMItem::From(parentIn);
    if (parentIn != nullptr && parent == nullptr) return nullptr;
    const int kind = static_cast<int>(header->kind);
    const int64_t q = position;
    const int64_t bodyEnd = q + header->bodySize;
    if (kind < SharedExpression || kind > CustomItem || bodyEnd > load_->streamEnd) return nullptr;
    load_->existed = false;

    LinkCurve curve = FlatCurve();
    if (header->curveSize != 0) {
        TreeIo::Cursor in(stream, q, q + header->curveSize);
        if (!stream->Seek(q, 0) || !ReadCurve(in, curve))
            return LoadError("a curve block is cut short or holds more than 16 points", q);
    }

    auto& records = (*recordMap_)[kind];
    MMItem* item = nullptr;
    bool existed = false;
    bool fromMap = false;
    const int64_t recordPosition = header->linkTarget != 0 ? header->linkTarget : q - kRecordHeaderSize;
    if (header->linkTarget != 0) {
        // A link record holds no children, whatever its flags say.
        header->flags |= kLinkRecord;
        const auto known = records.find(header->linkTarget);
        if (known != records.end() && kind != PrivateExpression) {
            item = known->second;
            item->AddRef();
            existed = fromMap = true;
        } else {
            const int64_t target = header->linkTarget;
            const auto met = load_->headers.find(target);
            RecordHeader data{};
            if (target >= q - kRecordHeaderSize || met == load_->headers.end() || met->second != header->kind ||
                !ReadHeader(stream, target, data) || data.kind != header->kind || data.linkTarget != 0 ||
                !Consistent(data, target, load_->streamEnd))
                return LoadError("a link does not point back at a record met before", q - kRecordHeaderSize + 20);
            const int64_t dataBody = target + kRecordHeaderSize;
            const int64_t dataEnd = dataBody + data.bodySize;
            if (!stream->Seek(dataBody + data.curveSize, 0)) return nullptr;
            item = ReadPayload(stream, kind, dataEnd, parent, data.flags, &existed);
            if (item != nullptr && !existed && (data.flags & kHasAttachment) &&
                !AttachFromStream(stream, item, dataEnd))
                item = nullptr;
        }
    } else {
        if (!stream->Seek(q + header->curveSize, 0)) return nullptr;
        item = ReadPayload(stream, kind, bodyEnd, parent, header->flags, &existed);
        if (item != nullptr && !existed && (header->flags & kHasAttachment) && !AttachFromStream(stream, item, bodyEnd))
            item = nullptr;
    }
    if (item == nullptr) return nullptr;

    if (existed) {
        // Relinking walks every path below the item; refuse what would blow
        // the load's budget before anything is linked.
        const int64_t paths = PathsWithin(item, load_->budget);
        if (paths > load_->budget) {
            item->DropRef();
            return LoadError("items are shared along too many paths to count", q - kRecordHeaderSize);
        }
        load_->budget -= 2 * paths;
        header->flags |= kLinkRecord;
    } else if (cb != nullptr) {
        const int percent = loadSize_ != 0 ? static_cast<int>(q * 100 / loadSize_) : 0;
        cb(this, item, parent, user, percent);
    }
    if (parent != nullptr) {
        if (!parent->InsertChild(item, &curve, index)) {
            if (existed) {
                item->DropRef();
            } else {
                UndoTopLevel(nullptr, 0, item, false);
            }
            return LoadError("the parent refuses the item (an index past its children, or a cycle)",
                             q - kRecordHeaderSize);
        }
        // Both ways: a link stored disabled comes back disabled.
        item->SetEnabled((curve.flags & static_cast<int32_t>(kCurveDisabled)) == 0);
    }
    if (existed) {
        AddOverSubtree(item, 1);
        item->DropRef();
    }
    load_->existed = existed;
    // Out of memory here, the item goes again: nothing else knows it yet.
    if (!fromMap && !Guard(false, [&] { return records.emplace(static_cast<uint32_t>(recordPosition), item), true; })) {
        UndoTopLevel(parent, index, item, existed);
        return nullptr;
    }
    return item;
}

MMItem* MMTree::ReadPayload(IDataStream* stream, int kind, int64_t bodyEnd, IMMItem* parent, uint32_t flags,
                            bool* existed) {
    const int64_t start = stream->Tell();
    if (start < 0 || start > bodyEnd) return nullptr;
    TreeIo::Cursor in(stream, start, bodyEnd);
    char name[kNameBuffer];
    unsigned char stamp[8];
    if (!in.String(name, kNameBuffer) || !in.Bytes(stamp, 8)) return nullptr;
    *existed = false;
    float value = 0.0f;
    bool hasValue = false;
    auto readValue = [&]() {
        if (load_->version < 4) return true;
        uint32_t reserved = 0;
        hasValue = true;
        return in.Float(value) && in.U32(reserved);
    };
    MMItem* item = nullptr;
    if (kind == SharedExpression || kind == PrivateExpression) {
        if (MMItem* found = kind == SharedExpression ? FindFiled(SharedExpression, name) : nullptr) {
            found->AddRef();
            if (!IsLinked(parent, found)) {
                *existed = true;
                return found;
            }
            // Already under this parent, or the parent lies below it: the
            // stored item comes in as a new one with a name of its own.
            found->DropRef();
            MakeUniqueName(name, SharedExpression);
        }
        if (!readValue()) return nullptr;
        item = MakeItem(kind, name, 0, nullptr);
    } else {
        int axis = 0;
        int key = kind;
        if (kind == JointItem) {
            uint32_t stored = 0;
            if (!in.U32(stored)) return nullptr;
            // Axis 0 names no axis; it is taken as axis 1, as item creation
            // does. Axes above 3 become 3.
            axis = stored == 0 ? 1 : (stored > 3 ? 3 : static_cast<int>(stored));
            key = JointItem | (axis << 16);
        }
        // A channel item of this name is shared; it gains a reference like a
        // shared expression does, so that the new link is counted.
        if (MMItem* found = FindFiled(key, name)) {
            found->AddRef();
            *existed = true;
            return found;
        }
        item = MakeItem(kind, name, axis, nullptr);
    }
    if (item == nullptr) return nullptr;
    char comment[kCommentBuffer];
    if (!in.String(comment, kCommentBuffer)) {
        UndoTopLevel(nullptr, 0, item, false);
        return nullptr;
    }
    item->SetFlags(static_cast<int>(flags & ~kRecordBits & ~kPinnedFlag));
    const bool kept = Guard(false, [&] {
        if (flags & kPinnedFlag) load_->pinned.push_back(item);
        item->StoreComment(comment);
        return true;
    });
    if (!kept) {  // out of memory: the new item goes again
        UndoTopLevel(nullptr, 0, item, false);
        return nullptr;
    }
    item->SetValue(hasValue ? value : 0.0f);
    return item;
}

bool MMTree::AttachFromStream(IDataStream* stream, MMItem* item, int64_t bodyEnd) {
    load_->attachmentEnd = bodyEnd;
    Attachment* attachment = ReadAttachment(stream, item);
    load_->attachmentEnd = 0;
    if (attachment == nullptr) {
        UndoTopLevel(nullptr, 0, item, false);
        return false;
    }
    item->SetAttachment(attachment);
    return true;
}

Attachment* MMTree::ReadAttachment(IDataStream* stream, IMMItem* item) try {
    if (stream == nullptr || item == nullptr) return nullptr;
    const int64_t start = stream->Tell();
    const int64_t end = load_ != nullptr && load_->attachmentEnd != 0 ? load_->attachmentEnd : stream->GetSize();
    if (start < 0 || end < start) return nullptr;
    TreeIo::Cursor in(stream, start, end);
    uint32_t kind = 0, size = 0;
    if (!in.U32(kind) || !in.U32(size) || size > in.Left() || size > 0x7FFFFFFF) return nullptr;
    if (Attachment* existing = item->GetAttachment()) return in.Skip(size) ? existing : nullptr;
    std::vector<unsigned char> data(size);
    if (!in.Bytes(data.data(), size)) return nullptr;
    AttachmentBlock* attachment = AttachmentBlock::Create(static_cast<int>(kind));
    if (attachment == nullptr) return nullptr;
    if (!attachment->SetData(data.data(), static_cast<int>(size))) {
        attachment->ReleaseAndDelete();
        return nullptr;
    }
    attachment->Release();
    return attachment;
} catch (const std::bad_alloc&) {
    return nullptr;
}

}  // namespace Tavora
