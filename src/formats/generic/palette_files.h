#pragma once
// Palettes from palette files (.act, .col, .pal) and from paletted images,
// and .pal writing, through DevIL.
#include <zarn/plugin.h>

int image_palette_load(const char *file_name, rgba_palette *palette);
int palette_file_load(const char *file_name, rgba_palette *palette);
int palette_file_save(const char *file_name, const rgba_palette *entries, int count);
