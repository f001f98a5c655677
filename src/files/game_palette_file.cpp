#include "files/game_palette_file.h"

#include "files/dispatch.h"
#include "formats/quake/game_palette.h"

#include <cstring>

bool load_game_palette(const char *file_name)
{
    rgba_palette *palette = game_palette();
    rgba_palette read[256] = {};
    if (format_load_palette(file_name, read) <= 0) {
        std::memset(palette, 0, sizeof(rgba_palette) * 256);
        return false;
    }
    // A .pal or .act carries no transparency, and a paletted picture its own;
    // the Quake formats know only index 255 as transparent.
    for (int i = 0; i < 256; ++i) {
        palette[i] = read[i];
        palette[i].alpha = i == 255 ? 0 : 255;
    }
    return true;
}
