#pragma once
// Images made in code through the host table, the way readers make them.
#include "imaging/host_api.h"

#include <cstdint>
#include <vector>

namespace zarn::testing {

// A new bound image of the given size and pixel format holding `pixels`
// (width × height × bytes-per-pixel bytes, top row first).
inline uint32_t make_image(int width, int height, int format, const std::vector<uint8_t> &pixels)
{
    uint32_t image = zarn_api.gen_image();
    zarn_api.convert(format);
    zarn_api.enlarge_canvas(width, height);
    zarn_api.set_data(pixels.data());
    return image;
}

// The bound image's pixel bytes in its current layout.
inline std::vector<uint8_t> image_bytes()
{
    int format = zarn_api.get_format();
    size_t size = static_cast<size_t>(zarn_api.get_width()) * zarn_api.get_height() * (format >> 3);
    const uint8_t *data = zarn_api.get_data();
    return {data, data + size};
}

// A deterministic pattern of `count` bytes.
inline std::vector<uint8_t> pattern_bytes(size_t count, uint8_t seed = 1)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 3));
    return bytes;
}

} // namespace zarn::testing
