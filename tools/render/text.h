// Short labels drawn into images with a built-in 5 x 7 pixel font: digits,
// capital letters (small ones are drawn as capitals) and . , : - / ( ) % =.
#pragma once

#include <cstdint>
#include <string>

#include "render/image.h"

namespace Tavora::Tool {

// Width in pixels of text drawn at scale.
int TextWidth(const std::string& text, int scale);
inline constexpr int kTextHeight = 7;  // at scale 1

// Draws text with its top left corner at (x, y), each font pixel a
// scale x scale block; pixels outside the image are skipped. Characters the
// font lacks are drawn as blanks.
void DrawText(Image& image, int x, int y, const std::string& text, int scale, const std::uint8_t rgb[3]);

// A dark box just large enough for the text, then the text in white.
void DrawLabel(Image& image, int x, int y, const std::string& text, int scale);

}  // namespace Tavora::Tool
