/*
 * Limits a mesh read to the mesh itself and regular files under its folder. MeshFolder turns a
 * path into its real path and checks that against the folder; its Open and Read both go through
 * Resolve. ConfinedSystem puts this behind Assimp's file interface: Exists and Open ask the
 * MeshFolder, Open hands back an FdStream over the descriptor, and Close deletes that stream.
 * Along the way the shared FileLog gathers the names opened besides the mesh and those refused for
 * lying outside.
 */
#include "import/confined_io.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace Tavora::Tool::Import {

namespace {

namespace fs = std::filesystem;

// The real path (every link and ".." resolved); empty when it does not exist.
fs::path RealPath(const fs::path& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    fs::path out(real);
    free(real);
    return out;
}

// Compares whole path components, not characters: /a/mesh holds /a/mesh/t.png but not
// /a/mesh2/t.png. The folder itself does not count as below, since nothing of path is left over
// then.
bool Below(const fs::path& folder, const fs::path& path) {
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && rest != path.end();
}

fs::path Absolute(const std::string& path) {
    std::error_code error;
    fs::path p = fs::absolute(fs::path(path), error);
    return error ? fs::path() : p;
}

// Owns the descriptor and closes it when deleted. The position is kept here and not in the
// descriptor, so Seek is only arithmetic against the size taken at opening.
class FdStream : public Assimp::IOStream {
public:
    FdStream(int fd, std::size_t size) : fd_(fd), size_(size) {}
    ~FdStream() override { close(fd_); }

    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0 || position_ >= size_) return 0;
        // Only whole items are read: with 10 bytes left, size 4 and count 5, count becomes 2, 8
        // bytes are read and 2 is returned. Dividing first also keeps size * count within the
        // bytes left, so it cannot overflow.
        count = std::min(count, (size_ - position_) / size);
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t want = size * count, got = 0;
        while (got < want) {
            const ssize_t n = pread(fd_, out + got, want - got, static_cast<off_t>(position_ + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        position_ += got;
        return got / size;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        std::size_t base = 0;
        if (origin == aiOrigin_CUR) base = position_;
        else if (origin == aiOrigin_END) base = size_;
        else if (origin != aiOrigin_SET) return aiReturn_FAILURE;
        // Offsets past the start count from the end as unsigned wrap-around
        // (Assimp passes a negative offset from the end so).
        const std::size_t target = base + offset;
        // In a 100-byte stream, -4 from the end wraps round to 96. Seeking exactly to the size is
        // allowed, and the next Read then returns 0.
        if (target > size_) return aiReturn_FAILURE;
        position_ = target;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return position_; }
    size_t FileSize() const override { return size_; }
    void Flush() override {}

private:
    int fd_;
    std::size_t size_, position_ = 0;
};

class ConfinedSystem : public Assimp::IOSystem {
public:
    ConfinedSystem(const MeshFolder& folder, FileLog& log) : folder_(folder), log_(log) {}

    bool Exists(const char* file) const override {
        if (file == nullptr) return false;
        if (!folder_.Resolve(file).empty()) return true;
        Note(file);
        return false;
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // Refuses writing, appending and updating: "rb" passes, "r+" does not.
        if (file == nullptr || mode == nullptr || std::strpbrk(mode, "wa+") != nullptr) return nullptr;
        const int fd = folder_.Open(file);
        if (fd < 0) {
            Note(file);
            return nullptr;
        }
        struct stat s {};
        fstat(fd, &s);
        const fs::path real = folder_.Resolve(file);
        if (real != folder_.Mesh()) {
            const std::string name = fs::relative(real, folder_.Folder()).string();
            if (std::find(log_.opened.begin(), log_.opened.end(), name) == log_.opened.end()) log_.opened.push_back(name);
        }
        return new FdStream(fd, static_cast<std::size_t>(s.st_size));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
    bool ComparePaths(const char* one, const char* second) const override {
        // Two names are equal when they lead to the same real file; two that both fail to resolve
        // are not equal.
        const fs::path a = folder_.Resolve(one), b = folder_.Resolve(second);
        return !a.empty() && a == b;
    }
    bool CreateDirectory(const std::string&) override { return false; }
    bool ChangeDirectory(const std::string&) override { return false; }
    bool DeleteFile(const std::string&) override { return false; }

private:
    // A file outside, once however the library spells its name.
    void Note(const char* file) const {
        if (!folder_.Outside(file)) return;
        const fs::path real = RealPath(Absolute(file));
        if (std::find(refused_.begin(), refused_.end(), real) != refused_.end()) return;
        refused_.push_back(real);
        // As the mesh has it: the library puts the mesh's folder before it.
        std::string name = file;
        // For a mesh named models/head.gltf, models/../skin.png is logged as ../skin.png.
        const std::string prefix = folder_.NamedFolder().empty() ? "" : folder_.NamedFolder() + "/";
        if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
        log_.refused.push_back(name);
    }

    const MeshFolder& folder_;
    FileLog& log_;
    mutable std::vector<fs::path> refused_;
};

}  // namespace

// The mesh file may itself be a link that leads out of its folder. folder_ comes from where the
// name lies and mesh_ from where the link ends, which is why Resolve accepts mesh_ apart from the
// folder check.
MeshFolder::MeshFolder(const std::string& meshPath) : named_(fs::path(meshPath).parent_path().string()) {
    const fs::path absolute = Absolute(meshPath);
    if (absolute.empty()) return;
    folder_ = RealPath(absolute.parent_path());
    mesh_ = RealPath(absolute);
}

fs::path MeshFolder::Resolve(const std::string& path) const {
    if (folder_.empty() || path.empty()) return {};
    const fs::path absolute = Absolute(path);
    if (absolute.empty()) return {};
    const fs::path real = RealPath(absolute);
    if (real.empty() || (real != mesh_ && !Below(folder_, real))) return {};
    std::error_code error;
    if (!fs::is_regular_file(real, error)) return {};
    return real;
}

bool MeshFolder::Outside(const std::string& path) const {
    if (path.empty()) return false;
    const fs::path absolute = Absolute(path);
    if (absolute.empty()) return false;
    const fs::path real = RealPath(absolute);
    std::error_code error;
    return !real.empty() && real != mesh_ && !Below(folder_, real) && fs::is_regular_file(real, error);
}

int MeshFolder::Open(const std::string& path) const {
    const fs::path real = Resolve(path);
    if (real.empty()) return -1;
    // The real path has no link left in it; O_NOFOLLOW refuses one planted
    // since, and O_NONBLOCK a FIFO put in the file's place.
    const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat s {};
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        close(fd);
        return -1;
    }
    // O_NONBLOCK was only for the opening; reads from here on use the plain flags.
    fcntl(fd, F_SETFL, 0);
    return fd;
}

std::vector<unsigned char> MeshFolder::Read(const std::string& path, std::size_t maxBytes) const {
    const int fd = Open(path);
    if (fd < 0) return {};
    std::vector<unsigned char> bytes;
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        // Checked after each chunk of up to 64 KiB, so the buffer passes maxBytes by at most one
        // chunk; exactly maxBytes is still accepted.
        if (bytes.size() > maxBytes) {
            bytes.clear();
            break;
        }
    }
    close(fd);
    return bytes;
}

// The result keeps references to folder and log, so both must outlive it.
std::unique_ptr<Assimp::IOSystem> ConfinedIO(const MeshFolder& folder, FileLog& log) {
    return std::make_unique<ConfinedSystem>(folder, log);
}

}  // namespace Tavora::Tool::Import
