// The joints and blend weights of an IQM file. Assimp reads IQM meshes
// without their skeleton; this reads the rest of the file, checking every
// count, offset and index against the file's size before it is used.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/vec.h"

namespace Tavora::Tool::Import {

struct IqmJoint {
    std::string name;
    int parent = -1;  // an earlier joint, or -1
    V3 position;      // bind pose, in the file's own axes and units
};

struct IqmSkeleton {
    std::vector<IqmJoint> joints;
    std::vector<V3> positions;                               // per vertex, the file's own axes
    std::vector<std::vector<std::pair<int, float>>> weights;  // per vertex: joint, weight
};

// True when the bytes start like an IQM file.
bool LooksLikeIqm(const std::vector<unsigned char>& bytes);

// Throws a ToolError naming path and the byte offset at fault for anything
// but a well-formed file. A file without joints gives an empty skeleton.
IqmSkeleton ReadIqmSkeleton(const std::vector<unsigned char>& bytes, const std::string& path);

// The tables a mesh reader takes on trust, checked against the file: the
// size in the header, the meshes, each mesh's vertices and triangles within
// the file's, the triangles and every vertex array. Throws a ToolError
// naming path and the byte offset at fault.
void CheckIqmMeshTables(const std::vector<unsigned char>& bytes, const std::string& path);

}  // namespace Tavora::Tool::Import
