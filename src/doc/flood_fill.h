#pragma once
// The Fill tool: the contiguous area around a pixel that holds exactly that
// pixel's value (the same index on an 8-bit frame, the same four bytes on an
// RGBA one), reached through its four sides only, takes a new value.
#include "doc/pixel_buffer.h"

// Fills from (x, y) and returns the rectangle touched; empty when the point
// lies outside the buffer or already holds `value`. Spans of a row are
// filled at once and the spans still to visit wait on a stack of the fill's
// own (a few bytes a span, at most about one per pixel), so no image is too
// large for it.
pixel_rect flood_fill(const pixel_buffer &buffer, int x, int y, pixel_value value);
