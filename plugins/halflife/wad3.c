/*
 * Half-Life WAD3 texture archives: the WAD2 directory layout, but every
 * picture carries its own palette behind its pixels. One group per entry,
 * named after it, its kind in "Entry Type" (the directory code less 0x42, as
 * for WAD2: 0 a picture, 1 a texture, 4 a font, -2 a spray decal, which is
 * laid out as a texture). What an entry holds past its palette within its
 * stored size is kept, unless it is what a save puts there anyway.
 */
#define ZARN_PLUGIN 1
#include "hl_doc.h"
#include "hl_formats.h"
#include "hl_io.h"
#include "hl_texture_palette.h"

#include "formats/quake/texture_name_rule.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    header_size = 12,    /* magic, entry count, directory offset */
    dir_entry_size = 32, /* data offset, stored size, full size, type, compression, pad, name */
    entry_type_at = 12,
    compression_at = 13,
    name_at = 16,
    name_size = 16,
    miptex_header_size = 40, /* name, width, height, four level offsets */
    font_header_size = 16,   /* width, height, row count, row height */
    font_records = 256,
    font_record_size = 4, /* start offset and width, 16 bits each */
    /* Every font's picture is 256 pixels wide. In the layout the engine
     * reads, the width field counts its 16-pixel columns and the entry ends
     * 64 bytes past a palette of 256 colours whose count is given in bytes;
     * in the older one (the console font of a gfx.wad) the width field is a
     * character-cell hint that plays no part in the layout. */
    font_picture_width = 256,
    font_column_width = 16,
    font_tail_size = 64,
    palette_bytes = 768,
    /* Past this, bytes trailing an entry are not kept: a save writes the
     * usual padding in their place. No real file comes near it. */
    max_kept_trailing = 1 << 20,
    /* Texture archives hold hundreds of entries, a few thousand at most; the
     * bound keeps a small hostile directory from becoming a document of
     * millions of images. */
    max_entries = 65536
};

enum {
    code_decal = 0x40,
    code_picture = 0x42,
    code_texture = 0x43,
    code_font = 0x46,
    code_base = 0x42
};
enum { type_decal = -2, type_picture = 0, type_texture = 1, type_quake_texture = 2, type_font = 4 };
/* Values of "Font Layout". */
enum { font_layout_columns = 0, font_layout_fixed = 1 };

static const char magic[4] = {'W', 'A', 'D', '3'};

int hl_wad3_magic(const uint8_t *head, size_t size)
{
    return size >= sizeof magic && memcmp(head, magic, sizeof magic) == 0;
}

/* ---- reading ------------------------------------------------------------ */

static int side_ok(int32_t side) { return side >= 1 && side <= hl_max_side; }

/* The palette behind a picture: a 16-bit count, 1 to 256, then RGB triples.
 * Where `bytes_allowed` is set, a count of 257 to 768 divisible by 3 counts
 * bytes rather than colours (`in_bytes` tells which it was). */
static int read_palette(hl_reader *in, rgba_palette *palette, int bytes_allowed, int *in_bytes)
{
    int16_t count = hl_i16(in);
    *in_bytes = bytes_allowed && count > 256 && count <= palette_bytes && count % 3 == 0;
    if (*in_bytes)
        count = (int16_t)(count / 3);
    if (count < 1 || count > 256)
        return 0;
    const uint8_t *rgb = hl_take(in, (size_t)count * 3);
    if (!rgb)
        return 0;
    for (int i = 0; i < count; ++i)
        palette[i] = (rgba_palette){rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
    return count;
}

static const uint8_t *take_pixels(hl_reader *in, int32_t width, int32_t height)
{
    if (!side_ok(width) || !side_ok(height))
        return NULL;
    return hl_take(in, (size_t)width * (size_t)height);
}

static int read_texture(const zarn_host_api *host, hl_reader *in, anim_group *group)
{
    const uint8_t *header = hl_take(in, miptex_header_size);
    if (!header)
        return 0;
    int32_t width = hl_i32_at(header + 16), height = hl_i32_at(header + 20);
    /* Every level must hold a pixel; the engine's textures are multiples of 16. */
    if (!side_ok(width) || !side_ok(height) || (width >> 3) < 1 || (height >> 3) < 1)
        return 0;
    /* The levels follow the header one after another, as the engine lays
     * them out; the stored offsets are not consulted. */
    const uint8_t *levels[4];
    for (int i = 0; i < 4; ++i)
        if (!(levels[i] = take_pixels(in, width >> i, height >> i)))
            return 0;
    rgba_palette palette[256];
    int in_bytes;
    int count = read_palette(in, palette, 0, &in_bytes);
    if (!count || !hl_resize_frames(group, 4))
        return 0;
    /* Half-Life's tools spell the name in the directory and in the texture
     * differently ("EMBEDDED", "embedded"); the texture's own is kept. */
    char name[name_size + 1];
    memcpy(name, header, name_size);
    name[name_size] = '\0';
    if (strcmp(name, group->name) != 0 &&
        !hl_prop_set_string(&group->props, HL_PROP_TEXTURE_NAME, name))
        return 0;
    for (int i = 0; i < 4; ++i)
        if (!hl_set_indexed(host, &group->frames[i], width >> i, height >> i, levels[i], palette,
                            count))
            return 0;
    return 1;
}

static int read_picture(const zarn_host_api *host, hl_reader *in, anim_group *group)
{
    int32_t width = hl_i32(in), height = hl_i32(in);
    const uint8_t *pixels = take_pixels(in, width, height);
    rgba_palette palette[256];
    int in_bytes;
    int count = pixels ? read_palette(in, palette, 0, &in_bytes) : 0;
    return count && hl_set_indexed(host, &group->frames[0], width, height, pixels, palette, count);
}

/* The entry's size in the layout the engine reads, a picture `columns`
 * columns wide; 0 when no picture of that size can be. */
static uint64_t columns_font_size(int32_t columns, int32_t height)
{
    if (columns < 1 || columns > hl_max_side / font_column_width || !side_ok(height))
        return 0;
    return font_header_size + font_records * font_record_size +
           (uint64_t)columns * font_column_width * (uint64_t)height + 2 + palette_bytes +
           font_tail_size;
}

static int read_font(const zarn_host_api *host, hl_reader *in, anim_group *group)
{
    int32_t width = hl_i32(in), height = hl_i32(in);
    int32_t row_count = hl_i32(in), row_height = hl_i32(in);
    const uint8_t *records = hl_take(in, font_records * font_record_size);
    /* The entry's size tells the layouts apart: only the newer one's adds up
     * from its width field. */
    int layout =
        columns_font_size(width, height) == in->size ? font_layout_columns : font_layout_fixed;
    int32_t picture_width =
        layout == font_layout_columns ? width * font_column_width : font_picture_width;
    const uint8_t *pixels = records ? take_pixels(in, picture_width, height) : NULL;
    rgba_palette palette[256];
    int in_bytes = 0;
    int count = pixels ? read_palette(in, palette, 1, &in_bytes) : 0;
    prop_list *props = &group->props;
    /* The character records are no picture; kept as text, they come back
     * unchanged when the font is saved. */
    return count && hl_prop_set(props, HL_PROP_FONT_LAYOUT, PROP_INTEGER, layout) &&
           (layout == font_layout_columns ||
            hl_prop_set(props, HL_PROP_CELL_WIDTH, PROP_INTEGER, width)) &&
           hl_prop_set(props, HL_PROP_PALETTE_IN_BYTES, PROP_BOOLEAN, in_bytes) &&
           hl_prop_set(props, HL_PROP_ROW_COUNT, PROP_INTEGER, row_count) &&
           hl_prop_set(props, HL_PROP_ROW_HEIGHT, PROP_INTEGER, row_height) &&
           hl_prop_set_hex(props, HL_PROP_CHARACTERS, records, font_records * font_record_size) &&
           hl_set_indexed(host, &group->frames[0], picture_width, height, pixels, palette, count);
}

/* How many zero bytes a save puts after an entry's `content` bytes when it
 * keeps none of its own: the engine's fonts end in 64, everything else is
 * padded to a multiple of 4, as Half-Life's tools lay entries out. */
static size_t usual_tail(const anim_group *group, uint8_t code, size_t content)
{
    if (code == code_font &&
        hl_prop_int(&group->props, HL_PROP_FONT_LAYOUT, font_layout_columns) == font_layout_columns)
        return font_tail_size;
    return (4 - content % 4) % 4;
}

/* The bytes between the entry's data and the end of its stored size, kept
 * unless they are the zeros a save writes there anyway. */
static int keep_tail(anim_group *group, uint8_t code, const hl_reader *in)
{
    const uint8_t *tail = in->data + in->at;
    size_t count = in->size - in->at;
    int zeros = 1;
    for (size_t i = 0; i < count && zeros; ++i)
        zeros = tail[i] == 0;
    if ((zeros && count == usual_tail(group, code, in->at)) || count > max_kept_trailing)
        return 1;
    return hl_prop_set_hex(&group->props, HL_PROP_TRAILING_DATA, tail, count);
}

/* One directory entry into one group; 0 when the entry cannot be read. An
 * entry of a kind this format does not hold fails the whole load rather than
 * being left out, so that a save cannot drop it unnoticed. */
static int read_entry(const zarn_host_api *host, const uint8_t *bytes, size_t size,
                      const uint8_t *record, animation *doc)
{
    int32_t data_offset = hl_i32_at(record), stored_size = hl_i32_at(record + 4);
    uint8_t code = record[entry_type_at];
    if (record[compression_at] != 0 || data_offset < 0 || stored_size < 0 ||
        (uint64_t)data_offset + (uint64_t)stored_size > size)
        return 0;
    if (code != code_decal && code != code_picture && code != code_texture && code != code_font)
        return 0;
    char name[name_size + 1];
    memcpy(name, record + name_at, name_size);
    name[name_size] = '\0';
    anim_group *group = hl_append_group(doc, name, 1);
    if (!group || !hl_prop_set(&group->props, "Entry Type", PROP_WAD_TYPE, code - code_base))
        return 0;
    hl_reader in;
    hl_reader_init(&in, bytes + data_offset, (size_t)stored_size);
    int read;
    switch (code) {
    case code_decal:
    case code_texture: read = read_texture(host, &in, group); break;
    case code_picture: read = read_picture(host, &in, group); break;
    default: read = read_font(host, &in, group); break;
    }
    return read && keep_tail(group, code, &in);
}

int hl_wad3_load(const char *file_name, animation *doc)
{
    const zarn_host_api *host = zarn_host();
    size_t size = 0;
    uint8_t *bytes = host ? hl_read_file(file_name, HL_MAX_FILE_SIZE, &size) : NULL;
    if (!bytes)
        return 0;
    int first = doc->group_count, had_props = doc->props.count > 0;
    int result = 0;
    if (size >= header_size && hl_wad3_magic(bytes, size)) {
        int32_t count = hl_i32_at(bytes + 4), dir_offset = hl_i32_at(bytes + 8);
        result = count >= 0 && count <= max_entries && dir_offset >= 0 &&
                 (uint64_t)dir_offset + (uint64_t)count * dir_entry_size <= size &&
                 hl_prop_set(&doc->props, "Version", PROP_INTEGER, 3);
        for (int32_t i = 0; result && i < count; ++i)
            result =
                read_entry(host, bytes, size, bytes + dir_offset + (size_t)i * dir_entry_size, doc);
    }
    free(bytes);
    if (!result)
        hl_drop_groups(doc, first, !had_props);
    return result;
}

/* ---- writing ------------------------------------------------------------ */

int hl_wad3_wanted(const char *file_name, const animation *doc)
{
    if (hl_has_suffix(file_name, ".wad3"))
        return 1;
    /* Under the name every WAD has, only a document read from a WAD3: a
     * Quake archive whose entry someone marked "Half Life Mip" is still a
     * Quake archive, which the built-in writer keeps as it is. */
    return hl_has_suffix(file_name, ".wad") && hl_prop_int(&doc->props, "Version", 0) == 3;
}

/* The directory code a group goes out as. A group without "Entry Type" is a
 * texture, what Half-Life archives are for; Quake's kinds go out as their
 * Half-Life cousins, and a value no kind has as a picture, so that its pixels
 * are kept rather than listed without data. */
static uint8_t group_code(const anim_group *group)
{
    switch (hl_prop_int(&group->props, "Entry Type", type_texture)) {
    case type_texture:
    case type_quake_texture: return code_texture;
    case type_decal: return code_decal;
    case type_font: return code_font;
    default: return code_picture;
    }
}

static void put_palette(hl_writer *out, const rgba_palette *palette, int count, int in_bytes)
{
    hl_put_i16(out, (int16_t)(in_bytes ? count * 3 : count));
    for (int i = 0; i < count; ++i) {
        uint8_t rgb[3] = {palette[i].red, palette[i].green, palette[i].blue};
        hl_put(out, rgb, 3);
    }
}

/* The frame's indices, which it holds once remapped. */
static int put_indices(const zarn_host_api *host, hl_writer *out, const anim_frame *frame,
                       int width, int height)
{
    host->bind_image(frame->image);
    const uint8_t *pixels = host->get_data();
    if (host->get_format() != ZARN_PIXEL_INDEX || host->get_width() != width ||
        host->get_height() != height || !pixels)
        return 0;
    hl_put(out, pixels, (size_t)width * (size_t)height);
    return 1;
}

/* The name the texture's own header carries: the one it was read with, else
 * the group's. */
static const char *texture_name(const anim_group *group)
{
    const prop_entry *kept = hl_prop_find(&group->props, HL_PROP_TEXTURE_NAME);
    return kept && kept->type == PROP_STRING && kept->value.s ? kept->value.s : group->name;
}

static int write_texture(const zarn_host_api *host, hl_writer *out, anim_group *group)
{
    rgba_palette palette[256];
    const char *name = texture_name(group);
    if (!hl_texture_levels(host, group, name, palette))
        return 0;
    int width, height;
    hl_image_size(host, group->frames[0].image, &width, &height);
    size_t start = out->size;
    hl_put_name16(out, name);
    hl_put_i32(out, width);
    hl_put_i32(out, height);
    size_t offset = miptex_header_size;
    for (int i = 0; i < 4; ++i) {
        hl_put_i32(out, (int32_t)offset);
        offset += (size_t)(width >> i) * (size_t)(height >> i);
    }
    for (int i = 0; i < 4; ++i)
        if (!put_indices(host, out, &group->frames[i], width >> i, height >> i))
            return 0;
    put_palette(out, palette, 256, 0);
    return out->size > start;
}

static int write_picture(const zarn_host_api *host, hl_writer *out, anim_group *group)
{
    int width, height;
    if (!hl_image_size(host, group->frames[0].image, &width, &height))
        return 0;
    rgba_palette palette[256];
    int count = hl_own_palette(host, &group->frames[0], palette);
    if (!count)
        return 0;
    hl_put_i32(out, width);
    hl_put_i32(out, height);
    if (!put_indices(host, out, &group->frames[0], width, height))
        return 0;
    put_palette(out, palette, count, 0);
    return 1;
}

/* A font read from a file goes out in its layout; one made here in the
 * layout the engine reads, its palette filled up to 256 colours. The picture
 * must be 256 pixels wide in the older layout, a multiple of 16 in the other. */
static int write_font(const zarn_host_api *host, hl_writer *out, anim_group *group)
{
    const prop_list *props = &group->props;
    uint8_t records[font_records * font_record_size];
    memset(records, 0, sizeof records);
    /* A font made here has no character records yet: they go out as zeros.
     * Records that are there but damaged refuse the save. */
    if (hl_prop_find(props, HL_PROP_CHARACTERS) &&
        !hl_prop_hex(props, HL_PROP_CHARACTERS, records, sizeof records))
        return 0;
    int made_here = !hl_prop_find(props, HL_PROP_FONT_LAYOUT);
    int32_t layout = hl_prop_int(props, HL_PROP_FONT_LAYOUT, font_layout_columns);
    int width, height;
    if (!hl_image_size(host, group->frames[0].image, &width, &height))
        return 0;
    int32_t width_field;
    if (layout == font_layout_columns && width % font_column_width == 0)
        width_field = width / font_column_width;
    else if (layout == font_layout_fixed && width == font_picture_width)
        width_field = hl_prop_int(props, HL_PROP_CELL_WIDTH, font_column_width);
    else
        return 0;
    rgba_palette palette[256];
    int count = hl_own_palette(host, &group->frames[0], palette);
    if (!count)
        return 0;
    if (made_here) {
        for (int i = count; i < 256; ++i)
            palette[i] = (rgba_palette){0, 0, 0, 255};
        count = 256;
    }
    hl_put_i32(out, width_field);
    hl_put_i32(out, height);
    hl_put_i32(out, hl_prop_int(props, HL_PROP_ROW_COUNT, 1));
    hl_put_i32(out, hl_prop_int(props, HL_PROP_ROW_HEIGHT, height));
    hl_put(out, records, sizeof records);
    if (!put_indices(host, out, &group->frames[0], width, height))
        return 0;
    put_palette(out, palette, count, hl_prop_int(props, HL_PROP_PALETTE_IN_BYTES, made_here));
    return 1;
}

/* What follows the entry's data: the bytes it was read with, or the usual
 * zeros. Kept bytes that are not hex refuse the save. */
static int put_tail(hl_writer *out, const anim_group *group, uint8_t code, size_t content)
{
    const prop_entry *kept = hl_prop_find(&group->props, HL_PROP_TRAILING_DATA);
    if (!kept) {
        hl_put_zeros(out, usual_tail(group, code, content));
        return 1;
    }
    size_t length = kept->type == PROP_STRING && kept->value.s ? strlen(kept->value.s) : 1;
    uint8_t *bytes = length % 2 == 0 ? malloc(length / 2 + 1) : NULL;
    int result = bytes && hl_prop_hex(&group->props, HL_PROP_TRAILING_DATA, bytes, length / 2);
    if (result)
        hl_put(out, bytes, length / 2);
    free(bytes);
    return result;
}

/* Why the entry of that group could not be written, naming it. */
static void refuse_entry(const char *name)
{
    char reason[96];
    snprintf(reason, sizeof reason, "its entry \"%.16s\" cannot be written as a WAD3 entry",
             name ? name : "");
    hl_fail(reason);
}

int hl_wad3_save(const char *file_name, animation *doc)
{
    const zarn_host_api *host = zarn_host();
    if (!host)
        return 0;
    if (doc->group_count <= 0 || !doc->groups || !doc->groups[0].frames) {
        hl_fail("it holds no picture");
        return 0;
    }
    /* A picture that had no name ("[no group]") is no texture a map can use:
     * it is named as the program's own archives name it. */
    if (!zarn_give_texture_names(doc, file_name)) {
        hl_fail_out_of_memory();
        return 0;
    }
    hl_writer out, directory;
    hl_writer_init(&out);
    hl_writer_init(&directory);
    hl_put(&out, magic, sizeof magic);
    hl_put_i32(&out, 0); /* entry count and directory offset, known at the end */
    hl_put_i32(&out, 0);
    int32_t entries = 0;
    int result = 1;
    for (int32_t g = 0; result && g < doc->group_count; ++g) {
        anim_group *group = &doc->groups[g];
        /* The directory has no way to list an entry without data. */
        if (group->frame_count <= 0 || !group->frames)
            continue;
        uint8_t code = group_code(group);
        size_t start = out.size;
        switch (code) {
        case code_decal:
        case code_texture: result = write_texture(host, &out, group); break;
        case code_font: result = write_font(host, &out, group); break;
        default: result = write_picture(host, &out, group); break;
        }
        result = result && put_tail(&out, group, code, out.size - start);
        if (!result)
            refuse_entry(group->name);
        size_t length = out.size - start;
        hl_put_i32(&directory, (int32_t)start);
        hl_put_i32(&directory, (int32_t)length);
        hl_put_i32(&directory, (int32_t)length);
        hl_put_u8(&directory, code);
        hl_put_u8(&directory, 0); /* compression */
        hl_put_i16(&directory, 0);
        hl_put_name16(&directory, group->name);
        ++entries;
    }
    /* Offsets are 32-bit: an archive past 2 GiB cannot be addressed. */
    if (result && out.size + directory.size > (size_t)INT32_MAX) {
        hl_fail("a WAD3 archive cannot be larger than 2 GiB");
        result = 0;
    }
    if (result && (out.failed || directory.failed))
        hl_fail_out_of_memory();
    hl_patch_i32(&out, 4, entries);
    hl_patch_i32(&out, 8, (int32_t)out.size);
    hl_put(&out, directory.data, directory.size);
    result = result && !out.failed && !directory.failed &&
             hl_write_replacing(file_name, out.data, out.size);
    hl_writer_free(&out);
    hl_writer_free(&directory);
    return result;
}
