// Making clips by kind, for the file reader and for Clone.
#pragma once

#include <cstdint>

#include "tavora/clip.h"

namespace Tavora {

// A new, empty clip of kind 1, 2 or 3 with a copy of name; null for another
// kind or when memory runs out.
IClip* CreateClip(std::int32_t kind, const char* name);

}  // namespace Tavora
