#pragma once
// The rectangular selection: a region copied out of a frame into a small
// buffer of its own (Copy, Cut), cleared (Cut, Del), and a buffer pasted as
// a floating selection that is moved about and finally dropped onto the
// frame.
#include "doc/frame_image.h"
#include "doc/paint.h"
#include "doc/pixel_buffer.h"

#include <zarn/plugin.h>

#include <optional>
#include <vector>

// Pixels apart from any image, top row first, in one of the ZARN_PIXEL_*
// formats; an 8-bit block carries the palette its indices mean.
struct pixel_block {
    int width = 0, height = 0, format = 0;
    std::vector<uint8_t> pixels; // width × height × bytes per pixel
    std::vector<rgba_palette> palette;

    bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    pixel_buffer buffer();
};

// A copy of `area` (clipped to the frame) of a frame whose pixels are
// `frame`, of `format`, with `palette` (count entries, kept for an 8-bit
// frame). Empty when the area misses the frame or `format` does not have
// the frame's bytes per pixel. An undo step can keep what an operation's
// rectangle held the same way.
pixel_block copy_region(const pixel_buffer &frame, int format, const rgba_palette *palette,
                        int count, const pixel_rect &area);

// Cut and Del: the area takes the eraser's value (eraser_value).
inline pixel_rect clear_region(const pixel_buffer &frame, const pixel_rect &area,
                               pixel_value eraser)
{
    return fill_rect(frame, area, eraser);
}

// A pasted block floating over a frame, already in the frame's format, with
// its top-left corner at (x, y) of the frame (anywhere, even outside).
struct floating_selection {
    pixel_block block;
    int x = 0, y = 0;

    pixel_rect bounds() const { return {x, y, block.width, block.height}; }
};

// The block made ready to float over a frame of `format` with `palette`
// (count entries), its top-left corner at (x, y). Its pixels take the
// frame's format once, here, not at every move:
// - 8-bit onto 8-bit: the indices as they are;
// - anything onto 8-bit: its colours, alpha included, through `match` to the
//   frame's palette (the program's colour rule gives see-through pixels the
//   transparent entry);
// - onto any other format: its colours in that format (an 8-bit block's
//   through its own palette; an index past it is opaque black).
// None when the block is empty, a format is not one of ZARN_PIXEL_*, or an
// 8-bit frame has no palette to match to.
std::optional<floating_selection> float_block(const pixel_block &block, int x, int y, int format,
                                              const rgba_palette *palette, int count,
                                              const palette_matcher &match);

// Drops the selection onto the frame (`format` is the frame's, which
// float_block made the block's): on RGBA and BGRA a pasted pixel of alpha 0
// leaves the frame's pixel alone, every other is written as it is. Returns
// the rectangle written, clipped to the frame.
pixel_rect drop_floating(const pixel_buffer &frame, int format, const floating_selection &s);
