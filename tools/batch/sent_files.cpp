/*
 * Turns the cluster's JSON answer into files in two passes. DecodeSentFiles checks and decodes
 * every entry before it returns, so one bad name or text throws while nothing has been written.
 * WriteSentFiles then resolves each target folder and writes the bytes. It does not check the
 * names again, so its list should come from DecodeSentFiles.
 */
#include "batch/sent_files.h"

#include <openssl/evp.h>

#include <cctype>
#include <filesystem>

#include "batch/job_stamp.h"
#include "common/atomic_file.h"
#include "common/text_check.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

namespace fs = std::filesystem;

void CheckName(const std::string& name) {
    if (!OutputFileName(name)) throw ToolError("the cluster sent back a file named \"" + Printable(name) + "\"");
}

// Standard base64: groups of four of A-Z a-z 0-9 + /, the last padded
// with at most two '='.
bool WellFormedBase64(const std::string& text) {
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // A third '=' or one in the middle is not counted as padding and fails here. Empty text passes
    // and gives an empty file.
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') return false;
    }
    return true;
}

std::vector<unsigned char> Base64(const std::string& text, const std::string& name) {
    if (!WellFormedBase64(text)) throw ToolError("the cluster sent back " + Printable(name) + " in bad base64");
    // The extra byte keeps the buffer from being empty when the text is.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 1);
    const int size = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    if (size < 0) throw ToolError("the cluster sent back " + Printable(name) + " in bad base64");
    std::size_t padding = 0;
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) ++padding;
    // EVP_DecodeBlock counts padding as decoded zero bytes. "TQ==" decodes to 3 bytes, and taking
    // off its 2 padding characters leaves the single byte "M".
    bytes.resize(static_cast<std::size_t>(size) - padding);
    return bytes;
}

}  // namespace

std::vector<SentFile> DecodeSentFiles(const nlohmann::json& files) {
    if (!files.is_object()) throw ToolError("the cluster sent back no files object");
    std::vector<SentFile> decoded;
    for (const auto& [name, text] : files.items()) {
        CheckName(name);
        if (!text.is_string()) throw ToolError("the cluster sent back " + Printable(name) + " not as base64 text");
        decoded.push_back({name, Base64(text.get<std::string>(), name)});
    }
    return decoded;
}

void WriteSentFiles(const std::string& out, const std::vector<SentFile>& files) {
    for (const SentFile& f : files) {
        const fs::path path = fs::path(out) / f.name;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        const fs::path real = fs::weakly_canonical(path.parent_path(), error);
        // This compares path text alone, so out must already be absolute with its links resolved.
        // For out /a/job, the folder /a/job/x gives "x" and passes, while /a/other gives
        // "../other" and is refused.
        const fs::path relative = real.lexically_relative(out);
        if (error || relative.empty() || *relative.begin() == "..")
            throw FileError(path.parent_path().string(), "leads outside the job's output folder");
        WriteFileBytes(path.string(), f.bytes);
    }
}

}  // namespace Tavora::Tool
