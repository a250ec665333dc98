/*
 * Turns a mesh file into a SourceMesh in the head's frame, running Assimp in a child process so
 * that a crash, a hang or a memory overrun there becomes an ordinary error in the caller.
 * ReadSourceMesh checks the path, and an IQM file's tables, before it starts the child, then
 * decodes the bytes the child answers with. In the child the scene is opened, then materials,
 * skeleton and meshes are read in that order. AppendMesh depends on it: it checks material indices
 * against the finished list and looks bones up in the map ReadSkeleton returns.
 */
#include "import/assimp_reader.h"

#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <system_error>

#include "common/child_process.h"
#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "import/confined_io.h"
#include "import/iqm_skeleton.h"
#include "import/source_mesh_wire.h"
#include "import/texture_colour.h"

namespace Tavora::Tool::Import {

namespace {

// Assimp's matrices act on column vectors, so the translation is the fourth column, not the fourth
// row.
V3 Translation(const aiMatrix4x4& m) { return {m.a4, m.b4, m.c4}; }

V3 Apply(const aiMatrix4x4& m, const aiVector3D& v) {
    const aiVector3D p = m * v;
    return {p.x, p.y, p.z};
}

// The parent stands on the left, so a point goes through the node's own transform first and then
// through those of its ancestors.
void Globals(const aiNode* node, const aiMatrix4x4& parent, std::map<const aiNode*, aiMatrix4x4>& out) {
    const aiMatrix4x4 global = parent * node->mTransformation;
    out[node] = global;
    for (unsigned i = 0; i < node->mNumChildren; ++i) Globals(node->mChildren[i], global, out);
}

// The node that draws each mesh (the first, when several do).
void MeshNodes(const aiNode* node, std::map<unsigned, const aiNode*>& out) {
    // emplace leaves an existing entry alone and a node is visited before its children, so a mesh
    // drawn by several nodes is placed once, by the first node met.
    for (unsigned i = 0; i < node->mNumMeshes; ++i) out.emplace(node->mMeshes[i], node);
    for (unsigned i = 0; i < node->mNumChildren; ++i) MeshNodes(node->mChildren[i], out);
}

SourceMaterial Material(const aiMaterial* material) {
    SourceMaterial m;
    aiString name;
    if (material->Get(AI_MATKEY_NAME, name) == AI_SUCCESS) m.name = name.C_Str();
    aiColor4D base;
    aiColor3D diffuse;
    bool coloured = true;
    if (material->Get(AI_MATKEY_BASE_COLOR, base) == AI_SUCCESS)
        m.colour = SrgbFromLinear({base.r, base.g, base.b});  // a physically based (glTF) factor is linear
    else if (material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS)
        m.colour = {diffuse.r, diffuse.g, diffuse.b};
    else
        coloured = false;
    // With a texture in either slot the factor is not the whole colour of the surface, so it does
    // not count as the material's own.
    const bool textured = material->GetTextureCount(aiTextureType_DIFFUSE) > 0 ||
                          material->GetTextureCount(aiTextureType_BASE_COLOR) > 0;
    // The excluded name is the one Assimp gives to a material it makes up itself, whose colour
    // says nothing about the file. A NaN or infinite channel also clears the flag.
    m.ownColour = coloured && !textured && m.name != AI_DEFAULT_MATERIAL_NAME &&
                  std::isfinite(m.colour.r) && std::isfinite(m.colour.g) && std::isfinite(m.colour.b);
    return m;
}

constexpr int kMaxBoneWeights = 4;  // bone weights kept per vertex: its strongest

// Longest the library may take over one mesh file.
constexpr int kReadSeconds = 120;

// Files that the mesh led the library to, for a message: their bytes are
// never quoted, since the user named only the mesh.
std::string OtherFiles(const std::vector<std::string>& names) {
    // Six names give the first four, separated by commas, and then " and 2 more".
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < 4; ++i) list += (list.empty() ? "" : ", ") + names[i];
    if (names.size() > 4) list += " and " + std::to_string(names.size() - 4) + " more";
    return list;
}

// Why the library could not read the mesh, in words that quote no file
// but the mesh itself. A failed allocation inside the library is out of
// memory, as it is outside.
std::string Refusal(const Assimp::Importer& importer, const FileLog& log) {
    // The importer keeps an exception caught during its read; rethrowing it is the way to learn
    // its type. Any type but bad_alloc is swallowed, and the messages below explain the failure
    // instead.
    if (importer.GetException()) {
        try {
            std::rethrow_exception(importer.GetException());
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
        }
    }
    // Tested before the opened files, so when both lists have entries the message names the
    // refused ones.
    if (!log.refused.empty())
        return "it names files outside its folder, which are not read: " + OtherFiles(log.refused);
    if (!log.opened.empty()) return "cannot read the mesh or the files it names (" + OtherFiles(log.opened) + ")";
    // The library's own text may quote what a parser was reading, so it is used only when both
    // lists are empty.
    return std::string("cannot read the mesh: ") + importer.GetErrorString();
}

// The scene with triangles only, or the reason it cannot be read. The
// library opens files only through the mesh's folder.
const aiScene* OpenScene(Assimp::Importer& importer, const std::string& path, const MeshFolder& folder) {
    FileLog log;
    // The importer takes ownership of the handler and deletes it, hence the release.
    importer.SetIOHandler(ConfinedIO(folder, log).release());
    // SortByPType splits mixed meshes by primitive type; this setting makes it drop the point and
    // line parts instead of keeping them as meshes.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyInteger(AI_CONFIG_PP_LBW_MAX_WEIGHTS, kMaxBoneWeights);
    const aiScene* scene =
        importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                    aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure);
    // The importer owns the scene, so the pointer is valid only while the caller's importer lives
    // and reads nothing else.
    if (scene != nullptr && scene->mRootNode != nullptr) return scene;
    // Worked out before the second read, so the reason describes the first one; an out-of-memory
    // failure leaves here and no second read is tried.
    const std::string why = Refusal(importer, log);
    // A file of points or lines fails the steps above; read as it is, it
    // shows that it has no triangles.
    Assimp::Importer plain;
    FileLog plainLog;
    plain.SetIOHandler(ConfinedIO(folder, plainLog).release());
    // No post-processing steps run, so faces with more than three corners are still polygons, and
    // the test below must count them as triangles to be.
    const aiScene* raw = plain.ReadFile(path, 0);
    if (raw != nullptr && raw->mRootNode != nullptr) {
        bool triangles = false;
        for (unsigned i = 0; i < raw->mNumMeshes; ++i)
            triangles |= (raw->mMeshes[i]->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) != 0;
        if (!triangles) throw FileError(path, "the mesh has no triangles");
    }
    // Reached when the plain read fails too, or finds triangles: then the first read's reason
    // stands.
    throw FileError(path, why);
}

// Every node's global transform and the node that draws each mesh.
struct SceneNodes {
    // The keys point into the scene, so this object must not outlive the importer that owns it.
    std::map<const aiNode*, aiMatrix4x4> globals;
    std::map<unsigned, const aiNode*> meshNodes;
    explicit SceneNodes(const aiScene& scene) {
        Globals(scene.mRootNode, aiMatrix4x4(), globals);
        MeshNodes(scene.mRootNode, meshNodes);
    }
    const aiNode* NodeOf(unsigned mesh) const {
        const auto node = meshNodes.find(mesh);
        return node == meshNodes.end() ? nullptr : node->second;
    }
    // A mesh that no node draws gets the identity. The lookup by node cannot fail, since both maps
    // come from walking the same tree.
    aiMatrix4x4 MeshGlobal(unsigned mesh) const {
        const aiNode* node = NodeOf(mesh);
        return node == nullptr ? aiMatrix4x4() : globals.at(node);
    }
};

// Bones by name, with their bind-pose pivots.
std::map<std::string, V3> BindPivots(const aiScene& scene, const SceneNodes& nodes, const Orientation& orientation) {
    std::map<std::string, V3> bindPivots;
    for (unsigned mi = 0; mi < scene.mNumMeshes; ++mi) {
        const aiMesh* mesh = scene.mMeshes[mi];
        const aiMatrix4x4 meshGlobal = nodes.MeshGlobal(mi);
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
            // The offset matrix takes mesh space to bone space, so its inverse puts the bone's
            // origin in the mesh. An offset that moves by (0, -2, 0) inverts to (0, 2, 0), which
            // is the pivot before the mesh's global transform.
            aiMatrix4x4 bind = mesh->mBones[b]->mOffsetMatrix;
            bind.Inverse();
            // A bone shared by several meshes keeps the pivot from the first of them.
            bindPivots.emplace(mesh->mBones[b]->mName.C_Str(), ToHeadFrame(orientation, Translation(meshGlobal * bind)));
        }
    }
    return bindPivots;
}

// The skeleton: every bone and its ancestors below the root, parents
// first; bones no node names still carry weights, as roots of their own.
// Returns each bone's index by name.
std::map<std::string, int> ReadSkeleton(const aiScene& scene, const SceneNodes& nodes, const Orientation& orientation,
                                        SourceMesh& out) {
    const std::map<std::string, V3> bindPivots = BindPivots(scene, nodes, orientation);
    std::map<std::string, int> boneByName;
    // No mesh has a bone in this case, so AppendMesh will look nothing up in the empty map.
    if (bindPivots.empty()) return boneByName;
    std::set<const aiNode*> keep;
    for (const auto& [name, pivot] : bindPivots) {
        const aiNode* n = scene.mRootNode->FindNode(name.c_str());
        // The climb stops below the root, so a bone named after the root node keeps nothing here
        // and is left to the last loop.
        for (; n != nullptr && n != scene.mRootNode; n = n->mParent) keep.insert(n);
    }
    std::map<const aiNode*, int> boneIndex;
    std::vector<const aiNode*> stack{scene.mRootNode};
    while (!stack.empty()) {
        const aiNode* n = stack.back();
        stack.pop_back();
        if (keep.count(n) != 0) {
            SourceBone bone;
            bone.name = n->mName.C_Str();
            // A parent is popped before its children are pushed, so a kept parent already has its
            // index. The root is never kept, so its children get -1.
            const auto parent = boneIndex.find(n->mParent);
            bone.parent = parent == boneIndex.end() ? -1 : parent->second;
            const auto bind = bindPivots.find(bone.name);
            // An ancestor that carries no weights has no bind pose; its pivot comes from where its
            // node stands in the scene.
            bone.pivot = bind != bindPivots.end() ? bind->second : ToHeadFrame(orientation, Translation(nodes.globals.at(n)));
            boneIndex[n] = static_cast<int>(out.bones.size());
            boneByName.emplace(bone.name, static_cast<int>(out.bones.size()));
            out.bones.push_back(bone);
        }
        // Pushed last to first, so that children are popped in the scene's order: three go on as
        // 2, 1, 0 and come off as 0, 1, 2. The test precedes the decrement, which keeps the
        // unsigned index from wrapping when there are none.
        for (unsigned i = n->mNumChildren; i-- > 0;) stack.push_back(n->mChildren[i]);
    }
    // After this loop every bone name of every mesh has an index, which AppendMesh relies on when
    // it uses at().
    for (const auto& [name, pivot] : bindPivots) {
        if (boneByName.count(name) != 0) continue;
        boneByName.emplace(name, static_cast<int>(out.bones.size()));
        out.bones.push_back({name, -1, pivot});
    }
    return boneByName;
}

// One mesh of the scene appended to `out`: its vertices in the head's
// frame, their bone weights and its triangles.
void AppendMesh(const aiMesh& mesh, unsigned mi, const SceneNodes& nodes, const std::map<std::string, int>& boneByName,
                const Orientation& orientation, const std::string& path, SourceMesh& out) {
    const aiNode* node = nodes.NodeOf(mi);
    const aiMatrix4x4 global = nodes.MeshGlobal(mi);
    // Vertex numbers in faces and bone weights count from 0 in each mesh. With 100 vertices
    // already in out, the face (0, 1, 2) becomes (100, 101, 102).
    const auto base = static_cast<std::uint32_t>(out.positions.size());
    const int part = static_cast<int>(out.partNames.size());
    out.partNames.push_back(mesh.mName.length > 0 ? mesh.mName.C_Str() : (node == nullptr ? "" : node->mName.C_Str()));
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        const V3 p = ToHeadFrame(orientation, Apply(global, mesh.mVertices[v]));
        // Tested after the transforms, so a bad node matrix is caught as well as a bad vertex.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw FileError(path, "vertex " + std::to_string(v) + " of mesh " + std::to_string(mi) + " is not a finite position");
        // The three arrays grow together, so one index serves a vertex's position, part and
        // weights.
        out.positions.push_back(p);
        out.vertexPart.push_back(part);
        out.weights.emplace_back();
    }
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        const int index = boneByName.at(bone->mName.C_Str());
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& vw = bone->mWeights[w];
            // The range test keeps a stray vertex number from writing into another mesh's vertices
            // or past the end; zero, negative, NaN and infinite weights are dropped.
            if (vw.mVertexId < mesh.mNumVertices && vw.mWeight > 0 && std::isfinite(vw.mWeight))
                out.weights[base + vw.mVertexId].emplace_back(index, vw.mWeight);
        }
    }
    // An index outside the list falls back to material 0, which exists because ReadInChild never
    // leaves the list empty.
    const int material = mesh.mMaterialIndex < out.materials.size() ? static_cast<int>(mesh.mMaterialIndex) : 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // A face with fewer corners has no third index to read.
        if (face.mNumIndices != 3) continue;
        out.triangles.push_back({base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
        out.triangleMaterial.push_back(material);
    }
}

// The library's read, in the child process.
SourceMesh ReadInChild(const std::string& path, const Orientation& orientation, const MeshFolder& folder) {
    // Must live until the return: the scene and the node maps point into it, while the SourceMesh
    // holds its own data.
    Assimp::Importer importer;
    const aiScene& scene = *OpenScene(importer, path, folder);
    const SceneNodes nodes(scene);

    SourceMesh out;
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) out.materials.push_back(Material(scene.mMaterials[i]));
    // Runs before the default material is added, while the list still matches the scene's
    // materials index for index.
    ColoursFromTextures(scene, path, out.materials);
    if (out.materials.empty()) out.materials.push_back({});

    const std::map<std::string, int> boneByName = ReadSkeleton(scene, nodes, orientation, out);
    for (unsigned mi = 0; mi < scene.mNumMeshes; ++mi)
        if ((scene.mMeshes[mi]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0)
            AppendMesh(*scene.mMeshes[mi], mi, nodes, boneByName, orientation, path, out);
    if (out.triangles.empty()) throw FileError(path, "the mesh has no triangles");
    return out;
}

}  // namespace

SourceMesh ReadSourceMesh(const std::string& path, const Orientation& orientation) {
    const MeshFolder folder(path);
    std::error_code error;
    // The error_code form does not throw; a check that itself fails is reported as a missing file.
    if (!std::filesystem::exists(path, error)) throw FileError(path, "cannot read the mesh: no such file");
    if (folder.Resolve(path).empty()) throw FileError(path, "cannot read the mesh: not a file");
    // The tool's own reader checks an IQM file's tables before the library
    // trusts them.
    if (LooksLikeIqm(ReadFileHead(path, 16))) {
        const std::vector<unsigned char> bytes = ReadFileBytes(path);
        CheckIqmMeshTables(bytes, path);
        ReadIqmSkeleton(bytes, path);
    }
    // The child shares no memory with the caller, so the mesh travels as encoded bytes.
    const ChildResult read = RunInChild([&] { return EncodeSourceMesh(ReadInChild(path, orientation, folder)); },
                                        {ChildMemoryLimit(), kReadSeconds, 0});
    switch (read.outcome) {
        case ChildOutcome::Done:
            try {
                // A decoding error is thrown again with the path added.
                return DecodeSourceMesh(read.answer);
            } catch (const ToolError& e) {
                throw FileError(path, e.what());
            }
        case ChildOutcome::Failed:
            // Passed on as it is, since errors thrown in ReadInChild are already built with the
            // path.
            throw ToolError(read.message);
        case ChildOutcome::Crashed:
            throw FileError(path, "the mesh reader crashed");
        case ChildOutcome::OutOfMemory:
            throw FileError(path, "the mesh reader ran out of memory");
        case ChildOutcome::TimedOut:
            throw FileError(path, "the mesh reader took longer than " + std::to_string(kReadSeconds) + " s");
    }
    throw FileError(path, "the mesh reader crashed");
}

}  // namespace Tavora::Tool::Import
