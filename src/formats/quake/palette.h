#pragma once
// The game palette's file, the one colour-matching rule of the program, and
// the readers that turn a block of indices from a file into a frame image.
#include "formats/byte_io.h"

#include <zarn/plugin.h>

// Index of the entry of `palette` (count entries) nearest to r, g, b; a
// transparent colour (a == 0) takes the first transparent entry. 0 when
// nothing qualifies.
int nearest_colour(const rgba_palette *palette, int count, int r, int g, int b, int a);
// The same rule over the entries `allowed` marks (all when null) for an
// opaque colour; a transparent one still takes the first transparent entry.
int nearest_allowed_colour(const rgba_palette *palette, int count, const bool *allowed, int r,
                           int g, int b, int a);
// Makes the bound image 8-bit with `palette` as its palette, its pixels
// matched to it. Entries that already hold the target's colour at the same
// index keep their index.
void remap_to_palette(const rgba_palette *palette, int count);

// Fills the frame's image with width × height indices from the reader; false
// (nothing read) when fewer bytes remain. No palette is set.
bool read_indexed_pixels(zarn::byte_reader &in, anim_frame *frame, int width, int height);
// Makes the frame's image width × height pixels of `format`, top row first,
// holding `pixels` (width × height × bytes-per-pixel bytes).
void fill_frame_image(anim_frame *frame, int format, int width, int height, const uint8_t *pixels);
// A frame that a file could not fill: one index 0 with the game palette, a
// real 8-bit image as every read frame is, so writers and the "levels kept"
// check treat it as one.
void make_blank_frame(anim_frame *frame);
// Width and height (int32 each), then the indices. False when the block runs
// past the end; refused sizes (outside 1..16384) set `refused` and leave the
// reader after the two sizes.
bool read_sized_pixels(zarn::byte_reader &in, anim_frame *frame, bool *refused = nullptr);
// 256 RGB triples; alpha 255 except entry 255, the transparent colour.
bool read_palette_rgb(zarn::byte_reader &in, rgba_palette *palette);

inline constexpr int max_pixel_side = 16384;

int palette_lmp_load(const char *file_name, rgba_palette *palette);
int palette_lmp_save(const char *file_name, const rgba_palette *entries, int count);
