// Reading the tree file. The stream is outside data: every size, count and
// position is checked against the bytes that exist before it is used, a link
// may only point back at a record header this load has already met, nesting
// is capped and siblings are read in a loop, and a failed load takes out
// everything its top-level records added.
//
// The load is a few small steps over one LoadState: a record list reads
// each record's header, its item and its children; an item comes from the
// record's body, from the body a link points back at, or from an item the
// load or the tree already has.
#include <climits>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/attachment_block.h"
#include "core/boundary.h"
#include "io/byte_order.h"
#include "io/read_cursor.h"
#include "storage/disk_file_system.h"
#include "storage/mapped_file_system.h"
#include "tree/link_curves.h"
#include "tree/mm_tree.h"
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
constexpr uint32_t kMaxAttachment = 0x7FFFFFFFu;

// Paths from x downward, counted up to limit + 1.
int64_t PathsWithin(MMItem* x, int64_t limit) {
    if (x == nullptr) return 0;
    int64_t paths = 1;
    const int n = x->GetChildCount();
    for (int i = 0; i < n && paths <= limit; ++i) paths += PathsWithin(x->ChildAt(i), limit - paths);
    return paths;
}

bool ReadHeader(IDataStream* stream, int64_t position, RecordHeader& header) {
    ReadCursor in(stream, 0, ReadCursor::kUnknown);
    unsigned char bytes[kRecordHeaderSize];
    if (position < 0 || !in.SeekTo(static_cast<uint64_t>(position)) || !in.Bytes(bytes, sizeof bytes)) return false;
    uint32_t words[8];
    for (int i = 0; i < 8; ++i) words[i] = ByteOrder::LoadU32(bytes + 4 * i);
    header = {words[0], words[1], words[2], words[3], words[4], words[5], {words[6], words[7]}};
    return true;
}

// The sizes of a record at position nest inside each other and inside
// [position, end).
bool Consistent(const RecordHeader& header, int64_t position, int64_t end) {
    return header.kind >= SharedExpression && header.kind <= CustomItem && header.curveSize <= header.bodySize &&
           header.bodySize <= header.subtreeSize &&
           position + kRecordHeaderSize + static_cast<int64_t>(header.subtreeSize) <= end;
}

// A cursor over [from, end) of the stream, the stream moved to from.
bool Over(IDataStream* stream, int64_t from, int64_t end, ReadCursor& in) {
    if (from < 0 || end < from) return false;
    in = ReadCursor(stream, static_cast<uint64_t>(from), static_cast<uint64_t>(end));
    return in.SeekTo(static_cast<uint64_t>(from));
}

// A string field into a buffer of capacity bytes: the first capacity - 1
// bytes are kept and terminated, the rest is skipped.
bool ReadName(ReadCursor& in, char* buffer, std::size_t capacity) {
    uint32_t length = 0;
    if (!in.U32(length) || !in.Has(length)) return false;
    const std::size_t kept = length < capacity ? length : capacity - 1;
    if (!in.Bytes(buffer, kept)) return false;
    buffer[kept] = '\0';
    return in.Skip(length - kept);
}

// The curve block: 0..16 points, of which at most 11 are kept (the first
// ten and the last).
bool ReadCurve(ReadCursor& in, LinkCurve& curve) {
    uint32_t flags = 0, count = 0;
    if (!in.U32(flags) || !in.U32(count) || count > kMaxStoredPoints) return false;
    const int n = static_cast<int>(count);
    float xs[kMaxStoredPoints], ys[kMaxStoredPoints];
    for (int k = 0; k < n; ++k)
        if (!in.F32(xs[k])) return false;
    for (int k = 0; k < n; ++k)
        if (!in.F32(ys[k])) return false;
    curve = LinkCurve{};
    curve.flags = static_cast<int32_t>(flags);
    curve.count = n > kMaxCurvePoints ? kMaxCurvePoints : n;
    for (int k = 0; k < curve.count; ++k) {
        const int from = (n > kMaxCurvePoints && k == kMaxCurvePoints - 1) ? n - 1 : k;
        curve.x[k] = xs[from];
        curve.y[k] = ys[from];
    }
    return in.F32(curve.upper) && in.F32(curve.lower);
}

struct TopLevelItem {
    MMItem* parent;
    int index;
    MMItem* item;
    bool existed;
};
}  // namespace

// An item a record gave, and whether it was there before the record (an
// item the tree shares by name, or one this load already read).
struct MMTree::ItemRead {
    MMItem* item = nullptr;
    bool existed = false;
};

// What one load reads with and gathers. Ending it undoes the top-level
// records still listed: a load that succeeds empties the list first.
struct MMTree::LoadState {
    LoadState(MMTree& owner, IDataStream* from) : tree(owner), stream(from) { tree.load_ = this; }
    ~LoadState() {
        tree.UndoTopLevelSince(*this, 0);
        tree.load_ = nullptr;
    }
    LoadState(const LoadState&) = delete;
    LoadState& operator=(const LoadState&) = delete;

    MMTree& tree;
    IDataStream* stream;
    LoadProgressFn cb = nullptr;
    void* user = nullptr;
    uint32_t version = 0;
    int64_t streamEnd = 0;
    int32_t progressSize = 0;  // the stream's size as progress percentages count it
    int depth = 0;
    int64_t budget = 0;  // count-walk visits left
    std::unordered_map<int64_t, uint32_t> headers;  // full record headers met: position -> kind
    // Per record kind, the item each record position gave.
    std::map<int, std::map<uint32_t, MMItem*>> records;
    // Items this load made that their record pins: the pin is set only
    // once the load succeeded, so that undoing a failed load frees them.
    std::vector<MMItem*> pinned;
    std::vector<TopLevelItem> topLevel;
};

namespace {
// The progress callback a host names when it drives a step of the running
// load itself, for that step.
class ScopedProgress {
public:
    ScopedProgress(MMTree::LoadState& load, LoadProgressFn cb, void* user)
        : load_(load), cb_(load.cb), user_(load.user) {
        load.cb = cb;
        load.user = user;
    }
    ~ScopedProgress() {
        load_.cb = cb_;
        load_.user = user_;
    }
    ScopedProgress(const ScopedProgress&) = delete;
    ScopedProgress& operator=(const ScopedProgress&) = delete;

private:
    MMTree::LoadState& load_;
    LoadProgressFn cb_;
    void* user_;
};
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
    if (stream == nullptr) return LoadFailed("the memory block cannot be read", 0);
    IMMItem* result = LoadFromStream(parent, stream, cb, user, index);
    stream->Close();
    return result;
}

IMMItem* MMTree::LoadFromFile(IMMItem* parent, const char* path, LoadProgressFn cb, void* user, int index) {
    DiskFileSystem* fs = DiskFileSystem::Create(nullptr, false);
    if (fs == nullptr) return nullptr;
    IDataStream* stream = fs->OpenForRead(path, true);
    fs->Release();
    if (stream == nullptr) return LoadFailed("the file cannot be opened", 0);
    IMMItem* result = LoadFromStream(parent, stream, cb, user, index);
    stream->Close();
    return result;
}

IMMItem* MMTree::LoadFromStream(IMMItem* parent, IDataStream* stream, LoadProgressFn cb, void* user,
                                int index) try {
    if (load_ != nullptr) return nullptr;
    loadError_.Reset();
    return Load(parent, stream, cb, user, index);
} catch (const std::bad_alloc&) {
    return nullptr;
}

IMMItem* MMTree::Load(IMMItem* parentIn, IDataStream* stream, LoadProgressFn cb, void* user, int index) {
    if (stream == nullptr) return LoadError("no stream", 0);
    MMItem* parent = MMItem::From(parentIn);
    if (parentIn != nullptr && parent == nullptr) return LoadError("the parent is not an item of the library", 0);
    const int64_t start = stream->Tell();
    ReadCursor in(stream, start < 0 ? 0 : static_cast<uint64_t>(start), ReadCursor::kUnknown);
    uint32_t magic = 0, version = 0;
    unsigned char rest[kFileHeaderSize - 8];
    if (!in.U32(magic) || !in.U32(version) || !in.Bytes(rest, sizeof rest))
        return LoadError("the file header is cut short", start);
    if (magic != kMagic && magic != kAltMagic) return LoadError("not a tree file (unknown magic)", start);
    if (version < 3 || version > kVersion) return LoadError("a file version other than 3 and 4", start + 4);
    if (parent == nullptr) {
        if (root_ != nullptr) DestroyItem(root_);
        index = 0;
    } else if (index < 0) {
        index = parent->GetChildCount();
    }
    const int64_t size = stream->GetSize();
    const int64_t first = stream->Tell();
    if (size < 0 || first < 0 || first >= size) return LoadError("no record after the file header", first);

    LoadState load(*this, stream);
    load.cb = cb;
    load.user = user;
    load.version = version;
    load.streamEnd = size;
    load.progressSize = static_cast<int32_t>(static_cast<uint32_t>(size));
    load.budget = kWalkBudget + kWalkBudgetPerByte * size;
    IMMItem* result = ReadRecordList(load, parent, index, first, size, true);
    if (result == nullptr || !ShareTopLevel(load, parent, first)) return nullptr;
    if (root_ == nullptr) root_ = result;
    for (MMItem* item : load.pinned) item->SetFlags(item->GetFlags() | static_cast<int>(MMItem::kPinnedBit));
    load.topLevel.clear();
    return result;
}

// The top-level items were counted as if their parent had one reference;
// they get the rest of the parent's count, and the root pointer's
// reference when they become the root.
bool MMTree::ShareTopLevel(LoadState& load, MMItem* parent, int64_t position) {
    int extra = parent != nullptr && parent->GetRefCount() > 1 ? parent->GetRefCount() - 1 : 0;
    if (root_ == nullptr && parent != nullptr) ++extra;
    if (extra == 0) return true;
    for (const TopLevelItem& top : load.topLevel)
        if (PathsWithin(top.item, load.budget) > load.budget) {
            LoadError("items are shared along too many paths to count", position);
            return false;
        }
    for (const TopLevelItem& top : load.topLevel) AddOverSubtree(top.item, extra);
    return true;
}

IMMItem* MMTree::LoadError(const std::string& what, int64_t position) {
    loadError_.Fail(what, position < 0 ? 0 : static_cast<uint64_t>(position));
    return nullptr;
}

IMMItem* MMTree::LoadFailed(const char* what, int64_t position) {
    loadError_.Reset();
    return LoadError(what, position);
}

void MMTree::UndoTopLevel(MMItem* parent, int index, MMItem* item, bool existed) {
    if (parent != nullptr) parent->RemoveChildAt(index);
    if (existed) {
        AddOverSubtree(item, -1);
        return;
    }
    DestroyItem(item);
}

void MMTree::UndoTopLevelSince(LoadState& load, std::size_t first) {
    while (load.topLevel.size() > first) {
        const TopLevelItem top = load.topLevel.back();
        load.topLevel.pop_back();
        UndoTopLevel(top.parent, top.index, top.item, top.existed);
    }
}

IMMItem* MMTree::ReadRecord(IDataStream* stream, IMMItem* parentIn, int index, int64_t position, int topLevel,
                            LoadProgressFn cb, void* user) {
    if (stream == nullptr || load_ == nullptr || stream != load_->stream) return nullptr;
    MMItem* parent = MMItem::From(parentIn);
    if (parentIn != nullptr && parent == nullptr) return nullptr;
    const ScopedProgress progress(*load_, cb, user);
    return ReadRecordList(*load_, parent, index, position, load_->streamEnd, topLevel != 0);
}

// The records of one list in [position, end): each with its item and its
// children, then its next sibling while it says it has one. A list that
// fails takes out the top-level items it added.
IMMItem* MMTree::ReadRecordList(LoadState& load, MMItem* parent, int index, int64_t position, int64_t end,
                                bool topLevel) {
    const std::size_t firstTop = load.topLevel.size();
    IMMItem* first = nullptr;
    for (;;) {
        RecordHeader header{};
        if (!ReadRecordHeader(load, position, end, header)) break;
        const int64_t body = position + kRecordHeaderSize;
        if (header.linkTarget == 0) load.headers.emplace(position, header.kind);
        const ItemRead read = ReadItem(load, parent, index, header, body);
        if (read.item == nullptr) {
            LoadError("a record's body is cut short or malformed", position);
            break;
        }
        if (topLevel &&
            !Guard(false, [&] { return load.topLevel.push_back({parent, index, read.item, read.existed}), true; })) {
            UndoTopLevel(parent, index, read.item, read.existed);
            break;
        }
        if (first == nullptr) first = read.item;
        if (!ReadChildren(load, read, header, position)) break;
        // Without a parent there is nothing to hold a second top-level
        // item: only the first record of the list is the tree.
        if (!(header.flags & kHasSibling) || parent == nullptr) return first;
        position = body + header.subtreeSize;
        ++index;
    }
    if (topLevel) UndoTopLevelSince(load, firstTop);
    return nullptr;
}

bool MMTree::ReadRecordHeader(LoadState& load, int64_t position, int64_t end, RecordHeader& header) {
    if (position < kFileHeaderSize || !ReadHeader(load.stream, position, header)) {
        LoadError("a record header is cut short", position);
        return false;
    }
    if (!Consistent(header, position, end)) {
        LoadError("a record's kind or sizes do not fit where it stands", position);
        return false;
    }
    return true;
}

// An item read from its own record gets the stored children as its
// children. Those of an item that already existed, or of a link, stay
// unread; links elsewhere in the file may still point at their records.
bool MMTree::ReadChildren(LoadState& load, const ItemRead& read, const RecordHeader& header, int64_t position) {
    const int64_t body = position + kRecordHeaderSize;
    const int64_t children = body + header.bodySize;
    if ((header.flags & kLinkRecord) || header.linkTarget != 0 || read.existed) {
        if (header.linkTarget == 0 && !RegisterSkippedRecords(load, children, body + header.subtreeSize)) {
            LoadError("the stored children of a reused item do not nest", children);
            return false;
        }
        return true;
    }
    if (!(header.flags & kHasChildren)) return true;
    if (load.depth >= kMaxDepth) {
        LoadError("records nest deeper than 256 levels", position);
        return false;
    }
    ++load.depth;
    IMMItem* child = ReadRecordList(load, read.item, 0, children, body + header.subtreeSize, false);
    --load.depth;
    return child != nullptr;
}

bool MMTree::RegisterSkippedRecords(LoadState& load, int64_t from, int64_t end) {
    // Records lie in pre-order, each body followed by its first child or by
    // the next record; a walk by header and body size meets all of them.
    for (int64_t position = from; position + kRecordHeaderSize <= end;) {
        RecordHeader header{};
        if (!ReadHeader(load.stream, position, header) || !Consistent(header, position, end)) return false;
        if (header.linkTarget == 0) load.headers.emplace(position, header.kind);
        position += kRecordHeaderSize + header.bodySize;
    }
    return true;
}

IMMItem* MMTree::ReadRecordItem(IDataStream* stream, IMMItem* parentIn, int index, RecordHeader* header,
                                int64_t position, int topLevel, LoadProgressFn cb, void* user) {
    (void)topLevel;
    if (stream == nullptr || header == nullptr || load_ == nullptr || stream != load_->stream) return nullptr;
    MMItem* parent = MMItem::From(parentIn);
    if (parentIn != nullptr && parent == nullptr) return nullptr;
    const ScopedProgress progress(*load_, cb, user);
    const ItemRead read = ReadItem(*load_, parent, index, *header, position);
    // What the caller then reads below the record: nothing for a reused item.
    if (read.item != nullptr && (header->linkTarget != 0 || read.existed)) header->flags |= kLinkRecord;
    return read.item;
}

// The item of the record whose body starts at body, linked under parent at
// index with the record's curve.
MMTree::ItemRead MMTree::ReadItem(LoadState& load, MMItem* parent, int index, const RecordHeader& header,
                                  int64_t body) {
    const int kind = static_cast<int>(header.kind);
    const int64_t position = body - kRecordHeaderSize;
    if (kind < SharedExpression || kind > CustomItem || body + header.bodySize > load.streamEnd) return {};
    LinkCurve curve = FlatCurve();
    ReadCursor in(nullptr, 0);
    if (header.curveSize != 0 && (!Over(load.stream, body, body + header.curveSize, in) || !ReadCurve(in, curve))) {
        LoadError("a curve block is cut short or holds more than 16 points", body);
        return {};
    }
    auto& records = load.records[kind];
    ItemRead read;
    bool fromMap = false;
    if (header.linkTarget == 0) {
        read = ReadBody(load, kind, body + header.curveSize, body + header.bodySize, parent, header.flags);
    } else if (const auto known = records.find(header.linkTarget); known != records.end() && kind != PrivateExpression) {
        read = {known->second, true};
        read.item->AddRef();
        fromMap = true;
    } else {
        read = ReadLinkTarget(load, parent, header, position);
    }
    if (read.item == nullptr) return {};
    if (read.existed) {
        if (!ChargeWalk(load, read.item, position)) return {};
    } else if (load.cb != nullptr) {
        const int percent = load.progressSize != 0 ? static_cast<int>(body * 100 / load.progressSize) : 0;
        load.cb(this, read.item, parent, load.user, percent);
    }
    if (parent != nullptr && !PlaceUnder(parent, index, read, curve, position)) return {};
    if (read.existed) {
        AddOverSubtree(read.item, 1);
        read.item->DropRef();
    }
    // Out of memory here, the item goes again: nothing else knows it yet.
    const uint32_t key = header.linkTarget != 0 ? header.linkTarget : static_cast<uint32_t>(position);
    if (!fromMap && !Guard(false, [&] { return records.emplace(key, read.item), true; })) {
        UndoTopLevel(parent, index, read.item, read.existed);
        return {};
    }
    return read;
}

// A link to a record that has given no item yet: the item comes from that
// record, which must be a full record of the same kind met before.
MMTree::ItemRead MMTree::ReadLinkTarget(LoadState& load, MMItem* parent, const RecordHeader& header,
                                        int64_t position) {
    const int64_t target = header.linkTarget;
    const auto met = load.headers.find(target);
    RecordHeader data{};
    if (target >= position || met == load.headers.end() || met->second != header.kind ||
        !ReadHeader(load.stream, target, data) || data.kind != header.kind || data.linkTarget != 0 ||
        !Consistent(data, target, load.streamEnd)) {
        LoadError("a link does not point back at a record met before", position + 20);
        return {};
    }
    const int64_t body = target + kRecordHeaderSize;
    return ReadBody(load, static_cast<int>(header.kind), body + data.curveSize, body + data.bodySize, parent,
                    data.flags);
}

// Relinking walks every path below an item that existed; refuse what would
// blow the load's budget before anything is linked.
bool MMTree::ChargeWalk(LoadState& load, MMItem* item, int64_t position) {
    const int64_t paths = PathsWithin(item, load.budget);
    if (paths > load.budget) {
        item->DropRef();
        LoadError("items are shared along too many paths to count", position);
        return false;
    }
    load.budget -= 2 * paths;
    return true;
}

bool MMTree::PlaceUnder(MMItem* parent, int index, const ItemRead& read, const LinkCurve& curve,
                        int64_t position) {
    if (!parent->InsertChild(read.item, &curve, index)) {
        if (read.existed)
            read.item->DropRef();
        else
            DestroyItem(read.item);
        LoadError("the parent refuses the item (an index past its children, or a cycle)", position);
        return false;
    }
    // Both ways: a link stored disabled comes back disabled.
    read.item->SetEnabled((curve.flags & static_cast<int32_t>(kCurveDisabled)) == 0);
    return true;
}

// The payload in [from, end) and, for an item it makes, the attachment
// that follows it.
MMTree::ItemRead MMTree::ReadBody(LoadState& load, int kind, int64_t from, int64_t end, MMItem* parent,
                                  uint32_t flags) {
    ReadCursor in(nullptr, 0);
    if (!Over(load.stream, from, end, in)) return {};
    const ItemRead read = ReadPayload(load, in, kind, parent, flags);
    if (read.item == nullptr || read.existed || !(flags & kHasAttachment)) return read;
    // Out of memory, as for bytes the body lacks, the new item goes again.
    Attachment* attachment =
        Guard(static_cast<Attachment*>(nullptr), [&] { return ReadAttachmentAt(in, read.item); });
    if (attachment == nullptr) {
        DestroyItem(read.item);
        return {};
    }
    read.item->SetAttachment(attachment);
    return read;
}

MMTree::ItemRead MMTree::ReadPayload(LoadState& load, ReadCursor& in, int kind, MMItem* parent, uint32_t flags) {
    char name[kNameBuffer];
    unsigned char stamp[8];
    if (!ReadName(in, name, kNameBuffer) || !in.Bytes(stamp, 8)) return {};
    float value = 0.0f;
    bool hasValue = false;
    auto readValue = [&]() {
        if (load.version < 4) return true;
        uint32_t reserved = 0;
        hasValue = true;
        return in.F32(value) && in.U32(reserved);
    };
    MMItem* item = nullptr;
    if (kind == SharedExpression || kind == PrivateExpression) {
        if (MMItem* found = kind == SharedExpression ? FindFiled(SharedExpression, name) : nullptr) {
            found->AddRef();
            if (!IsLinked(parent, found)) return {found, true};
            // Already under this parent, or the parent lies below it: the
            // stored item comes in as a new one with a name of its own.
            found->DropRef();
            MakeUniqueName(name, SharedExpression);
        }
        if (!readValue()) return {};
        item = MakeItem(kind, name, 0, nullptr);
    } else {
        int axis = 0;
        if (kind == JointItem) {
            uint32_t stored = 0;
            if (!in.U32(stored)) return {};
            axis = ClampAxis(stored);
        }
        // A channel item of this name is shared; it gains a reference like a
        // shared expression does, so that the new link is counted.
        if (MMItem* found = FindFiled(ItemKey(kind, axis), name)) {
            found->AddRef();
            return {found, true};
        }
        item = MakeItem(kind, name, axis, nullptr);
    }
    if (item == nullptr) return {};
    char comment[kCommentBuffer];
    if (!ReadName(in, comment, kCommentBuffer)) {
        DestroyItem(item);
        return {};
    }
    item->SetFlags(static_cast<int>(flags & ~kRecordBits & ~MMItem::kPinnedBit));
    const bool kept = Guard(false, [&] {
        if (flags & MMItem::kPinnedBit) load.pinned.push_back(item);
        item->StoreComment(comment);
        return true;
    });
    if (!kept) {  // out of memory: the new item goes again
        DestroyItem(item);
        return {};
    }
    item->SetValue(hasValue ? value : 0.0f);
    return {item, false};
}

Attachment* MMTree::ReadAttachment(IDataStream* stream, IMMItem* item) try {
    if (stream == nullptr || item == nullptr) return nullptr;
    ReadCursor in(nullptr, 0);
    if (!Over(stream, stream->Tell(), stream->GetSize(), in)) return nullptr;
    return ReadAttachmentAt(in, item);
} catch (const std::bad_alloc&) {
    return nullptr;
}

// The bytes grow as they are read, so a size the stream cannot back costs
// no more memory than the stream delivered.
Attachment* MMTree::ReadAttachmentAt(ReadCursor& in, IMMItem* item) {
    uint32_t kind = 0, size = 0;
    if (!in.U32(kind) || !in.U32(size) || !in.Has(size) || size > kMaxAttachment) return nullptr;
    if (Attachment* existing = item->GetAttachment()) return in.Skip(size) ? existing : nullptr;
    std::vector<unsigned char> data;
    if (!in.Block(data, size)) return nullptr;
    AttachmentBlock* attachment = AttachmentBlock::Create(static_cast<int>(kind));
    if (attachment == nullptr) return nullptr;
    if (!attachment->SetData(data.data(), static_cast<int>(size))) {
        attachment->ReleaseAndDelete();
        return nullptr;
    }
    attachment->Release();
    return attachment;
}

std::optional<ReadError> ValidateTreeFile(const void* data, std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX)) return ReadError{"the file passes 2 GiB", 0};
    if (size == 0) return ReadError{"the file is empty", 0};
    MMTree* tree = MMTree::Make();
    if (tree == nullptr) return ReadError{"memory exhausted while reading the file", 0};
    std::optional<ReadError> error;
    if (tree->LoadFromMemory(nullptr, data, static_cast<int>(size), nullptr, nullptr, 0) == nullptr)
        error = tree->LastLoadError() ? *tree->LastLoadError() : ReadError{"memory exhausted while reading the file", 0};
    tree->Release();
    return error;
}

}  // namespace Tavora
