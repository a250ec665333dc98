// The files the server has of its own: the live page (live.html, served at
// "/" too, its script and its audio worklet), built into the tool, and the
// player's shared files (stage.js, three.js) for a folder that lacks them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Tavora::Tool {

struct PageFile {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The live page's own file at a name below the folder ("" for the page).
std::optional<PageFile> LivePageFile(const std::string& relative);

// stage.js or a three.js file of the player, for a folder without its own.
std::optional<PageFile> PlayerSharedFile(const std::string& relative);

}  // namespace Tavora::Tool
