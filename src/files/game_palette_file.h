#pragma once
// The game palette: the user's file, or the LibreQuake palette the programs
// carry (res/palette/palette.lmp, built in) when there is none.
#include <string>
#include <vector>

namespace zarn {

inline constexpr const char *builtin_game_palette_name = "built-in (LibreQuake)";

// Fills game_palette() with the built-in palette.
void use_builtin_game_palette();

// Reads `file_name` through the palette dispatch into game_palette() and
// gives it the game's rule, whatever kind of file it came from: entries 0-254
// opaque, entry 255 the transparent colour. Nothing is shown: on failure
// false, the game palette as it was, and `reason` says why (it names the
// file).
bool load_game_palette(const std::string &file_name, std::string &reason);

// The first of `candidates` that exists becomes the game palette; when none
// does, the built-in one, without a word. One that exists but cannot be used
// gets one warning, naming it and why, and the built-in palette is used.
void find_game_palette(const std::vector<std::string> &candidates);

// Where a game folder keeps its gfx/palette.lmp, in the order the game
// looks: inside its PAKs, the last one first, then loose. `folder` holds
// id1 (the game), or is a mod folder (then the id1 beside it comes after its
// own); for find_game_palette, after the user's own choice of file.
std::vector<std::string> game_folder_palettes(const std::string &folder);

// The first of `candidates` that is there (as find_game_palette looks);
// empty when none is.
std::string first_present(const std::vector<std::string> &candidates);

// The palette in use: the file's path, or builtin_game_palette_name.
const std::string &game_palette_origin();
// "Game palette: " and its origin, as the editor shows it.
std::string game_palette_text();

} // namespace zarn
