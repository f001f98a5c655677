#pragma once
// Paletted PNGs through libpng rather than DevIL: DevIL's writer drops the
// palette's alpha (Quake's transparent index 255 comes out opaque pink in
// other programs) and its reader does not reliably keep the stored indices.
#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>

// 1 read; 0 not a paletted PNG (doc untouched, caller tries another reader);
// -1 a paletted PNG that is damaged (doc untouched).
int png_indexed_load(const char *file_name, animation *doc);
// The same on a file's bytes in memory.
int png_indexed_read(const uint8_t *data, size_t size, animation *doc);
// True when the bound image is one png_indexed_save writes (8-bit paletted).
bool png_indexed_applies();
// Writes the bound image; 1 written, 0 failed (errno set where the system failed).
int png_indexed_save(const char *file_name);
// Number of entries of a paletted PNG's palette (alpha from tRNS), 0 for
// any other file.
int png_palette_load(const char *file_name, rgba_palette *palette);
int png_palette_read(const uint8_t *data, size_t size, rgba_palette *palette);
