// Builds tree files byte by byte, for fixtures the writer cannot make
// (long names, many curve points, old versions, broken links).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Tavora::Testing {

using Bytes = std::vector<unsigned char>;

// Appends fields to a byte vector; each call returns the writer, so a record can be written as one
// chain in file order.
class ByteWriter {
public:
    ByteWriter& U32(uint32_t v) {
        // Low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    ByteWriter& F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    // A length of four bytes, then the characters without a terminator, so "R" takes 5 bytes.
    ByteWriter& Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Bytes bytes;
};

// The part of a record that describes the item. kind must match the kind of the record that
// carries it, because it decides which fields exist. An expression "R" takes 5 + 8 + 8 + 4 = 25
// bytes, a muscle "M" 5 + 8 + 4 = 17.
struct Payload {
    std::string name;
    int kind = 3;
    // Below 4 an expression is written without its value and the word after it.
    int version = 4;
    uint32_t axis = 1;
    float value = 0.0f;
    std::string comment;

    Bytes Encode() const {
        ByteWriter w;
        w.Str(name).U32(0).U32(0);
        if (kind == 4) w.U32(axis);
        if ((kind == 1 || kind == 2) && version >= 4) w.F32(value).U32(0);
        w.Str(comment);
        return w.bytes;
    }
};

// Stores all x values, then all y values; xs and ys must have equal length, since only the size of
// xs is written. Three points take 8 + 12 + 12 + 8 = 40 bytes.
inline Bytes Curve(const std::vector<float>& xs, const std::vector<float>& ys, uint32_t flags = 0) {
    ByteWriter w;
    w.U32(flags).U32(static_cast<uint32_t>(xs.size()));
    for (float x : xs) w.F32(x);
    for (float y : ys) w.F32(y);
    w.F32(1.0f).F32(-1.0f);
    return w.bytes;
}

struct Record {
    // Tests fill Record by position, so the order of the members matters.
    uint32_t kind = 3;
    uint32_t flags = 0;  // extra flag bits (the item's own, or forced ones)
    Bytes curve;
    Bytes payload;  // empty for a link record
    // File position of the record that holds the item; anything but 0 makes Emit set the link bit.
    uint32_t link = 0;
    std::vector<Record> children;
};

// Appends rec (and its subtree) at the end of out; returns its position.
inline std::size_t Emit(Bytes& out, const Record& rec, bool sibling) {
    const std::size_t at = out.size();
    // The 32 header bytes are reserved now and filled last, because the size of the subtree is
    // known only after the children are written.
    out.resize(at + 32);
    out.insert(out.end(), rec.curve.begin(), rec.curve.end());
    out.insert(out.end(), rec.payload.begin(), rec.payload.end());
    const std::size_t body = out.size() - at - 32;
    // Each child except the last is told that a sibling follows.
    for (std::size_t i = 0; i < rec.children.size(); ++i) Emit(out, rec.children[i], i + 1 < rec.children.size());
    const std::size_t subtree = out.size() - at - 32;
    uint32_t flags = rec.flags;
    if (!rec.children.empty()) flags |= 2;
    if (sibling) flags |= 4;
    if (!rec.curve.empty()) flags |= 16;
    if (rec.link != 0) flags |= 1;
    ByteWriter h;
    h.U32(rec.kind).U32(flags).U32(static_cast<uint32_t>(rec.curve.size())).U32(static_cast<uint32_t>(body));
    h.U32(static_cast<uint32_t>(subtree)).U32(rec.link).U32(0).U32(0);
    // Takes out.data() afresh, as the children's bytes may have moved the vector's storage.
    std::memcpy(out.data() + at, h.bytes.data(), 32);
    return at;
}

// A whole file: header, then the records (siblings when more than one).
inline Bytes File(const std::vector<Record>& top, uint32_t version = 4, uint32_t magic = 0x464C4D4D) {
    Bytes out(32, 0);
    for (std::size_t i = 0; i < top.size(); ++i) Emit(out, top[i], i + 1 < top.size());
    ByteWriter h;
    h.U32(magic).U32(version);
    std::memcpy(out.data(), h.bytes.data(), 8);
    ByteWriter size;
    // The size at offset 28 leaves out the 32 bytes of the header itself.
    size.U32(static_cast<uint32_t>(out.size() - 32));
    std::memcpy(out.data() + 28, size.bytes.data(), 4);
    return out;
}

inline Record Leaf(int kind, const std::string& name, Bytes curve = {}) {
    Record r;
    r.kind = static_cast<uint32_t>(kind);
    r.curve = std::move(curve);
    Payload p;
    p.name = name;
    p.kind = kind;
    r.payload = p.Encode();
    return r;
}

}  // namespace Tavora::Testing
