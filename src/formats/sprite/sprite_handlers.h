#pragma once
// Handlers of the Quake sprite formats (.spr versions 1 and 2, .spr32).
#include "formats/byte_io.h"

#include <zarn/plugin.h>

int spr_load(const char *file_name, animation *doc);
int spr_save(const char *file_name, animation *doc);
int spr32_load(const char *file_name, animation *doc);
int spr32_save(const char *file_name, animation *doc);

// The reader's parts.

enum class sprite_layout { flat, grouped, truncated };

// Whether any of the `entry_count` entries from the reader's position is a
// frame group; `truncated` when the entries before the first group run past
// the end. Leaves the reader where it was.
sprite_layout spr_scan_groups(zarn::byte_reader &in, int32_t entry_count, int bytes_per_pixel);

// A version-32 frame's width and height, then its RGBA pixels, into the
// frame's image. False when the block runs past the end; a size outside
// 1..16384 sets `refused` and leaves the reader after the two sizes.
bool spr32_read_frame(zarn::byte_reader &in, anim_frame *frame, bool *refused = nullptr);
