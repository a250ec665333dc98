// The Blender add-on as the tool carries it: the zip that Blender installs
// (Edit > Preferences > Add-ons > Install), made at build time.
#pragma once

#include <cstddef>

namespace Tavora::Tool {

struct EmbeddedBytes {
    const unsigned char* data;
    std::size_t size;  // 0 when the tool was built without it
};

EmbeddedBytes BlenderAddonZip();

}  // namespace Tavora::Tool
