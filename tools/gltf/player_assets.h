// The files of the web player, built into the tool: the page, its script
// and three.js with the add-ons it loads (from the npm package, see
// player/package.json). Empty when the tool was built without three.js.
#pragma once

#include <cstddef>
#include <vector>

namespace Tavora::Tool {

struct PlayerAsset {
    const char* path;  // relative to the page's folder
    const unsigned char* data;
    std::size_t size;
};

const std::vector<PlayerAsset>& PlayerAssets();

}  // namespace Tavora::Tool
