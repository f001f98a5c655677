/*
 * The document and its images as a plug-in reaches them: property lists,
 * groups and frames allocated with malloc (the host frees them), images made
 * and read only through the host table, and the colour work the Half-Life
 * formats need, whose every picture carries a palette of its own.
 */
#ifndef HL_DOC_H
#define HL_DOC_H

#include <zarn/plugin.h>

#include <stddef.h>
#include <stdint.h>

/* The sides the host's own readers accept. */
enum { hl_max_side = 16384 };

/* ---- properties -------------------------------------------------------- */

const prop_entry *hl_prop_find(const prop_list *list, const char *name);
int32_t hl_prop_int(const prop_list *list, const char *name, int32_t fallback);
/* Sets a type 0, 3, 4 or 5 value, replacing an entry of that name. */
int hl_prop_set(prop_list *list, const char *name, int32_t type, int32_t value);
int hl_prop_set_float(prop_list *list, const char *name, uint32_t bits);
int hl_prop_set_string(prop_list *list, const char *name, const char *text);
void hl_props_free(prop_list *list);

/* Bytes kept in a string property as lower-case hex. */
int hl_prop_set_hex(prop_list *list, const char *name, const uint8_t *bytes, size_t count);
/* The bytes of a hex string property: exactly `count` of them, or 0. */
int hl_prop_hex(const prop_list *list, const char *name, uint8_t *bytes, size_t count);

/* ---- groups and frames ------------------------------------------------- */

/* Appends a group of `frame_count` frames without images (image 0); null
 * when out of memory, the document as it was. */
anim_group *hl_append_group(animation *doc, const char *name, int frame_count);
/* Removes groups from `first` on and, when `file_props` is set, the file
 * properties: a load that fails leaves the document as it found it. */
void hl_drop_groups(animation *doc, int first, int file_props);
/* The group ends with exactly `count` frames; new ones have no image. */
int hl_resize_frames(anim_group *group, int count);

/* ---- images ------------------------------------------------------------ */

/* A new image of that layout and size holding `pixels`; 0 on failure. */
uint32_t hl_new_image(const zarn_host_api *host, int format, int width, int height,
                      const void *pixels);
/* The frame's image becomes width × height `indices` with `palette`. */
int hl_set_indexed(const zarn_host_api *host, anim_frame *frame, int width, int height,
                   const uint8_t *indices, const rgba_palette *palette, int count);
/* The image's size; 0 when it has none. */
int hl_image_size(const zarn_host_api *host, uint32_t image, int *width, int *height);
/* The image's palette when it is 8-bit with 1 to 256 colours: the count, else 0. */
int hl_image_palette(const zarn_host_api *host, uint32_t image, rgba_palette *palette);
/* A malloc'd RGBA copy of the image's pixels, the image itself unchanged. */
uint8_t *hl_image_rgba(const zarn_host_api *host, uint32_t image, int *width, int *height);

/* ---- colours ----------------------------------------------------------- */

/* The program's colour rule: nearest by squared distance, ties to the lower
 * index, an exact match ends the search, a transparent colour takes the
 * first transparent entry, black with any alpha but 0 lands on 0. */
int hl_nearest_colour(const rgba_palette *palette, int count, int r, int g, int b, int a);
/* The frame's pixels as indices of `palette`: an 8-bit frame already in it
 * keeps its bytes, one in another palette is matched entry by entry (an entry
 * holding the target's colour at the same index keeps its index), a
 * true-colour one pixel colour by pixel colour. */
int hl_remap_frame(const zarn_host_api *host, anim_frame *frame, const rgba_palette *palette,
                   int count);
/* The distinct colours of `n` RGBA pixels (alpha left out) in the order
 * they first appear, and each pixel's place among them; 0 when there are
 * more than 256. */
int hl_exact_palette(const uint8_t *rgba, size_t n, rgba_palette *palette, uint8_t *indices);
/* The frame's own palette: an 8-bit frame's as it is; a true-colour frame is
 * given one (its colours exactly when it has at most 256, else the host's
 * quantiser's) and becomes 8-bit. The count, 0 on failure. */
int hl_own_palette(const zarn_host_api *host, anim_frame *frame, rgba_palette *palette);

/* Whether frames 1-3 are frame 0 at half, quarter and eighth size. */
int hl_mips_match(const zarn_host_api *host, const anim_group *group);
/* Frames 1-3 rebuilt from frame 0, each the 2 × 2 average of the one before,
 * as RGBA; the group ends with 4 frames. */
int hl_rebuild_mips(const zarn_host_api *host, anim_group *group);

#endif
