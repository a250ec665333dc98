#include "import/texture_colour.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/atomic_file.h"
#include "common/external_program.h"
#include "common/file_bytes.h"
#include "common/tool_error.h"

namespace Tavora::Tool::Import {

namespace {

constexpr int kSize = 64;

// ffmpeg decodes the image (as a single image, never a pattern of names or
// a protocol) and scales it to kSize x kSize raw RGB.
Texture Decode(const std::filesystem::path& image) {
    Texture t;
    PrivateFolder folder;
    if (!folder.Ok()) return t;
    const std::filesystem::path raw = folder / "texture.rgb";
    const RunResult result = RunProgram({"ffmpeg", "-nostdin", "-v", "quiet", "-n", "-f", "image2", "-pattern_type", "none",
                                         "-i", "file:" + image.string(), "-frames:v", "1", "-vf",
                                         "scale=" + std::to_string(kSize) + ":" + std::to_string(kSize) + ":flags=area",
                                         "-f", "rawvideo", "-pix_fmt", "rgb24", "file:" + raw.string()});
    std::error_code error;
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
    std::string hint;
    for (char c : texture.achFormatHint)
        if (std::isalnum(static_cast<unsigned char>(c))) hint += c;
    PrivateFolder folder;
    if (!folder.Ok()) return t;
    const std::filesystem::path file = folder / ("texture." + (hint.empty() ? std::string("img") : hint));
    const auto* bytes = reinterpret_cast<const unsigned char*>(texture.pcData);
    try {
        WriteFileBytes(file.string(), std::vector<unsigned char>(bytes, bytes + texture.mWidth));
        t = Decode(file);
    } catch (const ToolError&) {
    }
    return t;
}

}  // namespace

void Texture::Sample(float u, float v, float out[3]) const {
    const auto wrap = [](float x) { return std::isfinite(x) ? x - std::floor(x) : 0.0f; };
    const int x = std::min(width - 1, static_cast<int>(wrap(u) * static_cast<float>(width)));
    const int y = std::min(height - 1, static_cast<int>((1 - wrap(v)) * static_cast<float>(height)));
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    for (int k = 0; k < 3; ++k) out[k] = p[k] / 255.0f;
}

Texture ReadTexture(const aiScene& scene, const std::string& reference, const std::string& meshPath) {
    if (reference.empty()) return {};
    if (const aiTexture* embedded = scene.GetEmbeddedTexture(reference.c_str())) return Embedded(*embedded);
    std::string name = reference;
    std::replace(name.begin(), name.end(), '\\', '/');  // written on Windows
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(meshPath, error).parent_path(), error);
    std::filesystem::path file = std::filesystem::weakly_canonical(folder / name, error);
    const auto inside = [&](const std::filesystem::path& p) {
        const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
        return end == folder.end();
    };
    if (error || !inside(file)) file = folder / std::filesystem::path(name).filename();
    if (!std::filesystem::is_regular_file(file, error)) return {};
    return Decode(file);
}

void ColoursFromTextures(const aiScene& scene, const std::string& meshPath, std::vector<SourceMaterial>& materials) {
    for (unsigned mi = 0; mi < scene.mNumMaterials && mi < materials.size(); ++mi) {
        const aiMaterial* material = scene.mMaterials[mi];
        aiString reference;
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
                const double area = ((mesh->mVertices[b] - mesh->mVertices[a]) ^ (mesh->mVertices[c] - mesh->mVertices[a])).Length();
                if (!(area > 0) || !std::isfinite(area)) continue;
                const aiVector3D uv = (mesh->mTextureCoords[0][a] + mesh->mTextureCoords[0][b] + mesh->mTextureCoords[0][c]) / 3.0f;
                float rgb[3];
                texture.Sample(uv.x, uv.y, rgb);
                for (int i = 0; i < 3; ++i) sum[i] += area * rgb[i];
                weight += area;
            }
        }
        if (!(weight > 0)) continue;
        aiColor4D base(1, 1, 1, 1);
        aiColor3D diffuse(1, 1, 1);
        if (material->Get(AI_MATKEY_BASE_COLOR, base) != AI_SUCCESS && material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS)
            base = aiColor4D(diffuse.r, diffuse.g, diffuse.b, 1);
        const float factor[3] = {base.r, base.g, base.b};
        float out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<float>(sum[i] / weight) * (std::isfinite(factor[i]) ? std::clamp(factor[i], 0.0f, 1.0f) : 1.0f);
        materials[mi].colour = {out[0], out[1], out[2]};
        materials[mi].ownColour = true;
    }
}

}  // namespace Tavora::Tool::Import
