#include "formats/quake/mip_lump.h"
#include "formats/quake/texture_name.h"

#include "desktop/desktop.h"
#include "doc/animation.h"
#include "doc/frame_image.h"
#include "doc/prop_list.h"
#include "formats/handler_failure.h"
#include "formats/quake/game_palette.h"
#include "formats/quake/palette.h"
#include "formats/quake/quake_handlers.h"
#include "formats/replacing_file.h"
#include "imaging/host_api.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zarn::api;

namespace {

// Levels shift logically: the header's sizes are taken as unsigned.
int level_side(int side, int level)
{
    return static_cast<int>(static_cast<uint32_t>(side) >> level);
}

constexpr const char *lmp_format = "Quake Lmp (*.lmp)";
constexpr const char *mip_format = "Quake Mip (*.mip)";

bool save_bytes(const char *file_name, const zarn::byte_writer &out)
{
    if (zarn::write_file_replacing(file_name, out.bytes.data(), out.bytes.size()))
        return true;
    zarn::fail_system(errno);
    return false;
}

// What the question calls the texture: its group's name, or for a picture
// that never had one the name it is saved under.
std::string texture_name(const anim_group &group, const char *file_name)
{
    if (group.name && *group.name && std::strcmp(group.name, no_group_name) != 0)
        return group.name;
    const char *slash = std::strrchr(file_name, '/');
    std::string stem = slash ? slash + 1 : file_name;
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0)
        stem.resize(dot);
    return stem;
}

bool is_colormap_name(const char *file_name)
{
    return std::strstr(file_name, colormap_file_marker) != nullptr;
}

// A colour map's bytes after its table, as the file properties keep them:
// the game's own carries one (the fullbright count), and a tool's few bytes
// more are kept too, but a file far past that is no colour map.
constexpr size_t max_colormap_tail = 65536;

std::string hex_text(const uint8_t *bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

void put_hex_bytes(zarn::byte_writer &out, const char *text)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        out.put_u8(static_cast<uint8_t>(high << 4 | low));
    }
}

void keep_colormap_tail(animation *doc, const uint8_t *tail, size_t count)
{
    if (count == 0)
        return;
    prop_set(&doc->props, prop_names::fullbrights, tail[0], PROP_INTEGER);
    if (count > 1)
        prop_set_string(&doc->props, prop_names::trailing_data,
                        hex_text(tail + 1, count - 1).c_str());
}

void put_colormap_tail(zarn::byte_writer &out, const animation *doc)
{
    if (prop_find(&doc->props, prop_names::fullbrights) == 0)
        return;
    out.put_u8(static_cast<uint8_t>(prop_get_int(&doc->props, prop_names::fullbrights) & 0xFF));
    int at = prop_find(&doc->props, prop_names::trailing_data);
    if (at > 0 && doc->props.entries[at - 1].type == PROP_STRING &&
        doc->props.entries[at - 1].value.s)
        put_hex_bytes(out, doc->props.entries[at - 1].value.s);
}

void give_game_palette(animation *doc)
{
    for (int g = 0; g < doc->group_count; ++g)
        for (int f = 0; f < doc->groups[g].frame_count; ++f) {
            anim_bind_frame(doc, g, f);
            api().set_palette(game_palette(), 256);
        }
}

// Loads that fail leave the document as they found it, so the dispatch can
// hand it on to the next loader.
void drop_last_group(animation *doc)
{
    int cur_group = 0, cur_frame = 0;
    anim_delete_group(doc, doc->group_count - 1, &cur_group, &cur_frame);
}

// The file's first `head` bytes (all of a shorter file), then the further
// bytes `plan` finds the head promises, and never more than the file has: a
// header that claims a small picture costs a small read, however large the
// file. `plan` gets the head (only when the file has all of it) and the
// file's size; false refuses the file (the reason noted) with nothing more read.
template <typename plan_fn>
bool read_as_header_says(const char *file_name, size_t head, plan_fn plan,
                         std::vector<uint8_t> &bytes)
{
    zarn::input_file file(file_name);
    if (!file.ok() || !file.read_up_to(bytes, head))
        return false;
    uint64_t more = 0;
    if (bytes.size() == head && !plan(bytes, file.size(), more))
        return false;
    return file.read_up_to(bytes, more);
}

// Reads what `plan` bounds (read_as_header_says) into a new "[no group]"
// group with `fill`; the new group, or null (and the document as it was)
// when the file cannot be read.
template <typename plan_fn, typename fill_fn>
anim_group *load_into_new_group(const char *file_name, animation *doc, size_t head, plan_fn plan,
                                fill_fn fill)
{
    std::vector<uint8_t> bytes;
    if (!read_as_header_says(file_name, head, plan, bytes))
        return nullptr;
    zarn::byte_reader in(bytes);
    anim_group *group = anim_append_group(doc, no_group_name);
    if (!group)
        return nullptr;
    if (!fill(in, group)) {
        drop_last_group(doc);
        return nullptr;
    }
    return &doc->groups[doc->group_count - 1];
}

bool side_accepted(int32_t side) { return side > 0 && side <= max_pixel_side; }

// The bytes of the four levels a mip header of these sides promises; 0 for
// sides it cannot have.
uint64_t miptex_levels_size(int32_t width, int32_t height)
{
    if (!side_accepted(width) || !side_accepted(height))
        return 0;
    uint64_t levels = 0;
    for (int i = 0; i < miptex_layout::level_count; ++i)
        levels += static_cast<uint64_t>(level_side(width, i)) *
                  static_cast<uint64_t>(level_side(height, i));
    return levels;
}

int32_t i32_at(const std::vector<uint8_t> &bytes, size_t at)
{
    zarn::byte_reader in(bytes);
    int32_t value = 0;
    in.seek(at);
    in.read_i32(value);
    return value;
}

// A mip texture is read as far as its header and four levels; what a file
// carries after them is not kept.
bool plan_miptex(const std::vector<uint8_t> &head, uint64_t, uint64_t &more)
{
    more = miptex_levels_size(i32_at(head, miptex_layout::width_at),
                              i32_at(head, miptex_layout::height_at));
    return true;
}

// A lump is read as far as its pixels; what a file carries after them is not kept.
bool plan_lump(const std::vector<uint8_t> &head, uint64_t, uint64_t &more)
{
    const int32_t width = i32_at(head, 0), height = i32_at(head, 4);
    more = side_accepted(width) && side_accepted(height)
               ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height)
               : 0;
    return true;
}

bool first_group_writable(const animation *doc)
{
    return doc->group_count > 0 && doc->groups[0].frames != nullptr;
}

} // namespace

std::string name16(const char *field)
{
    return std::string(field, strnlen(field, miptex_layout::name_size));
}

void put_name16(zarn::byte_writer &out, const char *name)
{
    char field[miptex_layout::name_size] = {};
    // A 16-character name fills the field with no terminator, as the game reads it.
    if (name)
        std::memcpy(field, name, strnlen(name, sizeof field));
    out.put(field, sizeof field);
}

bool miptex_size_unsafe(int width, int height) { return width % 16 != 0 || height % 16 != 0; }

std::string mip_size_question(const std::vector<unsafe_texture> &textures)
{
    // A WAD of hundreds of odd textures still asks a question one can read.
    constexpr size_t most_named = 10;
    auto described = [](const unsafe_texture &t, bool size_apart) {
        const std::string size = std::to_string(t.width) + "\xC3\x97" + std::to_string(t.height);
        return "\"" + t.name + "\"" + (size_apart ? " (" + size + ")" : " is " + size);
    };
    const std::string rule = "should be at least 16x16 and a multiple of 16)?";
    if (textures.size() == 1)
        return "The texture " + described(textures[0], false) +
               ". Do you really want to save a miptex that will crash Quake (" + rule;
    std::string list;
    for (size_t i = 0; i < textures.size() && i < most_named; ++i)
        list += (i ? ", " : "") + described(textures[i], true);
    if (textures.size() > most_named)
        list += " and " + std::to_string(textures.size() - most_named) + " more";
    return "These textures are not multiples of 16: " + list +
           ". Do you really want to save miptex that will crash Quake (each " + rule;
}

size_t write_raw_pixels(zarn::byte_writer &out, uint32_t image)
{
    api().bind_image(image);
    return write_raw_pixels(out, image, api().get_width(), api().get_height());
}

size_t write_raw_pixels(zarn::byte_writer &out, uint32_t image, int width, int height)
{
    api().bind_image(image);
    remap_to_palette(game_palette(), 256);
    if (width <= 0 || height <= 0)
        return 0;
    // Only an indexed image has one byte per pixel to copy; one DevIL could not
    // convert is written as zeros rather than as a slice of its channels.
    const uint8_t *pixels = api().get_format() == ZARN_PIXEL_INDEX ? api().get_data() : nullptr;
    size_t have_width = pixels ? static_cast<size_t>(std::max(api().get_width(), 0)) : 0;
    size_t have_height = pixels ? static_cast<size_t>(std::max(api().get_height(), 0)) : 0;
    auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    size_t start = out.position();
    // The usual case, the rows one block of the size asked: appended as they
    // are, with no zeros written first only to be written over.
    if (have_width == w && have_height == h) {
        out.bytes.insert(out.bytes.end(), pixels, pixels + w * h);
        return w * h;
    }
    out.bytes.resize(start + w * h, 0);
    size_t copy_width = std::min(w, have_width);
    if (copy_width == w && have_width == w)
        std::memcpy(&out.bytes[start], pixels, w * std::min(h, have_height));
    else
        for (size_t y = 0; y < std::min(h, have_height); ++y)
            std::memcpy(&out.bytes[start + y * w], pixels + y * have_width, copy_width);
    return w * h;
}

size_t write_lump(zarn::byte_writer &out, uint32_t image)
{
    api().bind_image(image);
    int width = api().get_width();
    int height = api().get_height();
    out.put_i32(width);
    out.put_i32(height);
    return write_raw_pixels(out, image, width, height) + lump_header_size;
}

size_t write_miptex(zarn::byte_writer &out, anim_group *group)
{
    size_t start = out.position();
    api().bind_image(group->frames[0].image);
    int width = api().get_width();
    int height = api().get_height();
    // The header keeps the name the texture was read with.
    int kept = prop_find(&group->props, prop_names::texture_name);
    const prop_entry *own = kept > 0 ? &group->props.entries[kept - 1] : nullptr;
    put_name16(out, own && own->type == PROP_STRING && own->value.s ? own->value.s : group->name);
    out.put_i32(width);
    out.put_i32(height);
    for (int i = 0; i < miptex_layout::level_count; ++i)
        out.put_i32(0);

    // Hand-made levels are kept when they halve exactly as the engine expects.
    bool keep = group->frame_count == miptex_layout::level_count;
    for (int i = 0; keep && i < miptex_layout::level_count; ++i) {
        // A level that shifts to nothing has no pixels to differ in.
        if (level_side(height, i) == 0 || level_side(width, i) == 0)
            continue;
        api().bind_image(group->frames[i].image);
        keep = api().get_height() == level_side(height, i) &&
               api().get_width() == level_side(width, i);
    }
    if (!keep) {
        // The chain is scaled from an RGBA frame 0, but level 0 keeps the
        // indices frame 0 already has: matching its colours anew would move
        // pixels between the palette's duplicate colours.
        uint32_t base = group->frames[0].image;
        api().bind_image(base);
        remap_to_palette(game_palette(), 256);
        uint32_t level0 = api().gen_image();
        api().copy_image(base);
        group_make_mip_chain(group, miptex_layout::level_count - 1);
        api().bind_image(group->frames[0].image);
        api().copy_image(level0);
        api().delete_image(level0);
    }

    for (int i = 0; i < miptex_layout::level_count; ++i) {
        out.patch_i32(start + miptex_layout::level_offsets_at + 4 * static_cast<size_t>(i),
                      static_cast<int32_t>(out.position() - start));
        int w = level_side(width, i), h = level_side(height, i);
        if (i < group->frame_count)
            write_raw_pixels(out, group->frames[i].image, w, h);
        else // the chain could not grow: keep the sizes the header promises
            out.bytes.resize(out.position() + static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    }
    return out.position() - start;
}

bool read_miptex(zarn::byte_reader &in, anim_group *group)
{
    const uint8_t *header = in.take(miptex_layout::header_size);
    if (!header) {
        zarn::fail_format(mip_format, "it is damaged (it ends inside its header)");
        return false;
    }
    zarn::byte_reader fields(header, miptex_layout::header_size);
    int32_t width = 0, height = 0;
    fields.seek(miptex_layout::width_at);
    fields.read_i32(width);
    fields.read_i32(height);
    if (!side_accepted(width) || !side_accepted(height)) {
        zarn::fail_format(mip_format, "its size " + std::to_string(width) + " x " +
                                          std::to_string(height) + " is outside 1 to 16384");
        return false;
    }
    if (miptex_levels_size(width, height) > in.remaining()) {
        zarn::fail_format(mip_format, "it is damaged (it ends before its four levels do)");
        return false;
    }

    std::string name = name16(reinterpret_cast<const char *>(header + miptex_layout::name_at));
    if (group->name && std::strcmp(group->name, no_group_name) == 0) {
        char *renamed = static_cast<char *>(std::realloc(group->name, name.size() + 1));
        if (renamed) {
            std::memcpy(renamed, name.c_str(), name.size() + 1);
            group->name = renamed;
        }
    }
    // Half-Life's tools write "EMBEDDED" in the directory and "embedded" in
    // the texture: the texture's own spelling goes back into its header.
    if (group->name && name != group->name)
        prop_set_string(&group->props, prop_names::texture_name, name.c_str());
    group_set_frame_count(group, miptex_layout::level_count);
    // The levels follow the header one after another; the offsets are not
    // consulted. A level that shifts to 0 has no bytes and stays blank.
    for (int i = 0; i < miptex_layout::level_count && i < group->frame_count; ++i) {
        int w = level_side(width, i), h = level_side(height, i);
        if (w > 0 && h > 0)
            read_indexed_pixels(in, &group->frames[i], w, h);
        else
            make_blank_frame(&group->frames[i]);
    }
    return group->frame_count == miptex_layout::level_count;
}

int mip_save(const char *file_name, animation *doc)
{
    if (!first_group_writable(doc))
        return 0;
    anim_bind_frame(doc, 0, 0);
    const int width = api().get_width(), height = api().get_height();
    if (miptex_size_unsafe(width, height) &&
        !zarn::current_desktop().ask_yes_no(
            mip_size_question({{texture_name(doc->groups[0], file_name), width, height}}))) {
        zarn::fail_cancelled();
        return 0;
    }
    zarn::give_texture_names(doc, file_name);
    zarn::byte_writer out;
    write_miptex(out, &doc->groups[0]);
    return save_bytes(file_name, out) ? 1 : 0;
}

int mip_load(const char *file_name, animation *doc)
{
    if (!load_into_new_group(file_name, doc, miptex_layout::header_size, plan_miptex, read_miptex))
        return 0;
    give_game_palette(doc);
    return 1;
}

int lmp_save(const char *file_name, animation *doc)
{
    if (!first_group_writable(doc))
        return 0;
    anim_bind_frame(doc, 0, 0);
    const int width = api().get_width(), height = api().get_height();
    zarn::byte_writer out;
    if (is_colormap_name(file_name)) {
        // Written as the reader reads it: the bare table, then what the file
        // carried after it (the fullbright count).
        if (width != colormap_width || height != colormap_height) {
            zarn::fail_format_save(lmp_format,
                                   "a colour map (colormap.lmp) must be 256 x 64 pixels, "
                                   "and this frame is " +
                                       std::to_string(width) + " x " + std::to_string(height));
            return 0;
        }
        write_raw_pixels(out, doc->groups[0].frames[0].image);
        put_colormap_tail(out, doc);
        return save_bytes(file_name, out) ? 1 : 0;
    }
    if (width % 4 != 0 && !zarn::current_desktop().ask_yes_no(lmp_width_question)) {
        zarn::fail_cancelled();
        return 0;
    }
    write_lump(out, doc->groups[0].frames[0].image);
    return save_bytes(file_name, out) ? 1 : 0;
}

namespace {

constexpr size_t colormap_table = size_t{colormap_width} * colormap_height;

// A colour map is refused by its size alone, before any of it is read.
bool colormap_size_accepted(uint64_t size)
{
    if (size < colormap_table) {
        zarn::fail_format(lmp_format,
                          "a colour map (colormap.lmp) holds 256 x 64 indices, and this "
                          "file has only " +
                              std::to_string(size) + " bytes");
        return false;
    }
    if (size - colormap_table > max_colormap_tail) {
        zarn::fail_format(lmp_format,
                          "a colour map (colormap.lmp) is 16384 or 16385 bytes long, and "
                          "this file has " +
                              std::to_string(size) + " bytes");
        return false;
    }
    return true;
}

// The whole of a colour map, its tail included, once its size is accepted.
bool plan_colormap(const std::vector<uint8_t> &, uint64_t size, uint64_t &more)
{
    more = size;
    return colormap_size_accepted(size);
}

bool read_colormap(zarn::byte_reader &in, anim_group *group, animation *doc)
{
    if (!colormap_size_accepted(in.remaining()) ||
        !read_indexed_pixels(in, &group->frames[0], colormap_width, colormap_height))
        return false;
    const size_t tail = in.remaining();
    keep_colormap_tail(doc, in.take(tail), tail);
    return true;
}

bool read_lump_block(zarn::byte_reader &in, anim_group *group)
{
    bool refused = false;
    if (read_sized_pixels(in, &group->frames[0], &refused))
        return true;
    if (refused) {
        in.seek(0);
        int32_t width = 0, height = 0;
        in.read_i32(width);
        in.read_i32(height);
        zarn::fail_format(lmp_format, "its size " + std::to_string(width) + " x " +
                                          std::to_string(height) + " is outside 1 to 16384");
    } else {
        zarn::fail_format(lmp_format, "it is damaged (it ends before its pixels do)");
    }
    return false;
}

} // namespace

int lmp_load(const char *file_name, animation *doc)
{
    const bool colormap = is_colormap_name(file_name);
    auto read_lump = [colormap, doc](zarn::byte_reader &in, anim_group *group) {
        group_set_frame_count(group, 1);
        // The engine's lighting table has no header; it is told apart by name
        // alone, exactly as the game's tools name it.
        return group->frame_count == 1 &&
               (colormap ? read_colormap(in, group, doc) : read_lump_block(in, group));
    };
    anim_group *group =
        colormap ? load_into_new_group(file_name, doc, 0, plan_colormap, read_lump)
                 : load_into_new_group(file_name, doc, lump_header_size, plan_lump, read_lump);
    if (!group)
        return 0;
    api().bind_image(group->frames[0].image);
    api().set_palette(game_palette(), 256);
    return 1;
}
