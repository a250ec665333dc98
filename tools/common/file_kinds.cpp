/*
 * Names a file's kind from its bytes and turns a reader's refusal into an error that names the
 * file. DetectKind tries the faces test first, then translates the answer of Authoring::KindOf
 * into the tool's own enum. The three checks share one path: each hands the bytes to its Authoring
 * counterpart, returns quietly when no error comes back, and otherwise lets ThrowRefused build the
 * message.
 */
#include "common/file_kinds.h"

#include "common/faces_file.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

FileKind DetectKind(const std::vector<unsigned char>& bytes) {
    // Faces has no case among the Authoring kinds below, so it needs this test of its own.
    if (IsFacesFile(bytes)) return FileKind::Faces;
    switch (Authoring::KindOf(bytes.data(), bytes.size())) {
        case Authoring::FileKind::PackedModel: return FileKind::PackedModel;
        case Authoring::FileKind::FixedModel: return FileKind::FixedModel;
        case Authoring::FileKind::Tree: return FileKind::Tree;
        case Authoring::FileKind::Sequence: return FileKind::Sequence;
        case Authoring::FileKind::Unknown: break;
    }
    return FileKind::Unknown;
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

// A refused tree file reads, for instance, "not a readable tree file: <reason> (byte offset 12)".
void ThrowRefused(const std::string& path, const char* kind, const Authoring::ReadError& error) {
    throw FileError(path, std::string("not a readable ") + kind + ": " + error.what + " (byte offset " +
                              std::to_string(error.offset) + ")");
}

void CheckModelImage(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (auto error = Authoring::CheckModelImage(bytes.data(), bytes.size())) ThrowRefused(path, "model image", *error);
}

void CheckTreeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (auto error = Authoring::CheckTreeFile(bytes.data(), bytes.size())) ThrowRefused(path, "tree file", *error);
}

void CheckSequenceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (auto error = Authoring::CheckSequenceFile(bytes.data(), bytes.size())) ThrowRefused(path, "sequence file", *error);
}

}  // namespace Tavora::Tool
