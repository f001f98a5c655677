#define ZARN_PLUGIN 1
#include "hl_texture_palette.h"

#include "hl_doc.h"

#include <stdlib.h>
#include <string.h>

enum { key_index = 255, palette_size = 256 };

static const rgba_palette key_blue = {0, 0, 255, 255};
static const rgba_palette black = {0, 0, 0, 255};

static int is_blue(const uint8_t *p) { return p[0] == 0 && p[1] == 0 && p[2] == 255; }

/* A pixel drawn as a hole: mostly transparent, or the key colour itself
 * where the picture has no transparency of its own. */
static int is_hole(const uint8_t *p, int blue_key)
{
    return p[3] < 128 || (blue_key && is_blue(p));
}

/* Whether the frame takes the see-through path: a true-colour picture, or an
 * 8-bit one with transparent entries. One of opaque colours only (what a
 * WAD3 is read as) keeps its palette, its index 255 being the hole already. */
static int has_own_holes(const zarn_host_api *host, const anim_frame *frame)
{
    host->bind_image(frame->image);
    if (host->get_format() != ZARN_PIXEL_INDEX)
        return 1;
    rgba_palette own[256];
    int count = hl_image_palette(host, frame->image, own);
    for (int i = 0; i < count; ++i)
        if (own[i].alpha < 128)
            return 1;
    return 0;
}

/* The key colour, from the first hole of the full-size level; with none
 * there, pure blue, whose pixels become holes (`blue_key`). */
static void find_key(const uint8_t *rgba, size_t n, rgba_palette *key, int *blue_key)
{
    *blue_key = 0;
    *key = key_blue;
    for (size_t i = 0; i < n; ++i)
        if (rgba[4 * i + 3] < 128) {
            *key = (rgba_palette){rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], 255};
            return;
        }
    for (size_t i = 0; i < n && !*blue_key; ++i)
        *blue_key = is_blue(rgba + 4 * i);
}

/* Removes the entry the fewest solid pixels use, leaving 255 colours. */
static int drop_least_used(rgba_palette *palette, int count, const uint8_t *indices,
                           const uint8_t *rgba, size_t n, int blue_key)
{
    size_t uses[256] = {0};
    for (size_t i = 0; i < n; ++i)
        if (!is_hole(rgba + 4 * i, blue_key))
            ++uses[indices[i]];
    int least = 0;
    for (int i = 1; i < count; ++i)
        if (uses[i] < uses[least])
            least = i;
    memmove(palette + least, palette + least + 1,
            sizeof(rgba_palette) * (size_t)(count - least - 1));
    return count - 1;
}

/* The solid pixels' colours, at most 255 of them: exactly when they are no
 * more, else the host quantiser's less the least used. 0 when there are no
 * solid pixels, -1 on failure. */
static int solid_palette(const zarn_host_api *host, const uint8_t *rgba, int width, int height,
                         int blue_key, rgba_palette *palette)
{
    size_t n = (size_t)width * (size_t)height;
    size_t first = 0;
    while (first < n && is_hole(rgba + 4 * first, blue_key))
        ++first;
    if (first == n)
        return 0;
    /* Holes take a solid pixel's colour, so that they bring no colour in. */
    uint8_t *filled = malloc(n * 4);
    uint8_t *indices = malloc(n);
    int count = -1;
    if (filled && indices) {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t *p = is_hole(rgba + 4 * i, blue_key) ? rgba + 4 * first : rgba + 4 * i;
            memcpy(filled + 4 * i, p, 3);
            filled[4 * i + 3] = 255;
        }
        count = hl_exact_palette(filled, n, palette, indices);
        if (count == 0) {
            uint32_t image = hl_new_image(host, ZARN_PIXEL_RGBA, width, height, filled);
            count = -1;
            if (image && host->convert(ZARN_PIXEL_INDEX) &&
                host->get_format() == ZARN_PIXEL_INDEX && host->get_data()) {
                memcpy(indices, host->get_data(), n);
                count = hl_image_palette(host, image, palette);
                if (count == 0)
                    count = -1;
            }
            if (image)
                host->delete_image(image);
        }
        if (count == palette_size)
            count = drop_least_used(palette, count, indices, rgba, n, blue_key);
        for (int i = 0; i < count; ++i)
            palette[i].alpha = 255;
    }
    free(filled);
    free(indices);
    return count;
}

/* The frame's pixels as indices of the solid colours, its holes at 255. */
static int remap_with_holes(const zarn_host_api *host, anim_frame *frame, const rgba_palette *full,
                            int solid, int blue_key)
{
    int width = 0, height = 0;
    uint8_t *rgba = hl_image_rgba(host, frame->image, &width, &height);
    if (!rgba)
        return 0;
    int result = hl_remap_frame(host, frame, full, solid > 0 ? solid : 1);
    host->bind_image(frame->image);
    uint8_t *pixels = host->get_data();
    result = result && pixels && host->get_format() == ZARN_PIXEL_INDEX &&
             host->get_width() == width && host->get_height() == height;
    if (result) {
        size_t n = (size_t)width * (size_t)height;
        for (size_t i = 0; i < n; ++i)
            if (is_hole(rgba + 4 * i, blue_key))
                pixels[i] = key_index;
        host->set_palette(full, palette_size);
    }
    free(rgba);
    return result;
}

static int see_through_levels(const zarn_host_api *host, anim_group *group, rgba_palette *palette)
{
    int width = 0, height = 0;
    uint8_t *rgba = hl_image_rgba(host, group->frames[0].image, &width, &height);
    if (!rgba)
        return 0;
    rgba_palette key;
    int blue_key;
    find_key(rgba, (size_t)width * (size_t)height, &key, &blue_key);
    /* The key's pixels become transparent before the levels are averaged,
     * so that the smaller levels have their holes where the full size has. */
    if (blue_key) {
        size_t n = (size_t)width * (size_t)height;
        for (size_t i = 0; i < n; ++i)
            if (is_blue(rgba + 4 * i))
                rgba[4 * i + 3] = 0;
        uint32_t image = hl_new_image(host, ZARN_PIXEL_RGBA, width, height, rgba);
        if (!image) {
            free(rgba);
            return 0;
        }
        host->delete_image(group->frames[0].image);
        group->frames[0].image = image;
    }
    int solid = solid_palette(host, rgba, width, height, blue_key, palette);
    free(rgba);
    if (solid < 0 || (!hl_mips_match(host, group) && !hl_rebuild_mips(host, group)))
        return 0;
    for (int i = solid; i < palette_size; ++i)
        palette[i] = black;
    if (solid == 0)
        solid = 1; /* all holes: entry 0 is there for the matching to land on */
    palette[key_index] = key;
    palette[key_index].alpha = 0;
    for (int i = 0; i < 4; ++i)
        if (!remap_with_holes(host, &group->frames[i], palette, solid, blue_key))
            return 0;
    palette[key_index].alpha = 255;
    return 1;
}

int hl_texture_levels(const zarn_host_api *host, anim_group *group, const char *name,
                      rgba_palette *palette)
{
    int width, height;
    if (!hl_image_size(host, group->frames[0].image, &width, &height) || (width >> 3) < 1 ||
        (height >> 3) < 1)
        return 0;
    if (name && name[0] == '{' && has_own_holes(host, &group->frames[0]))
        return see_through_levels(host, group, palette);
    /* Hand-made levels are kept; anything else is rebuilt from the full size
     * before the palette is chosen, so the levels are averaged in true colour. */
    if (!hl_mips_match(host, group) && !hl_rebuild_mips(host, group))
        return 0;
    int count = hl_own_palette(host, &group->frames[0], palette);
    if (!count)
        return 0;
    for (int i = 1; i < 4; ++i)
        if (!hl_remap_frame(host, &group->frames[i], palette, count))
            return 0;
    /* Unused entries black: a palette that ends early is one the map
     * compilers refuse to read on. */
    for (int i = count; i < palette_size; ++i)
        palette[i] = black;
    return 1;
}
