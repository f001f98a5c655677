#pragma once
// The built-in table of file formats, in the order the dispatch tries them.
#include <zarn/plugin.h>

struct format_entry {
    zarn_load_fn load;
    zarn_save_fn save;
    zarn_load_palette_fn load_palette;
    zarn_save_palette_fn save_palette;
    const char *description; // null ends the table
    const char *pattern;
};

inline constexpr int format_table_rows = 42;
// The first rows are the game's own formats (sprites, WAD2, lumps, mip
// textures, palette.lmp); the file dialogs list them first.
inline constexpr int quake_format_rows = 6;
extern const format_entry format_table[format_table_rows + 1];
