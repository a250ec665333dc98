/*
 * Converts between packed 8-bit RGB images and PNG files, and tiles images into a sheet. PNGs are
 * encoded fully in memory before the path is touched, so an encoding error leaves no partial file
 * behind.
 */
#include "render/image.h"

#include <png.h>

#include <algorithm>

#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "render/text.h"

namespace Tavora::Tool {

void WritePng(const std::string& path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the space needed; the second call does the writing
    // and sets size to the bytes used.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), 0, nullptr))
        throw FileError(path, std::string("cannot encode PNG: ") + png.message);
    std::vector<unsigned char> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr))
        throw FileError(path, std::string("cannot encode PNG: ") + png.message);
    bytes.resize(size);
    WriteFileBytes(path, bytes);
}

Image ReadPng(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw FileError(path, std::string("not a readable PNG: ") + png.message);
    // Must be set between the two read calls: it makes libpng convert grey, palette or 16-bit
    // files to the three bytes per pixel that Image holds.
    png.format = PNG_FORMAT_RGB;
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        throw FileError(path, std::string("corrupt PNG: ") + png.message);
    }
    return image;
}

Image ContactSheet(const std::vector<Image>& frames, int columns, int shrink, const std::vector<std::string>& labels) {
    if (frames.empty()) return Image(1, 1);
    const int border = 4;
    // The first frame sets the tile size for all. Both shrink and columns are divisors and must be
    // at least 1.
    const int tileW = frames[0].width / shrink, tileH = frames[0].height / shrink;
    const int count = static_cast<int>(frames.size());
    // Rounds up: 13 frames in 4 columns take 4 rows. Fewer frames than columns make the sheet
    // narrower instead of leaving empty tiles.
    const int rows = (count + columns - 1) / columns;
    const int cols = std::min(columns, count);
    Image sheet(cols * (tileW + border) + border, rows * (tileH + border) + border);
    std::fill(sheet.rgb.begin(), sheet.rgb.end(), std::uint8_t{40});
    for (int i = 0; i < count; ++i) {
        const Image& f = frames[static_cast<std::size_t>(i)];
        const int ox = border + (i % columns) * (tileW + border);
        const int oy = border + (i / columns) * (tileH + border);
        for (int y = 0; y < tileH; ++y) {
            for (int x = 0; x < tileW; ++x) {
                // Box filter over the shrink x shrink source pixels.
                int sum[3] = {0, 0, 0};
                for (int dy = 0; dy < shrink; ++dy)
                    for (int dx = 0; dx < shrink; ++dx) {
                        // Clamping repeats the edge pixels of a frame smaller than the first
                        // instead of reading past its end.
                        const std::uint8_t* p = f.At(std::min(f.width - 1, x * shrink + dx), std::min(f.height - 1, y * shrink + dy));
                        for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    }
                std::uint8_t* q = sheet.At(ox + x, oy + y);
                for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(sum[c] / (shrink * shrink));
            }
        }
        if (static_cast<std::size_t>(i) < labels.size()) {
            // The text grows with the tile: 256 pixels high gives scale 2, and anything under 220
            // gives 1.
            const int scale = std::max(1, tileH / 110);
            DrawLabel(sheet, ox + scale, oy + tileH - (kTextHeight + 3) * scale, labels[static_cast<std::size_t>(i)], scale);
        }
    }
    return sheet;
}

}  // namespace Tavora::Tool
