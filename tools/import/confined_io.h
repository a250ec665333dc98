// What a mesh may make the importer read: the mesh itself and regular
// files in its folder or below, judged by their real paths (after every
// link and every "..", so neither leads out), opened without following a
// link. A buffer, a material library or a texture named outside is not
// read, wherever the name points.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Assimp {
class IOSystem;
}

namespace Tavora::Tool::Import {

class MeshFolder {
public:
    // meshPath as the user named it; its folder is the real path of the
    // folder that the name is in.
    explicit MeshFolder(const std::string& meshPath);

    // The real path of path (relative to the working folder) when it is the
    // mesh or a regular file inside the folder; empty otherwise.
    std::filesystem::path Resolve(const std::string& path) const;
    // Whether path is a file that lies outside (so it is refused, not missing).
    bool Outside(const std::string& path) const;
    // An open descriptor of the file Resolve finds, opened without
    // following a link and checked to be a regular file; -1 otherwise.
    int Open(const std::string& path) const;
    // The file's bytes; empty when refused or longer than maxBytes.
    std::vector<unsigned char> Read(const std::string& path, std::size_t maxBytes) const;

    const std::filesystem::path& Folder() const { return folder_; }
    const std::filesystem::path& Mesh() const { return mesh_; }
    // The mesh's folder as the user named it ("" for a bare name).
    const std::string& NamedFolder() const { return named_; }

private:
    std::filesystem::path folder_, mesh_;
    std::string named_;
};

// The files besides the mesh that a read opened, and those it asked for
// outside the folder, as the mesh named them (each file once).
struct FileLog {
    std::vector<std::string> opened, refused;
};

// Assimp's file access through a MeshFolder, for Importer::SetIOHandler
// (which takes the object over). Writes are refused.
std::unique_ptr<Assimp::IOSystem> ConfinedIO(const MeshFolder& folder, FileLog& log);

}  // namespace Tavora::Tool::Import
