#pragma once
// The strokes of the painting tools on a pixel buffer: a square brush, lines
// and rectangles made of it, the eyedropper and the eraser's value. Every
// operation writes the value it is given, byte for byte, clips to the
// buffer, and returns the rectangle it touched (clipped; empty when nothing
// was written), which is what a repaint or an undo step needs.
#include "doc/pixel_buffer.h"

#include <zarn/plugin.h>

#include <optional>

inline constexpr int min_brush_size = 1;
inline constexpr int max_brush_size = 16;

// The square a brush of `size` (clamped to 1..16) covers when stamped at
// (x, y): the pixel itself for size 1; an even size has one more pixel
// up and left of (x, y) than down and right, as pixel editors centre it.
pixel_rect brush_rect(int x, int y, int size);

// Fills `area` (clipped) with `value`.
pixel_rect fill_rect(const pixel_buffer &buffer, const pixel_rect &area, pixel_value value);

// One stamp of the brush at (x, y).
pixel_rect stamp_brush(const pixel_buffer &buffer, int x, int y, int size, pixel_value value);

// The brush stamped at every point of the Bresenham line from (x0, y0) to
// (x1, y1), both ends included: a stroke's segment between two pointer
// positions, a Shift+click line, the Line tool. A coordinate beyond
// ±16,777,216 draws nothing.
pixel_rect draw_line(const pixel_buffer &buffer, int x0, int y0, int x1, int y1, int size,
                     pixel_value value);

// The end corner of a square drag from (x0, y0) towards (x1, y1): the longer
// side of the dragged rectangle decides the square's side, and the square
// keeps the start corner and grows the way the drag went.
void square_end(int x0, int y0, int &x1, int &y1);

// The rectangle between the corners (x0, y0) and (x1, y1): its outline drawn
// with the brush, or, filled, everything the outline would enclose and cover.
// `square` makes it a square first (square_end), as Shift does.
pixel_rect draw_rectangle(const pixel_buffer &buffer, int x0, int y0, int x1, int y1, int size,
                          bool filled, bool square, pixel_value value);

// The eyedropper: the value at (x, y); none outside the buffer.
std::optional<pixel_value> pick_value(const pixel_buffer &buffer, int x, int y);

// What the eraser writes on a frame of `format` with `palette` (count
// entries):
// - 8-bit: the transparent index, 255 when that entry has alpha 0 (the game
//   palette's see-through colour), else the lowest index whose alpha is 0
//   (the one colour_rule gives a see-through pixel);
// - RGBA and BGRA: 0, 0, 0, 0;
// - otherwise, and on an 8-bit frame without a transparent entry,
//   `background`.
pixel_value eraser_value(int format, const rgba_palette *palette, int count,
                         pixel_value background);
