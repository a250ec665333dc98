/*
 * Gives each textured material one flat colour by averaging its image over the triangles that use
 * it. ColoursFromTextures takes the texture reference from each material and passes it to
 * ReadTexture, which picks embedded data or a file near the mesh. Compressed images and files go
 * through Decode and come back 64 x 64, while raw embedded texels keep their own size. Failures
 * along the way come back as an empty Texture, and the caller then leaves that material alone, so
 * Sample is called only on a texture that holds pixels.
 */
#include "import/texture_colour.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/atomic_file.h"
#include "common/external_program.h"
#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "import/confined_io.h"

namespace Tavora::Tool::Import {

namespace {

constexpr int kSize = 64;
// 256 << 20 is 268435456 bytes, the limit handed to the folder read for image files on disk.
constexpr std::size_t kLargestImage = std::size_t{256} << 20;

// ffmpeg decodes the image (as a single image, never a pattern of names or
// a protocol) and scales it to kSize x kSize raw RGB. It reads a copy in a
// private folder, so it sees the bytes that were checked, named by their
// kind (the extension, letters and digits only).
Texture Decode(const std::vector<unsigned char>& bytes, const std::string& kind) {
    Texture t;
    PrivateFolder folder;
    // Empty bytes are also how a failed file read arrives here, so they end as an empty texture
    // without starting ffmpeg.
    if (!folder.Ok() || bytes.empty()) return t;
    std::string extension;
    for (char c : kind)
        if (std::isalnum(static_cast<unsigned char>(c))) extension += c;
    const std::filesystem::path image = folder / ("texture." + (extension.empty() ? std::string("img") : extension));
    const std::filesystem::path raw = folder / "texture.rgb";
    try {
        WriteFileBytes(image.string(), bytes);
    } catch (const ToolError&) {
        return t;
    }
    // -nostdin keeps ffmpeg off the tool's own input, and -n makes it refuse to replace an
    // existing file. The area flag averages the source pixels under each output pixel, so fine
    // detail still counts towards the mean when a large image shrinks.
    const RunResult result = RunProgram({"ffmpeg", "-nostdin", "-v", "quiet", "-n", "-f", "image2", "-pattern_type", "none",
                                         "-i", "file:" + image.string(), "-frames:v", "1", "-vf",
                                         "scale=" + std::to_string(kSize) + ":" + std::to_string(kSize) + ":flags=area",
                                         "-f", "rawvideo", "-pix_fmt", "rgb24", "file:" + raw.string()});
    std::error_code error;
    // The raw output has no header, so its length is the only check on its shape: 3 * 64 * 64 =
    // 12288 bytes. On an error file_size returns the largest possible value, so a missing file
    // fails the same comparison. Sample indexes rgb by width and height and depends on this match.
    if (result == RunResult::Ok && std::filesystem::file_size(raw, error) == 3u * kSize * kSize) {
        try {
            t.rgb = ReadFileBytes(raw.string());
            t.width = t.height = kSize;
        } catch (const ToolError&) {
            t.rgb.clear();
        }
    }
    return t;
}

Texture Embedded(const aiTexture& texture) {
    Texture t;
    if (texture.pcData == nullptr || texture.mWidth == 0) return t;
    // Assimp marks a compressed image with a height of 0 and then keeps its byte count in mWidth.
    // A non-zero height means width * height texels, whose alpha is dropped here.
    if (texture.mHeight > 0) {  // texels as they are
        constexpr unsigned kLargest = 1u << 14;
        if (texture.mWidth > kLargest || texture.mHeight > kLargest) return t;
        t.width = static_cast<int>(texture.mWidth);
        t.height = static_cast<int>(texture.mHeight);
        const std::size_t n = static_cast<std::size_t>(texture.mWidth) * texture.mHeight;
        t.rgb.reserve(3 * n);
        for (std::size_t i = 0; i < n; ++i)
            t.rgb.insert(t.rgb.end(), {texture.pcData[i].r, texture.pcData[i].g, texture.pcData[i].b});
        return t;
    }
    // A compressed image of mWidth bytes, its kind in the hint.
    const auto* bytes = reinterpret_cast<const unsigned char*>(texture.pcData);
    // The hint is a fixed-size array, so strnlen stops at its end even if no terminator is found.
    return Decode(std::vector<unsigned char>(bytes, bytes + texture.mWidth),
                  std::string(texture.achFormatHint, strnlen(texture.achFormatHint, sizeof texture.achFormatHint)));
}

}  // namespace

void Texture::Sample(float u, float v, float out[3]) const {
    // Keeps the fractional part, so 1.25 and -0.75 both give 0.25. NaN and infinity become 0,
    // because converting them to int would be undefined.
    const auto wrap = [](float x) { return std::isfinite(x) ? x - std::floor(x) : 0.0f; };
    const int x = std::min(width - 1, static_cast<int>(wrap(u) * static_cast<float>(width)));
    // Rows are stored from the top while v grows from the bottom, hence 1 - v. With height 64, v =
    // 0 gives 64, which min brings back to 63, the bottom row. Rounding can likewise bring a
    // wrapped u up to 1, so x has the same limit.
    const int y = std::min(height - 1, static_cast<int>((1 - wrap(v)) * static_cast<float>(height)));
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    for (int k = 0; k < 3; ++k) out[k] = p[k] / 255.0f;
}

Texture ReadTexture(const aiScene& scene, const std::string& reference, const std::string& meshPath) {
    if (reference.empty()) return {};
    if (const aiTexture* embedded = scene.GetEmbeddedTexture(reference.c_str())) return Embedded(*embedded);
    std::string name = reference;
    std::replace(name.begin(), name.end(), '\\', '/');  // written on Windows
    const MeshFolder folder(meshPath);
    if (folder.Folder().empty()) return {};
    // By its path from the mesh's folder, or else by its name in that folder.
    std::string file = (folder.Folder() / name).string();
    // Resolve gives an empty path when it does not accept the file. A reference such as
    // "C:/art/wood.png" is then tried as "wood.png" beside the mesh.
    if (folder.Resolve(file).empty()) file = (folder.Folder() / std::filesystem::path(name).filename()).string();
    return Decode(folder.Read(file, kLargestImage), folder.Resolve(file).extension().string());
}

void ColoursFromTextures(const aiScene& scene, const std::string& meshPath, std::vector<SourceMaterial>& materials) {
    for (unsigned mi = 0; mi < scene.mNumMaterials && mi < materials.size(); ++mi) {
        const aiMaterial* material = scene.mMaterials[mi];
        aiString reference;
        // The base colour texture comes first, and the diffuse one is asked for only when there is
        // none.
        if (material->GetTexture(aiTextureType_BASE_COLOR, 0, &reference) != AI_SUCCESS &&
            material->GetTexture(aiTextureType_DIFFUSE, 0, &reference) != AI_SUCCESS)
            continue;
        const Texture texture = ReadTexture(scene, reference.C_Str(), meshPath);
        if (texture.Empty()) continue;
        double sum[3] = {0, 0, 0}, weight = 0;
        for (unsigned k = 0; k < scene.mNumMeshes; ++k) {
            const aiMesh* mesh = scene.mMeshes[k];
            if (mesh->mMaterialIndex != mi || mesh->mTextureCoords[0] == nullptr) continue;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                if (face.mNumIndices != 3) continue;
                const unsigned a = face.mIndices[0], b = face.mIndices[1], c = face.mIndices[2];
                if (a >= mesh->mNumVertices || b >= mesh->mNumVertices || c >= mesh->mNumVertices) continue;
                // The length of the cross product is twice the triangle's area. The factor of 2 is
                // in both sum and weight, so it cancels in the division.
                const double area = ((mesh->mVertices[b] - mesh->mVertices[a]) ^ (mesh->mVertices[c] - mesh->mVertices[a])).Length();
                if (!(area > 0) || !std::isfinite(area)) continue;
                // One sample at the centroid stands for the whole triangle. The coordinates are
                // averaged before Sample wraps them, so a triangle with u from 0.9 to 1.1 lands at
                // the seam and not in the middle of the image.
                const aiVector3D uv = (mesh->mTextureCoords[0][a] + mesh->mTextureCoords[0][b] + mesh->mTextureCoords[0][c]) / 3.0f;
                float rgb[3];
                texture.Sample(uv.x, uv.y, rgb);
                for (int i = 0; i < 3; ++i) sum[i] += area * rgb[i];
                weight += area;
            }
        }
        // With no usable triangle there is nothing to divide by, and the material keeps its
        // colour.
        if (!(weight > 0)) continue;
        aiColor4D base(1, 1, 1, 1);
        aiColor3D diffuse(1, 1, 1);
        if (material->Get(AI_MATKEY_BASE_COLOR, base) != AI_SUCCESS && material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS)
            base = aiColor4D(diffuse.r, diffuse.g, diffuse.b, 1);
        const float factor[3] = {base.r, base.g, base.b};
        float out[3];
        // Weights 3 and 1 with red 1 and 0 give a mean of 0.75, and a factor of 0.5 makes that
        // 0.375. A factor that is not finite counts as 1.
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<float>(sum[i] / weight) * (std::isfinite(factor[i]) ? std::clamp(factor[i], 0.0f, 1.0f) : 1.0f);
        materials[mi].colour = {out[0], out[1], out[2]};
        materials[mi].ownColour = true;
    }
}

}  // namespace Tavora::Tool::Import
