#pragma once
// What a thumbnail shows of each Quake (and Half-Life WAD3) file: its
// pictures as indices and a palette, read straight from the file's bytes.
// No DevIL, no plug-in and no document: a file manager runs the thumbnailer
// on whatever it finds, so every size and count is checked against the
// bytes there are before anything is taken.
#include "ui/thumbnail.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::thumb {

// 0xAARRGGBB; the game's rule: entry 255 is the see-through colour.
using palette_256 = std::array<uint32_t, 256>;

// A WAD's first pictures, at most this many: a 4 × 4 sheet.
inline constexpr int max_sheet_pictures = 16;

struct file_pictures {
    std::vector<thumbnail_source> pictures;
    bool sheet = false; // a WAD: the pictures side by side, else the first one alone
};

// The palette.lmp layout: 256 RGB triples, entry 255 see-through.
palette_256 palette_from_rgb(const uint8_t *rgb);

// Reads `bytes` (the file named `file_name`, whose name tells a lump from a
// mip texture, palette.lmp and colormap.lmp) in `game`'s colours. False, and
// `reason` says why, when there is nothing to show.
bool read_pictures(const std::vector<uint8_t> &bytes, const std::string &file_name,
                   const palette_256 &game, file_pictures &out, std::string &reason);

} // namespace zarn::thumb
