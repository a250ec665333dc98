/*
 * Builds the live page's files into the program and finds them, and some of the player's, by name.
 * The bytes of each page file lie between two assembler labels, and a lookup turns such a pair
 * into a pointer and a size. A name that matches nothing gives nullopt. The views returned own
 * nothing.
 */
#include "serve/page_files.h"

#include <string_view>

#include "gltf/player_assets.h"

// The page's files, from tools/serve/page (TAVORA_SERVE_PAGE, set by
// tools/CMakeLists.txt, which makes this file depend on them).
#define TAVORA_EMBED(symbol, file)                                                                   \
    asm(".section .rodata\n.balign 16\n.global " #symbol "\n.hidden " #symbol "\n" #symbol ":\n" \
        ".incbin \"" TAVORA_SERVE_PAGE "/" file "\"\n.global " #symbol "_end\n.hidden " #symbol  \
        "_end\n" #symbol "_end:\n.byte 0\n.previous")

// C linkage keeps these names unmangled, so they match the labels in the assembler text. A new
// file needs its declaration here, its TAVORA_EMBED line and its test in LivePageFile.
extern "C" const unsigned char tavora_live_html[], tavora_live_html_end[];
extern "C" const unsigned char tavora_live_js[], tavora_live_js_end[];
extern "C" const unsigned char tavora_live_capture_js[], tavora_live_capture_js_end[];
extern "C" const unsigned char tavora_live_rig_js[], tavora_live_rig_js_end[];
extern "C" const unsigned char tavora_live_stream_js[], tavora_live_stream_js_end[];
extern "C" const unsigned char tavora_live_timing_js[], tavora_live_timing_js_end[];
TAVORA_EMBED(tavora_live_html, "live.html");
TAVORA_EMBED(tavora_live_js, "live.js");
TAVORA_EMBED(tavora_live_capture_js, "live-capture.js");
TAVORA_EMBED(tavora_live_rig_js, "live-rig.js");
TAVORA_EMBED(tavora_live_stream_js, "live-stream.js");
TAVORA_EMBED(tavora_live_timing_js, "live-timing.js");

namespace Tavora::Tool {

namespace {

// The end label stands before the macro's closing zero byte, so the size is the file's own and an
// empty file gives 0.
PageFile Between(const unsigned char* begin, const unsigned char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::optional<PageFile> LivePageFile(const std::string& relative) {
    if (relative.empty() || relative == "live.html") return Between(tavora_live_html, tavora_live_html_end);
    if (relative == "live.js") return Between(tavora_live_js, tavora_live_js_end);
    if (relative == "live-capture.js") return Between(tavora_live_capture_js, tavora_live_capture_js_end);
    if (relative == "live-rig.js") return Between(tavora_live_rig_js, tavora_live_rig_js_end);
    if (relative == "live-stream.js") return Between(tavora_live_stream_js, tavora_live_stream_js_end);
    if (relative == "live-timing.js") return Between(tavora_live_timing_js, tavora_live_timing_js_end);
    return std::nullopt;
}

std::optional<PageFile> PlayerSharedFile(const std::string& relative) {
    // Tested before the search, so other entries of PlayerAssets() are not given out here:
    // "three/x.js" goes on to the search, "three" does not.
    if (relative != "stage.js" && std::string_view(relative).substr(0, 6) != "three/") return std::nullopt;
    for (const PlayerAsset& asset : PlayerAssets())
        if (relative == asset.path) return PageFile{asset.data, asset.size};
    return std::nullopt;
}

}  // namespace Tavora::Tool
