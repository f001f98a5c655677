#pragma once
// Image ▸ Edit Palette: the palette editor on the current frame's palette,
// applied on OK to that frame or to every paletted frame; and the colour
// map it generates from its grid. File ▸ Game Palette: the game palette
// from a file of the user's choice.
#include "app/editor.h"

#include <zarn/plugin.h>

namespace zarn {

void command_edit_palette(editor &e);
// The chosen file becomes the game palette, and the GamePalette setting
// when it could be used; one that cannot be used is named with the reason,
// and the palette and the setting stay as they were.
void command_game_palette(editor &e);
// A game or mod folder, whose gfx/palette.lmp becomes the game palette
// unless a palette file was chosen.
void command_game_folder(editor &e);

// Gives the bound image `count` entries of `entries`, then its palette back
// in `palette_format`. Keeping indices, the palette grows to cover the
// highest index the pixels use (opaque black beyond `count`); otherwise
// every pixel moves to its nearest entry. False when the image has no palette.
bool apply_palette_to_bound(const rgba_palette *entries, int count, bool keep_indexes);

// The "Generate Colormap" dialog, then the save dialog, then the file.
void generate_colormap_file(editor &e, const rgba_palette *palette);

} // namespace zarn
