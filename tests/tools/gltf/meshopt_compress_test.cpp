// The compressor reads views from the model it is handed: a view that
// reaches past the model's buffer is an error naming the file, not a read
// past the end.
#include <gtest/gtest.h>

#include "common/tool_error.h"
#include "gltf/meshopt_compress.h"

namespace Tavora::Tool {
namespace {

tinygltf::Model Points(std::size_t viewBytes) {
    tinygltf::Model model;
    model.buffers.resize(1);
    const std::vector<V3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Gltf::AddVec3s(model, points, true, TINYGLTF_TARGET_ARRAY_BUFFER);
    model.bufferViews[0].byteLength = viewBytes;
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = 0;
    primitive.mode = TINYGLTF_MODE_POINTS;
    tinygltf::Mesh mesh;
    mesh.primitives.push_back(primitive);
    model.meshes.push_back(mesh);
    return model;
}

TEST(CompressGltf, ChecksEveryViewAgainstTheBuffer) {
    EXPECT_GT(CompressGltf(Points(36), "points.glb").size(), 0u);
    for (const std::size_t bytes : {std::size_t{40}, std::size_t{1} << 40}) {
        try {
            CompressGltf(Points(bytes), "points.glb");
            ADD_FAILURE() << bytes << " bytes: no error";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find("points.glb"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace Tavora::Tool
