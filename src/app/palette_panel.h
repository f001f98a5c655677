#pragma once
// The palette panel's side of the shell: the swatches it shows for the
// current frame and the painting colours, and what a click on them does. An
// 8-bit frame is painted in indices of its own palette; any other frame (or
// none) in ARGB, with the game palette's colours offered as a quick choice.
#include "app/editor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

struct palette_swatch {
    uint32_t argb = 0;        // 0xAARRGGBB, not premultiplied
    bool fullbright = false;  // 224-254 of the game palette: the game draws them unlit
    bool transparent = false; // alpha 0: the game sees through pixels of it
    bool operator==(const palette_swatch &) const = default;
};

struct palette_panel_contents {
    // The frame is 8-bit paletted: the swatches are its palette and a choice
    // sets an index; else they are the game palette and a choice sets ARGB.
    bool indexed = false;
    // The frame's palette is the game's, colour for colour.
    bool game_palette = false;
    std::vector<palette_swatch> swatches; // at most 256, in index order
    // Indexed: the painting indices (they may lie past a short palette's end).
    int foreground_index = -1, background_index = -1;
    // As painting shows them: an index's palette entry (black past the end),
    // or the true-colour pair.
    uint32_t foreground = 0, background = 0;
    bool operator==(const palette_panel_contents &) const = default;
};

inline constexpr int fullbright_first = 224, fullbright_last = 254;

// The label beside the foreground or background square: for an index
// "17 (159, 91, 83)", with " fullbright" or " clear" after it, or "300 (past
// the palette)"; for a true colour "#9F5B53", with its alpha unless opaque.
std::string paint_colour_text(const palette_panel_contents &c, bool background);

// What the panel shows now; no swatch while a file operation runs, since
// the frame's palette is read through DevIL.
palette_panel_contents palette_panel_read(editor &e);

// Tells the desktop the tool, brush and painting colours (paint_changed),
// which the panel follows; nothing while a file operation runs. Whatever
// changes e.paint calls it (the eyedropper too).
void palette_panel_refresh(editor &e);

// A left click on swatch `swatch` makes it the foreground, a right click the
// background. Nothing for a swatch the panel does not show, or while busy.
void palette_panel_choose(editor &e, int swatch, bool background);
// The colour chooser for the foreground or background of a frame painted
// in ARGB; nothing for an indexed frame, or while busy. The chosen colour
// is opaque: the chooser has no alpha.
void palette_panel_choose_colour(editor &e, bool background);
// Foreground and background trade places (key X), in the pair the current
// frame paints with.
void command_swap_colours(editor &e);

} // namespace zarn
