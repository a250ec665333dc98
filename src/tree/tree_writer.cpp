// Writing the tree file: a file header, then one record per item in
// pre-order; an item met a second time becomes a link record that points
// back at its first record. Any failed write or seek fails the save.
#include <climits>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "storage/file_replacement.h"
#include "tree/mm_tree.h"
#include "tree/stream_io.h"
#include "tree/tree_format.h"

namespace Tavora {

namespace {
using namespace TreeFormat;

// Bytes to be written in one go.
class Buffer {
public:
    // Goes through the encoder the headers also use, so numbers in a record's body and in its
    // header have the same byte order.
    void U32(uint32_t v) {
        unsigned char bytes[4];
        TreeIo::EncodeU32(bytes, v);
        bytes_.insert(bytes_.end(), bytes, bytes + 4);
    }
    void Float(float f) { U32(TreeIo::BitsFromFloat(f)); }
    // A length comes first and no terminator follows, so "jaw" takes 4 + 3 = 7 bytes. A null text
    // is stored like an empty one: a zero length and nothing after it.
    void String(const char* text) {
        const std::size_t length = text != nullptr ? std::strlen(text) : 0;
        U32(static_cast<uint32_t>(length));
        bytes_.insert(bytes_.end(), text, text + length);
    }
    int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
    // An empty buffer succeeds without touching the stream. That happens for a link record whose
    // parent has no curve for it, which has no body at all.
    bool WriteTo(IDataStream* stream) const {
        if (bytes_.empty()) return true;
        return stream->Write(bytes_.data(), 1, static_cast<int>(bytes_.size())) == static_cast<int>(bytes_.size());
    }

private:
    std::vector<unsigned char> bytes_;
};

// Sizes are worked out in 64 bits but stored in 32-bit fields; this is the check before each
// narrowing, and it refuses negative differences too.
bool FitsU32(int64_t v) { return v >= 0 && v <= static_cast<int64_t>(UINT32_MAX); }

// Every item below start loses its save position, each item once however
// many paths reach it.
void ClearSavePositions(MMItem* start) {
    std::unordered_set<MMItem*> seen;
    std::vector<MMItem*> pending{start};
    while (!pending.empty()) {
        MMItem* item = pending.back();
        pending.pop_back();
        // Children may be null. Skipping an item already seen also ends the walk when items lead
        // back to each other.
        if (item == nullptr || !seen.insert(item).second) continue;
        // Zero means "no record yet in this save", which is what WriteRecordBody tests to choose
        // between a full record and a link.
        item->SetSavePosition(0);
        const int n = item->GetChildCount();
        for (int i = 0; i < n; ++i) pending.push_back(item->ChildAt(i));
    }
}
}  // namespace

// Writes from the stream's current position and returns the total byte count, file header
// included, or 0 on failure. On success the stream is left just past the last record.
int MMTree::SaveToStream(IDataStream* stream, IMMItem* itemIn, IMMItem* parent, SaveProgressFn cb, void* user) {
    if (stream == nullptr) return 0;
    // An index left behind by an earlier save that failed must not be taken for the slot of this
    // save's first item.
    writeIndex_ = -1;
    MMItem* item = MMItem::From(itemIn != nullptr ? itemIn : root_);
    try {
        // Must come before any record is written: a position kept from the previous save would
        // turn its item into a link to a place in that other output.
        ClearSavePositions(item);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int64_t start = stream->Tell();
    // Leaves a gap for the file header, which is filled in last because it holds the size of
    // everything after it.
    if (start < 0 || !stream->Seek(kFileHeaderSize, 1)) return 0;
    const int64_t first = stream->Tell();
    const int64_t end = WriteRecord(stream, item, parent, first, 0, cb, user);
    // The total is returned as an int, hence the INT_MAX limit. A null item gives an end right
    // after the gap, so the stored size is 0 and the save still succeeds.
    if (end == 0 || end - start > INT_MAX || !FitsU32(end - start - kFileHeaderSize)) return 0;
    unsigned char header[kFileHeaderSize] = {};
    TreeIo::EncodeU32(header, kMagic);
    TreeIo::EncodeU32(header + 4, kVersion);
    TreeIo::EncodeU32(header + 28, static_cast<uint32_t>(end - start - kFileHeaderSize));
    if (!stream->Seek(start, 0) || stream->Write(header, 1, kFileHeaderSize) != kFileHeaderSize ||
        !stream->Seek(end, 0))
        return 0;
    return static_cast<int>(end - start);
}

int MMTree::SaveToFile(const char* path, IMMItem* item, IMMItem* parent, SaveProgressFn cb, void* user) try {
    // Written to a file of its own beside the target, which replaces the
    // target only when complete: a save that fails part-way, or a target the
    // caller may not write, leaves the previous file as it was.
    FileReplacement file(path);
    if (file.Stream() == nullptr) return 0;
    const int written = SaveToStream(file.Stream(), item, parent, cb, user);
    // Commit is reached only after a complete save; if it fails, the result is 0 as for a failed
    // write.
    return written != 0 && file.Commit() ? written : 0;
} catch (const std::bad_alloc&) {
    return 0;
}

// Writes the body first, then the children, and goes back for the header once both sizes are
// known. Returns the position after the whole subtree; 0 can mean failure because the file header
// keeps every record above position 0.
int64_t MMTree::WriteRecord(IDataStream* stream, IMMItem* itemIn, IMMItem* parent, int64_t position,
                            int siblingFlag, SaveProgressFn cb, void* user) try {
    if (stream == nullptr) return 0;
    MMItem* item = MMItem::From(itemIn);
    if (item == nullptr) {
        const int64_t here = stream->Tell();
        return here > 0 ? here : 0;
    }
    const int64_t bodyStart = position + kRecordHeaderSize;
    if (position <= 0 || !stream->Seek(bodyStart, 0)) return 0;
    RecordHeader header{};
    header.flags = static_cast<uint32_t>(siblingFlag) & kRecordBits;
    const int64_t bodySize = WriteRecordBody(stream, item, parent, &header, bodyStart, cb, user);
    // The body may return without having used the index, for instance when there is no parent.
    writeIndex_ = -1;
    if (bodySize < 0) return 0;
    int64_t cur = bodyStart + bodySize;
    // A link record has no children of its own, since they follow the item's first record. This is
    // also what stops the recursion when an item is reached from below itself.
    if (header.linkTarget == 0 && item->IsExpressionItem()) {
        // Links to objects that are not items of the library cannot be
        // stored; the sibling flags follow the children actually written.
        std::vector<int> children;
        const int n = item->GetChildCount();
        for (int i = 0; i < n; ++i)
            if (item->ChildAt(i) != nullptr) children.push_back(i);
        if (!children.empty()) header.flags |= kHasChildren;
        for (std::size_t k = 0; k < children.size(); ++k) {
            // With children at 0 and 2 and a null at 1, the record for 0 gets the sibling flag and
            // the one for 2 does not.
            const int flag = k + 1 < children.size() ? static_cast<int>(kHasSibling) : 0;
            // The same item may sit twice under one parent with a different curve in each slot, so
            // the body is told which slot is being written.
            writeIndex_ = children[k];
            cur = WriteRecord(stream, item->ChildAt(children[k]), item, cur, flag, cb, user);
            if (cur == 0) return 0;
        }
    }
    if (!FitsU32(cur - bodyStart) || !FitsU32(bodySize)) return 0;
    header.bodySize = static_cast<uint32_t>(bodySize);
    // Counts the body and all records below it but not this header: a body of 40 bytes with 100
    // bytes of child records gives 140.
    header.subtreeSize = static_cast<uint32_t>(cur - bodyStart);
    unsigned char bytes[kRecordHeaderSize] = {};
    TreeIo::EncodeU32(bytes, header.kind);
    TreeIo::EncodeU32(bytes + 4, header.flags);
    TreeIo::EncodeU32(bytes + 8, header.curveSize);
    TreeIo::EncodeU32(bytes + 12, header.bodySize);
    TreeIo::EncodeU32(bytes + 16, header.subtreeSize);
    TreeIo::EncodeU32(bytes + 20, header.linkTarget);
    const int64_t back = stream->Tell();
    if (back < 0 || !stream->Seek(position, 0) || stream->Write(bytes, 1, kRecordHeaderSize) != kRecordHeaderSize ||
        !stream->Seek(back, 0))
        return 0;
    return cur;
} catch (const std::bad_alloc&) {
    return 0;
}

// Writes the body and fills in the header fields, leaving the header itself to WriteRecord.
// Failure is -1 because 0 is a valid body size.
int64_t MMTree::WriteRecordBody(IDataStream* stream, IMMItem* itemIn, IMMItem* parentIn, RecordHeader* header,
                                int64_t bodyPosition, SaveProgressFn cb, void* user) try {
    MMItem* item = MMItem::From(itemIn);
    if (stream == nullptr || item == nullptr || header == nullptr) return -1;
    // Bits describing the record come from the caller, the rest from the item, so an item's own
    // flags cannot pass for a sibling or child mark.
    header->flags = (static_cast<uint32_t>(item->GetFlags()) & ~kRecordBits) | (header->flags & kRecordBits);
    header->kind = static_cast<uint32_t>(item->GetItemKind());
    header->curveSize = 0;
    header->linkTarget = 0;
    Buffer body;
    if (parentIn != nullptr) {
        // The index is used only if that slot really holds this item; otherwise the parent is
        // searched.
        const int i = writeIndex_ >= 0 && parentIn->GetChild(writeIndex_) == item ? writeIndex_
                                                                                 : parentIn->IndexOfChild(item);
        writeIndex_ = -1;
        // The curve belongs to the link from the parent, so it is written before the link check
        // below, even for an item met again.
        if (LinkCurve* curve = parentIn->GetLinkCurve(i)) {
            // Changes the curve in memory as well as the stored flags.
            if (item->IsEnabled()) {
                curve->flags &= ~static_cast<int32_t>(kCurveDisabled);
            } else {
                curve->flags |= static_cast<int32_t>(kCurveDisabled);
            }
            // Limits the count to 0 to 11 points. The curve part takes 16 + 8n bytes, so 3 points
            // give 40 and a count of 15 is written as 11, giving 104.
            const int n = curve->count < 0 ? 0 : (curve->count > 11 ? 11 : curve->count);
            body.U32(static_cast<uint32_t>(curve->flags));
            body.U32(static_cast<uint32_t>(n));
            for (int k = 0; k < n; ++k) body.Float(curve->x[k]);
            for (int k = 0; k < n; ++k) body.Float(curve->y[k]);
            body.Float(curve->upper);
            body.Float(curve->lower);
            header->curveSize = static_cast<uint32_t>(body.Size());
            header->flags |= kHasCurve;
        }
    }
    const int savedAt = item->GetSavePosition();
    if (savedAt != 0) {
        header->linkTarget = static_cast<uint32_t>(savedAt);
        header->flags |= kLinkRecord;
        return body.WriteTo(stream) ? body.Size() : -1;
    }
    const int64_t recordPosition = bodyPosition - kRecordHeaderSize;
    if (recordPosition <= 0 || recordPosition > INT_MAX) return -1;
    // Set before the children are written, so a descendant that leads back here finds it and
    // becomes a link.
    item->SetSavePosition(static_cast<int>(recordPosition));
    // The callback gets 1 before the item's own data and 0 after it, ahead of its children. Link
    // records do not trigger it.
    if (cb != nullptr) cb(this, item, parentIn, user, 1);
    body.String(item->GetName());
    int stamp[2] = {0, 0};
    item->GetStamp(stamp);
    body.U32(static_cast<uint32_t>(stamp[0]));
    body.U32(static_cast<uint32_t>(stamp[1]));
    if (item->GetItemKind() == JointItem) body.U32(static_cast<uint32_t>(item->GetKind()));
    if (item->IsExpressionItem()) {
        body.Float(item->GetValue());
        body.U32(0);
    }
    body.String(item->GetComment());
    if (!body.WriteTo(stream)) return -1;
    int64_t size = body.Size();
    if (Attachment* attachment = item->GetAttachment()) {
        header->flags |= kHasAttachment;
        const int written = WriteAttachment(stream, attachment);
        if (written < 0) return -1;
        size += written;
    }
    if (cb != nullptr) cb(this, item, parentIn, user, 0);
    return size;
} catch (const std::bad_alloc&) {
    return -1;
}

// Writes kind, size and data as one block and returns 8 plus the data size, so 10 bytes of data
// give 18. A negative size counts as zero.
int MMTree::WriteAttachment(IDataStream* stream, Attachment* attachment) {
    if (stream == nullptr || attachment == nullptr) return -1;
    const int size = attachment->GetSize() > 0 ? attachment->GetSize() : 0;
    if (size > INT_MAX - 8) return -1;
    std::vector<unsigned char> block;
    try {
        block.resize(8 + static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    TreeIo::EncodeU32(block.data(), static_cast<uint32_t>(attachment->GetKind()));
    TreeIo::EncodeU32(block.data() + 4, static_cast<uint32_t>(size));
    if (size > 0) attachment->CopyData(block.data() + 8);
    const int total = 8 + size;
    return stream->Write(block.data(), 1, total) == total ? total : -1;
}

}  // namespace Tavora
