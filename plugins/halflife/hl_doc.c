#define ZARN_PLUGIN 1
#include "hl_doc.h"

#include <stdlib.h>
#include <string.h>

/* ---- properties -------------------------------------------------------- */

const prop_entry *hl_prop_find(const prop_list *list, const char *name)
{
    for (int32_t i = 0; list->entries && i < list->count; ++i)
        if (strncmp(list->entries[i].name, name, ZARN_NAME_SIZE) == 0)
            return &list->entries[i];
    return NULL;
}

int32_t hl_prop_int(const prop_list *list, const char *name, int32_t fallback)
{
    const prop_entry *e = hl_prop_find(list, name);
    return e && e->type != PROP_STRING ? e->value.i : fallback;
}

/* The entry of that name, made (zeroed) when there is none. */
static prop_entry *entry_for(prop_list *list, const char *name)
{
    prop_entry *found = (prop_entry *)hl_prop_find(list, name);
    if (found) {
        if (found->type == PROP_STRING)
            free(found->value.s);
        memset(&found->value, 0, sizeof found->value);
        return found;
    }
    prop_entry *grown = realloc(list->entries, sizeof(prop_entry) * ((size_t)list->count + 1));
    if (!grown)
        return NULL;
    list->entries = grown;
    prop_entry *e = &grown[list->count++];
    memset(e, 0, sizeof *e);
    strncpy(e->name, name, ZARN_NAME_SIZE - 1);
    return e;
}

int hl_prop_set(prop_list *list, const char *name, int32_t type, int32_t value)
{
    prop_entry *e = entry_for(list, name);
    if (!e)
        return 0;
    e->type = type;
    e->value.i = value;
    return 1;
}

int hl_prop_set_float(prop_list *list, const char *name, uint32_t bits)
{
    prop_entry *e = entry_for(list, name);
    if (!e)
        return 0;
    e->type = PROP_FLOAT;
    e->value.bits = bits;
    return 1;
}

int hl_prop_set_string(prop_list *list, const char *name, const char *text)
{
    size_t length = strlen(text);
    char *copy = malloc(length + 1);
    if (!copy)
        return 0;
    memcpy(copy, text, length + 1);
    prop_entry *e = entry_for(list, name);
    if (!e) {
        free(copy);
        return 0;
    }
    e->type = PROP_STRING;
    e->value.s = copy;
    return 1;
}

void hl_props_free(prop_list *list)
{
    for (int32_t i = 0; list->entries && i < list->count; ++i)
        if (list->entries[i].type == PROP_STRING)
            free(list->entries[i].value.s);
    free(list->entries);
    list->entries = NULL;
    list->count = 0;
}

int hl_prop_set_hex(prop_list *list, const char *name, const uint8_t *bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    char *text = malloc(count * 2 + 1);
    if (!text)
        return 0;
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    text[count * 2] = '\0';
    int result = hl_prop_set_string(list, name, text);
    free(text);
    return result;
}

static int hex_digit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

int hl_prop_hex(const prop_list *list, const char *name, uint8_t *bytes, size_t count)
{
    const prop_entry *e = hl_prop_find(list, name);
    if (!e || e->type != PROP_STRING || !e->value.s || strlen(e->value.s) != count * 2)
        return 0;
    for (size_t i = 0; i < count; ++i) {
        int high = hex_digit(e->value.s[2 * i]), low = hex_digit(e->value.s[2 * i + 1]);
        if (high < 0 || low < 0)
            return 0;
        bytes[i] = (uint8_t)(high << 4 | low);
    }
    return 1;
}

/* ---- groups and frames ------------------------------------------------- */

static void free_frame(anim_frame *frame)
{
    const zarn_host_api *host = zarn_host();
    if (frame->image && host)
        host->delete_image(frame->image);
    frame->image = 0;
    hl_props_free(&frame->props);
}

static void free_group(anim_group *group)
{
    for (int32_t f = 0; group->frames && f < group->frame_count; ++f)
        free_frame(&group->frames[f]);
    free(group->frames);
    free(group->name);
    hl_props_free(&group->props);
    memset(group, 0, sizeof *group);
}

anim_group *hl_append_group(animation *doc, const char *name, int frame_count)
{
    anim_group group;
    memset(&group, 0, sizeof group);
    size_t length = strlen(name);
    group.name = malloc(length + 1);
    group.frames = frame_count > 0 ? calloc((size_t)frame_count, sizeof(anim_frame)) : NULL;
    anim_group *groups = NULL;
    if (group.name && (frame_count <= 0 || group.frames))
        groups = realloc(doc->groups, sizeof(anim_group) * ((size_t)doc->group_count + 1));
    if (!groups) {
        free(group.name);
        free(group.frames);
        return NULL;
    }
    memcpy(group.name, name, length + 1);
    group.frame_count = frame_count > 0 ? frame_count : 0;
    doc->groups = groups;
    groups[doc->group_count] = group;
    return &groups[doc->group_count++];
}

void hl_drop_groups(animation *doc, int first, int file_props)
{
    for (int32_t g = first; doc->groups && g < doc->group_count; ++g)
        free_group(&doc->groups[g]);
    if (doc->groups && first < doc->group_count)
        doc->group_count = first;
    if (doc->group_count == 0) {
        free(doc->groups);
        doc->groups = NULL;
    }
    if (file_props)
        hl_props_free(&doc->props);
}

int hl_resize_frames(anim_group *group, int count)
{
    if (count < 1)
        return 0;
    for (int32_t f = count; f < group->frame_count; ++f)
        free_frame(&group->frames[f]);
    if (count < group->frame_count) {
        group->frame_count = count;
        return 1;
    }
    anim_frame *grown = realloc(group->frames, sizeof(anim_frame) * (size_t)count);
    if (!grown)
        return 0;
    memset(grown + group->frame_count, 0,
           sizeof(anim_frame) * (size_t)(count - group->frame_count));
    group->frames = grown;
    group->frame_count = count;
    return 1;
}

/* ---- images ------------------------------------------------------------ */

uint32_t hl_new_image(const zarn_host_api *host, int format, int width, int height,
                      const void *pixels)
{
    /* A new image is 1 × 1: it takes the layout first, then grows to the size,
     * after which set_data fills exactly width × height pixels of it. */
    uint32_t image = host->gen_image();
    host->set_origin_upper_left();
    if (host->convert(format) && host->enlarge_canvas(width, height) &&
        host->get_width() == width && host->get_height() == height &&
        host->get_format() == format && host->set_data(pixels))
        return image;
    host->delete_image(image);
    return 0;
}

int hl_set_indexed(const zarn_host_api *host, anim_frame *frame, int width, int height,
                   const uint8_t *indices, const rgba_palette *palette, int count)
{
    uint32_t image = hl_new_image(host, ZARN_PIXEL_INDEX, width, height, indices);
    if (!image)
        return 0;
    /* The host looks indices up unchecked when it converts: a picture using
     * indices past the end of a short palette gets it filled up with black. */
    size_t n = (size_t)width * (size_t)height;
    uint8_t largest = 0;
    for (size_t i = 0; i < n; ++i)
        if (indices[i] > largest)
            largest = indices[i];
    if (count < 256 && largest >= count) {
        rgba_palette padded[256];
        memcpy(padded, palette, sizeof(rgba_palette) * (size_t)(count > 0 ? count : 0));
        for (int i = count > 0 ? count : 0; i < 256; ++i)
            padded[i] = (rgba_palette){0, 0, 0, 255};
        host->set_palette(padded, 256);
    } else {
        host->set_palette(palette, count);
    }
    if (frame->image)
        host->delete_image(frame->image);
    frame->image = image;
    host->bind_image(image);
    return 1;
}

int hl_image_size(const zarn_host_api *host, uint32_t image, int *width, int *height)
{
    host->bind_image(image);
    *width = host->get_width();
    *height = host->get_height();
    return *width > 0 && *height > 0;
}

int hl_image_palette(const zarn_host_api *host, uint32_t image, rgba_palette *palette)
{
    host->bind_image(image);
    if (host->get_format() != ZARN_PIXEL_INDEX)
        return 0;
    int count = host->get_palette_count();
    if (count < 1 || count > 256 || !host->convert_palette(ZARN_PIXEL_RGBA))
        return 0;
    const uint8_t *entries = host->get_palette();
    if (!entries)
        return 0;
    memcpy(palette, entries, sizeof(rgba_palette) * (size_t)count);
    return count;
}

uint8_t *hl_image_rgba(const zarn_host_api *host, uint32_t image, int *width, int *height)
{
    /* Converting must not change the document's image, so a copy is read. */
    uint32_t copy = host->gen_image();
    uint8_t *pixels = NULL;
    if (host->copy_image(image) && host->convert(ZARN_PIXEL_RGBA) &&
        host->get_format() == ZARN_PIXEL_RGBA) {
        *width = host->get_width();
        *height = host->get_height();
        const uint8_t *data = host->get_data();
        size_t size = (size_t)(*width > 0 ? *width : 0) * (size_t)(*height > 0 ? *height : 0) * 4;
        if (data && size && (pixels = malloc(size)) != NULL)
            memcpy(pixels, data, size);
    }
    host->delete_image(copy);
    host->bind_image(image);
    return pixels;
}

/* ---- colours ----------------------------------------------------------- */

int hl_nearest_colour(const rgba_palette *palette, int count, int r, int g, int b, int a)
{
    int best = 0;
    int64_t best_distance = 2 * ((int64_t)r * r + (int64_t)g * g + (int64_t)b * b);
    for (int i = 0; i < count; ++i) {
        const rgba_palette *e = &palette[i];
        if (a == 0) {
            if (e->alpha == 0)
                return i;
            continue;
        }
        int64_t dr = e->red - (int64_t)r, dg = e->green - (int64_t)g, db = e->blue - (int64_t)b;
        int64_t d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            if (d == 0)
                return i;
            best = i;
            best_distance = d;
        }
    }
    return best;
}

static int same_colour(const rgba_palette *target, const rgba_palette *own)
{
    return target->red == own->red && target->green == own->green && target->blue == own->blue &&
           (own->alpha != 0 || target->alpha == 0);
}

/* Each distinct colour is matched once; past the table's size the rest are
 * matched one by one, which is slow but still right. */
enum { colour_slots = 4096 };
typedef struct colour_cache {
    uint32_t keys[colour_slots];
    uint8_t values[colour_slots];
    int used;
} colour_cache;

static uint32_t colour_key(const uint8_t *p)
{
    /* All that matching looks at of alpha is whether it is 0. */
    return ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2] | (p[3] == 0 ? 1u << 24 : 0)) + 1;
}

static uint8_t cached_match(colour_cache *cache, const uint8_t *p, const rgba_palette *palette,
                            int count)
{
    uint32_t key = colour_key(p);
    uint32_t slot = (key * 2654435761u) >> 20;
    while (cache->keys[slot] && cache->keys[slot] != key)
        slot = (slot + 1) & (colour_slots - 1);
    if (cache->keys[slot])
        return cache->values[slot];
    uint8_t index = (uint8_t)hl_nearest_colour(palette, count, p[0], p[1], p[2], p[3]);
    if (cache->used < colour_slots / 2) {
        cache->keys[slot] = key;
        cache->values[slot] = index;
        ++cache->used;
    }
    return index;
}

static int remap_indexed(const zarn_host_api *host, anim_frame *frame, const rgba_palette *palette,
                         int count)
{
    rgba_palette own[256];
    int own_count = hl_image_palette(host, frame->image, own);
    host->bind_image(frame->image);
    if (own_count == count && memcmp(own, palette, sizeof(rgba_palette) * (size_t)count) == 0)
        return 1;
    uint8_t map[256];
    for (int j = 0; j < 256; ++j) {
        if (j >= own_count)
            map[j] = (uint8_t)(j < count ? j : 0); /* no colour behind it: keep it in range */
        else if (j < count && same_colour(&palette[j], &own[j]))
            map[j] = (uint8_t)j;
        else
            map[j] = (uint8_t)hl_nearest_colour(palette, count, own[j].red, own[j].green,
                                                own[j].blue, own[j].alpha);
    }
    uint8_t *pixels = host->get_data();
    if (!pixels)
        return 0;
    size_t n = (size_t)host->get_width() * (size_t)host->get_height();
    for (size_t i = 0; i < n; ++i)
        pixels[i] = map[pixels[i]];
    host->set_palette(palette, count);
    return 1;
}

int hl_remap_frame(const zarn_host_api *host, anim_frame *frame, const rgba_palette *palette,
                   int count)
{
    host->bind_image(frame->image);
    if (host->get_format() == ZARN_PIXEL_INDEX)
        return remap_indexed(host, frame, palette, count);
    int width = 0, height = 0;
    uint8_t *rgba = hl_image_rgba(host, frame->image, &width, &height);
    if (!rgba)
        return 0;
    size_t n = (size_t)width * (size_t)height;
    uint8_t *indices = malloc(n);
    colour_cache *cache = calloc(1, sizeof *cache);
    int result = 0;
    if (indices && cache) {
        for (size_t i = 0; i < n; ++i)
            indices[i] = cached_match(cache, rgba + 4 * i, palette, count);
        result = hl_set_indexed(host, frame, width, height, indices, palette, count);
    }
    free(cache);
    free(indices);
    free(rgba);
    return result;
}

int hl_exact_palette(const uint8_t *rgba, size_t n, rgba_palette *palette, uint8_t *indices)
{
    uint32_t keys[1024];
    uint8_t places[1024];
    memset(keys, 0, sizeof keys);
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *p = rgba + 4 * i;
        uint32_t key = ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]) + 1;
        uint32_t slot = (key * 2654435761u) >> 22;
        while (keys[slot] && keys[slot] != key)
            slot = (slot + 1) & 1023;
        if (!keys[slot]) {
            if (count == 256)
                return 0;
            keys[slot] = key;
            places[slot] = (uint8_t)count;
            palette[count].red = p[0];
            palette[count].green = p[1];
            palette[count].blue = p[2];
            palette[count].alpha = 255;
            ++count;
        }
        indices[i] = places[slot];
    }
    return count;
}

int hl_own_palette(const zarn_host_api *host, anim_frame *frame, rgba_palette *palette)
{
    int count = hl_image_palette(host, frame->image, palette);
    if (count > 0)
        return count;
    int width = 0, height = 0;
    uint8_t *rgba = hl_image_rgba(host, frame->image, &width, &height);
    if (!rgba)
        return 0;
    size_t n = (size_t)width * (size_t)height;
    uint8_t *indices = malloc(n);
    if (indices && (count = hl_exact_palette(rgba, n, palette, indices)) > 0 &&
        hl_set_indexed(host, frame, width, height, indices, palette, count)) {
        free(indices);
        free(rgba);
        return count;
    }
    free(indices);
    free(rgba);
    /* More colours than a palette holds: the host's quantiser picks them. */
    uint32_t copy = host->gen_image();
    count = 0;
    if (host->copy_image(frame->image) && host->convert(ZARN_PIXEL_INDEX) &&
        host->get_format() == ZARN_PIXEL_INDEX) {
        count = hl_image_palette(host, copy, palette);
        for (int i = 0; i < count; ++i)
            palette[i].alpha = 255;
        if (count > 0)
            host->set_palette(palette, count);
    }
    if (count > 0) {
        host->delete_image(frame->image);
        frame->image = copy;
    } else {
        host->delete_image(copy);
    }
    host->bind_image(frame->image);
    return count;
}

int hl_mips_match(const zarn_host_api *host, const anim_group *group)
{
    int width, height;
    if (group->frame_count != 4 || !hl_image_size(host, group->frames[0].image, &width, &height))
        return 0;
    for (int i = 1; i < 4; ++i) {
        int w, h;
        hl_image_size(host, group->frames[i].image, &w, &h);
        if (h != (int)((unsigned)height >> i) || w != (int)((unsigned)width >> i))
            return 0;
    }
    return 1;
}

/* Each pixel the average of the 2 × 2 block below it; an odd last row or
 * column of the larger level is left out, as halving the side drops it. */
static void halve(const uint8_t *from, int from_width, uint8_t *to, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                const uint8_t *p =
                    from + ((size_t)(2 * y) * (size_t)from_width + (size_t)(2 * x)) * 4;
                size_t row = (size_t)from_width * 4;
                int sum = p[c] + p[4 + c] + p[row + c] + p[row + 4 + c];
                to[((size_t)y * (size_t)width + (size_t)x) * 4 + (size_t)c] =
                    (uint8_t)((sum + 2) / 4);
            }
}

int hl_rebuild_mips(const zarn_host_api *host, anim_group *group)
{
    int width = 0, height = 0;
    uint8_t *level = hl_image_rgba(host, group->frames[0].image, &width, &height);
    if (!level)
        return 0;
    if ((width >> 3) < 1 || (height >> 3) < 1 || !hl_resize_frames(group, 4)) {
        free(level);
        return 0;
    }
    int result = 1, w = width, h = height;
    for (int i = 1; i < 4 && result; ++i) {
        int next_w = w >> 1, next_h = h >> 1;
        uint8_t *next = malloc((size_t)next_w * (size_t)next_h * 4);
        uint32_t image = 0;
        if (next) {
            halve(level, w, next, next_w, next_h);
            image = hl_new_image(host, ZARN_PIXEL_RGBA, next_w, next_h, next);
        }
        free(level);
        level = next;
        w = next_w;
        h = next_h;
        if (!image) {
            result = 0;
            break;
        }
        anim_frame *frame = &group->frames[i];
        if (frame->image)
            host->delete_image(frame->image);
        frame->image = image;
    }
    free(level);
    return result;
}
