// A material's colour from its texture: the image read through ffmpeg at
// 64 x 64, sampled where the mesh's triangles map it.
#pragma once

#include <string>
#include <vector>

#include "import/source_mesh.h"

struct aiScene;

namespace Tavora::Tool::Import {

struct Texture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows from the top, 3 bytes a pixel
    bool Empty() const { return rgb.empty(); }
    // The colour at texture coordinates (u, v), repeating, v = 0 at the
    // bottom as in the mesh files; channels in [0, 1].
    void Sample(float u, float v, float out[3]) const;
};

// The texture a material names: embedded in the file ("*0") or a file
// beside the mesh (in its folder or below it by its real path, so no link
// leads out; a path that leads elsewhere is looked for by its name in the
// mesh's folder). Empty when there is none to read or ffmpeg cannot read it.
Texture ReadTexture(const aiScene& scene, const std::string& reference, const std::string& meshPath);

// Each textured material (materials[i] is the scene's material i) takes the
// mean of its texture over the triangles that show it, weighted by their
// area, times its colour factor, as its own colour. Materials whose texture
// cannot be read stay as they are.
void ColoursFromTextures(const aiScene& scene, const std::string& meshPath, std::vector<SourceMaterial>& materials);

}  // namespace Tavora::Tool::Import
