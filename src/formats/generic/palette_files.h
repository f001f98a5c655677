#pragma once
// Palettes from palette files (.act, .col, .pal) and from paletted images,
// and .pal writing, through DevIL.
#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>

// The handler of the format table: read in the decoder process.
int image_palette_load(const char *file_name, rgba_palette *palette);
// The same read in this process (what the decoder process does).
int image_palette_decode(const char *file_name, rgba_palette *palette);
int image_palette_decode_memory(const uint8_t *data, size_t size, const char *file_name,
                                rgba_palette *palette);
int palette_file_load(const char *file_name, rgba_palette *palette);
int palette_file_save(const char *file_name, const rgba_palette *entries, int count);
