#include "common/file_kinds.h"

#include "common/faces_file.h"
#include "common/tool_error.h"
#include "io/byte_order.h"
#include "model/model_image.h"
#include "sequencer/sequence_format.h"
#include "tree/tree_format.h"

namespace Tavora::Tool {

FileKind DetectKind(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 4) return FileKind::Unknown;
    const std::uint32_t magic = ByteOrder::LoadU32(bytes.data());
    if (magic == kPackedMagic) return FileKind::PackedModel;
    if (magic == kFixedMagic) return FileKind::FixedModel;
    if (magic == TreeFormat::kMagic || magic == TreeFormat::kAltMagic) return FileKind::Tree;
    if (magic == kSequenceMagic) return FileKind::Sequence;
    if (magic == kFacesMagic) return FileKind::Faces;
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

void ThrowRefused(const std::string& path, const char* kind, const ReadError& error) {
    throw FileError(path, std::string("not a readable ") + kind + ": " + error.what + " (byte offset " +
                              std::to_string(error.offset) + ")");
}

void CheckModelImage(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (auto error = ValidateModelImage(bytes.data(), bytes.size())) ThrowRefused(path, "model image", *error);
}

void CheckTreeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (auto error = ValidateTreeFile(bytes.data(), bytes.size())) ThrowRefused(path, "tree file", *error);
}

void CheckSequenceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (auto error = ValidateSequenceFile(bytes.data(), bytes.size())) ThrowRefused(path, "sequence file", *error);
}

}  // namespace Tavora::Tool
