#include "meshopt_compress.h"

namespace Tavora::Tool {

void CompressModel(tinygltf::Model&) {}

}  // namespace Tavora::Tool
