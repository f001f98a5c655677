#pragma once
// Pixel operations on frame images: alpha channels out and in, mip chains.
#include <zarn/plugin.h>

#include <cstdint>

// Alpha of every pixel of the bound image (width × height bytes, malloc'd,
// the caller frees); 255 where the image has no alpha.
uint8_t *image_extract_alpha();
// `target` becomes RGBA with the brightness of `alpha` (scaled to the
// target's size and converted to luminance in place) as its alpha channel.
void image_merge_alpha(uint32_t target, uint32_t alpha);
// The group ends with its first frame, as RGBA, and `levels` copies each half
// the size of the one before. The group must have a frame.
void group_make_mip_chain(anim_group *group, int levels);
