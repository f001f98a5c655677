#pragma once
// Paletted PNGs through libpng rather than DevIL: DevIL's writer drops the
// palette's alpha (Quake's transparent index 255 comes out opaque pink in
// other programs) and its reader does not reliably keep the stored indices.
#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// 1 read; 0 not a paletted PNG (doc untouched, caller tries another reader);
// -1 a paletted PNG that is damaged (doc untouched).
int png_indexed_load(const char *file_name, animation *doc);
// The same on a file's bytes in memory.
int png_indexed_read(const uint8_t *data, size_t size, animation *doc);
// True when the bound image is one png_indexed_save writes (8-bit paletted).
bool png_indexed_applies();
// Writes the bound image; 1 written, 0 failed (errno set where the system failed).
int png_indexed_save(const char *file_name);
// A paletted picture held apart from DevIL, so that it can be encoded on any
// thread: DevIL has one bound image for the whole process.
struct png_indexed_picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // one index a pixel, top row first (take fills it)
    uint8_t colours[256][3] = {};
    uint8_t alpha[256] = {};
    int colour_count = 0;
    int alpha_count = 0; // 0: every entry opaque, no tRNS
};
// Copies the bound image out when png_indexed_applies; false otherwise.
bool png_indexed_take(png_indexed_picture &picture);
// The PNG file png_indexed_save would write for the picture, byte for byte;
// false when libpng refuses (out of memory). Safe on any thread.
bool png_indexed_encode(const png_indexed_picture &picture, std::vector<uint8_t> &out);
// zlib's level for paletted pictures: on mip textures level 1 makes files at
// most a few percent larger than the default 6, for a fifth less time in zlib.
constexpr int png_indexed_level = 1;

// Number of entries of a paletted PNG's palette (alpha from tRNS), 0 for
// any other file.
int png_palette_load(const char *file_name, rgba_palette *palette);
int png_palette_read(const uint8_t *data, size_t size, rgba_palette *palette);
