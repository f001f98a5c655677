#pragma once
// The game palette the thumbnails are coloured with, found as the editor
// finds it: the file the GamePalette setting names, else palette.lmp beside
// the executable, else the built-in LibreQuake palette, reading the settings
// file where the editor keeps it (settings_location). Only the settings line
// and the raw 768-byte palette layouts (palette.lmp, .act) are read here; the
// thumbnailer has none of the editor's other readers.
#include "thumbnailer/quake_pictures.h"

#include <string>
#include <string_view>

namespace zarn::thumb {

// The GamePalette value of the [ZARN] section of an INI text; empty when
// there is none.
std::string game_palette_value(std::string_view ini);

palette_256 builtin_palette();

// A 768-byte palette file (or the 772-byte .act, whose tail is ignored); false
// for anything else.
bool read_raw_palette(const std::string &file_name, palette_256 &palette);

// The palette by the editor's order of choice; a named file that cannot be
// read gives way to the next choice without a word (a thumbnail in other
// colours is better than none).
palette_256 find_palette(const std::string &program_dir);

} // namespace zarn::thumb
