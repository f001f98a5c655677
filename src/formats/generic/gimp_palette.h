#pragma once
// GIMP palettes (.gpl): the text GIMP, Inkscape, Krita and Aseprite read and
// write. "GIMP Palette", optional "Name:" and "Columns:" lines, "#" comments,
// then one "R G B name" line per colour.
#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>
#include <string>

// GIMP's own palettes run past 256 colours ("Named Colors" holds over 500);
// a palette of the game holds 256, so the first 256 are taken and the rest
// read no further.
inline constexpr int gimp_palette_max_colours = 256;

// The colours of a .gpl text into `palette`; their count, or 0 with `reason`
// saying which line is wrong (the palette untouched).
int gimp_palette_parse(const uint8_t *text, size_t size, rgba_palette *palette,
                       std::string &reason);
// The text a save writes: the header, "Name: " `name`, "Columns: 16" and
// one line per entry (at most 256), each named by its index.
std::string gimp_palette_text(const std::string &name, const rgba_palette *entries, int count);

int gimp_palette_load(const char *file_name, rgba_palette *palette);
int gimp_palette_save(const char *file_name, const rgba_palette *entries, int count);
