#pragma once
// Documents through DevIL's own readers and writers: every format the table
// does not handle with a reader of its own, and the dispatch's last resort.
#include <zarn/plugin.h>

#include <cstdint>

// Settings of the generic importer, set by the shell from zarn.ini.
struct generic_options {
    int gif_hack = 1; // "GifHack": fill transparent pixels of multi-image paletted files
};
generic_options &generic_settings();

int generic_load(const char *file_name, animation *doc);
int generic_save(const char *file_name, animation *doc);

// Each pixel of `current` equal to its palette's transparent index takes the
// index of `previous` at the same position.
void gif_fill_transparent(uint32_t previous, uint32_t current, int pixel_count);
// First palette entry of the bound image whose alpha is 0, or -1.
int find_transparent_index();
