#pragma once
// The thumbnail as PNG bytes (8-bit RGBA), through libpng.
#include "ui/thumbnail.h"

#include <cstdint>
#include <vector>

namespace zarn::thumb {

// False when libpng refuses (an empty picture, no memory).
bool encode_png(const thumbnail &picture, std::vector<uint8_t> &png);

} // namespace zarn::thumb
