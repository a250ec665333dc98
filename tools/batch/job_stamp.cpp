/*
 * Decides whether a job's earlier result still stands. JobHash condenses the program's identity,
 * the arguments and the input contents into one SHA-256. WriteStamp stores that hash in the output
 * folder with the sizes of the files found there, and UpToDate later reads it back through
 * ParseJobStamp and compares both. For a run the order is RemoveStamp, the job, then WriteStamp,
 * so a stamp on disk speaks for a finished run.
 */
#include "batch/job_stamp.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/atomic_file.h"
#include "common/file_bytes.h"
#include "common/json_document.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

namespace fs = std::filesystem;

// SHA-256 through OpenSSL's digest interface.
class Sha256 {
public:
    // When this throws, context_ is already built, so its deleter still frees the context.
    Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw ToolError("cannot start a SHA-256 digest");
    }
    void Add(const void* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    // Length first, so that no two lists of strings hash alike.
    void AddString(const std::string& s) {
        // The length goes in as eight raw bytes before the text: "ab", "c" feeds 2, ab, 1, c,
        // while "a", "bc" feeds 1, a, 2, bc.
        const std::uint64_t size = s.size();
        Add(&size, sizeof size);
        Add(s.data(), s.size());
    }
    // Finishes the digest, so it is called once and nothing may be added afterwards.
    std::string Hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_.get(), digest.data(), &size);
        static const char* kDigits = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < size; ++i) {
            // High half first: byte 0xAF gives 10 and 15, written "af".
            hex += kDigits[digest[i] >> 4];
            hex += kDigits[digest[i] & 15];
        }
        return hex;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

std::string StampPath(const BatchJob& job) { return (fs::path(job.out) / kStampName).string(); }

// Looks at every part, so a file inside a ".partial" folder counts as temporary too.
bool Temporary(const fs::path& relative) {
    for (const fs::path& part : relative)
        if (part.string().find(".partial") != std::string::npos) return true;
    return false;
}

}  // namespace

std::string HashFile(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) throw FileError(path, fs::exists(path, error) ? "not a file" : "no such file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "cannot open");
    Sha256 sha;
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually fills only part of the buffer and ends the stream; gcount still
        // holds its bytes, so they are added before the loop tests the stream. An empty file adds
        // nothing and gets the hash of no bytes.
        sha.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw FileError(path, "read failed");
    return sha.Hex();
}

// The arguments hold absolute paths, so moving the manifest's folder changes the hash and reruns
// its jobs.
std::string JobHash(const BatchJob& job, const std::string& programHash) {
    Sha256 sha;
    sha.AddString(programHash);
    for (const std::string& arg : job.args) sha.AddString(arg);
    for (const std::string& input : job.inputs) sha.AddString(HashFile(input));
    return sha.Hex();
}

bool OutputFileName(const std::string& name) {
    const fs::path path(name);
    // The "//" is sought in the text because walking a path's parts hides doubled separators.
    if (name.empty() || name.find('\0') != std::string::npos || name.find("//") != std::string::npos ||
        path.is_absolute() || name == kStampName || Temporary(path))
        return false;
    for (const fs::path& part : path)
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

std::optional<JobStamp> ParseJobStamp(const std::string& text) {
    nlohmann::json stamp;
    try {
        stamp = ParseJsonDocument(text, kStampName);
    } catch (const ToolError&) {
        return std::nullopt;
    }
    // value() needs an object, hence the order; a missing hash becomes null, which is no string.
    if (!stamp.is_object() || !stamp.value("hash", nlohmann::json()).is_string()) return std::nullopt;
    JobStamp read;
    read.hash = stamp["hash"].get<std::string>();
    const nlohmann::json files = stamp.value("files", nlohmann::json());
    if (!files.is_object() || files.empty()) return std::nullopt;
    for (const auto& [name, size] : files.items()) {
        if (!OutputFileName(name) || !size.is_number_unsigned()) return std::nullopt;
        read.files.emplace_back(name, size.get<std::uint64_t>());
    }
    // Figures are optional: one that is missing or of the wrong type stays at -1 and the stamp
    // still counts.
    const nlohmann::json f = stamp.value("figures", nlohmann::json::object());
    if (f.is_object() && f.value("audio_seconds", nlohmann::json()).is_number())
        read.figures.audioSeconds = f["audio_seconds"].get<double>();
    if (f.is_object() && f.value("frames", nlohmann::json()).is_number_integer())
        read.figures.frames = f["frames"].get<long long>();
    return read;
}

bool UpToDate(const BatchJob& job, const std::string& hash, JobFigures& figures) {
    std::vector<unsigned char> bytes;
    try {
        bytes = ReadFileBytes(StampPath(job));
    } catch (const ToolError&) {
        return false;
    }
    const std::optional<JobStamp> stamp = ParseJobStamp(std::string(bytes.begin(), bytes.end()));
    if (!stamp || stamp->hash != hash) return false;
    // Only sizes are compared, so no output has to be read again.
    for (const auto& [name, size] : stamp->files) {
        std::error_code error;
        const fs::path file = fs::path(job.out) / name;
        if (!fs::is_regular_file(file, error) || fs::file_size(file, error) != size) return false;
    }
    // Set only on success; a caller told false finds figures untouched.
    figures = stamp->figures;
    return true;
}

void RemoveStamp(const BatchJob& job) {
    std::error_code error;
    fs::remove(StampPath(job), error);
}

void WriteStamp(const BatchJob& job, const std::string& hash, const JobFigures& figures) {
    nlohmann::json files = nlohmann::json::object();
    std::error_code error;
    for (fs::recursive_directory_iterator it(job.out, error), end; !error && it != end; it.increment(error)) {
        // Names are stored relative to the output folder, the form OutputFileName accepts. A run
        // that left no files gets an empty list, which ParseJobStamp refuses, so that job runs
        // again.
        const fs::path relative = it->path().lexically_relative(job.out);
        if (!it->is_regular_file(error) || relative == kStampName || Temporary(relative)) continue;
        files[relative.string()] = it->file_size(error);
    }
    nlohmann::json stamp{{"hash", hash}, {"files", files}, {"figures", nlohmann::json::object()}};
    // A negative figure is left out and therefore reads back as -1.
    if (figures.audioSeconds >= 0) stamp["figures"]["audio_seconds"] = figures.audioSeconds;
    if (figures.frames >= 0) stamp["figures"]["frames"] = figures.frames;
    const std::string text = stamp.dump(1) + "\n";
    WriteFileBytes(StampPath(job), text.data(), text.size());
}

}  // namespace Tavora::Tool
