/*
 * Classifies a file by its first four bytes and checks the headers of tree and sequence files.
 * Both checks follow the same order: length first, then the magic through DetectKind, then the
 * version word at offset 4. Nothing past the second word is examined, so passing a check says
 * nothing about the contents behind it.
 */
#include "file_kinds.h"

#include <cstdint>
#include <cstdio>

#include "tool_error.h"

namespace Tavora::Tool {

namespace {

std::uint32_t Word(const std::vector<unsigned char>& b, std::size_t at) {
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by
    // 24 would overflow int. The caller must make sure that at + 3 is inside b. Bytes 54 56 46 43
    // give 0x43465654 on a host of either byte order.
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

}  // namespace

FileKind DetectKind(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 4) return FileKind::Unknown;
    switch (Word(bytes, 0)) {
        case 0x37D30DC0u: return FileKind::PackedModel;
        case 0xAD5A018Du: return FileKind::FixedModel;
        case 0x464C4D4Du:
        // Two magics count as a tree, so CheckTreeFile accepts both.
        case 0x46504D4Du: return FileKind::Tree;
        case 0x46534D4Du: return FileKind::Sequence;
        // The same value as kFacesMagic in faces_file.h; the two must change together.
        case 0x43465654u: return FileKind::Faces;
        default: return FileKind::Unknown;
    }
}

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::PackedModel: return "model image (packed)";
        case FileKind::FixedModel: return "model image (fixed-record)";
        case FileKind::Tree: return "tree file";
        case FileKind::Sequence: return "sequence file";
        case FileKind::Faces: return "faces file";
        case FileKind::Unknown: break;
    }
    return "unknown";
}

void CheckTreeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    // Must come first: the reads at offsets 0 and 4 below have no bounds check of their own.
    if (bytes.size() < 32) throw FileError(path, "not a tree file: " + std::to_string(bytes.size()) + " bytes, the header alone has 32");
    if (DetectKind(bytes) != FileKind::Tree)
        throw FileError(path, "not a tree file: wrong magic " + Hex(Word(bytes, 0)) + " at byte offset 0");
    const std::uint32_t version = Word(bytes, 4);
    if (version != 3 && version != 4)
        throw FileError(path, "tree file version " + std::to_string(version) + " cannot be read (byte offset 4)");
    // A bare header is refused here, whereas CheckSequenceFile lets one through.
    if (bytes.size() == 32) throw FileError(path, "tree file holds no items");
}

void CheckSequenceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 32)
        throw FileError(path, "not a sequence file: " + std::to_string(bytes.size()) + " bytes, the header alone has 32");
    if (DetectKind(bytes) != FileKind::Sequence)
        throw FileError(path, "not a sequence file: wrong magic " + Hex(Word(bytes, 0)) + " at byte offset 0");
    const std::uint32_t version = Word(bytes, 4);
    if (version < 1 || version > 3)
        throw FileError(path, "sequence file version " + std::to_string(version) + " cannot be read (byte offset 4)");
}

}  // namespace Tavora::Tool
