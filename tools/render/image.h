// RGB images, PNG files and the contact sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tavora::Tool {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3, rows top to bottom

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, 0) {}
    std::uint8_t* At(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Throw a ToolError naming the path on failure.
void WritePng(const std::string& path, const Image& image);
Image ReadPng(const std::string& path);

// The images scaled down by `shrink` and laid out in rows of `columns`,
// separated by a thin dark border; labels[i], when given, is written in the
// bottom left corner of tile i.
Image ContactSheet(const std::vector<Image>& frames, int columns, int shrink,
                   const std::vector<std::string>& labels = {});

}  // namespace Tavora::Tool
