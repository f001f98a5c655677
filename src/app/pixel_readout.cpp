#include "app/pixel_readout.h"

#include <cstdio>

namespace zarn {

std::string pixel_readout_text(const preview_picture &p, int x, int y)
{
    if (x < 0 || y < 0 || x >= p.width || y >= p.height)
        return {};
    const size_t at =
        static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x);
    char text[128];
    if (at < p.indices.size()) {
        const unsigned index = p.indices[at];
        const uint32_t c = index < p.palette.size() ? p.palette[index] : 0;
        const char *kind = "";
        if (index < p.palette.size() && p.palette[index] >> 24 == 0)
            kind = " transparent";
        else if (index >= 224 && index <= 254 && p.game_palette)
            kind = " fullbright";
        std::snprintf(text, sizeof text, "%d, %d: index %u (%u, %u, %u)%s", x, y, index,
                      c >> 16 & 0xFFu, c >> 8 & 0xFFu, c & 0xFFu, kind);
        return text;
    }
    const std::vector<uint32_t> &colours = p.colours.empty() ? p.pixels : p.colours;
    if (at >= colours.size())
        return {};
    const uint32_t c = colours[at];
    if (p.frame_alpha)
        std::snprintf(text, sizeof text, "%d, %d: %u, %u, %u, %u", x, y, c >> 16 & 0xFFu,
                      c >> 8 & 0xFFu, c & 0xFFu, c >> 24);
    else
        std::snprintf(text, sizeof text, "%d, %d: %u, %u, %u", x, y, c >> 16 & 0xFFu,
                      c >> 8 & 0xFFu, c & 0xFFu);
    return text;
}

} // namespace zarn
