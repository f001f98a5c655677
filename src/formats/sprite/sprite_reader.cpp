#include "desktop/desktop.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/handler_failure.h"
#include "formats/quake/game_palette.h"
#include "formats/quake/palette.h"
#include "formats/sprite/sprite_format.h"
#include "formats/sprite/sprite_handlers.h"
#include "imaging/host_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using zarn::api;
using zarn::byte_reader;
namespace sf = sprite_format;

namespace {

struct sprite_header {
    int32_t version;
    int32_t orientation;
    uint32_t radius_bits;
    int32_t max_width;
    int32_t max_height;
    int32_t entry_count;
    uint32_t beamlength_bits;
    int32_t sync_type;
};

// How the frames of one version are stored and coloured.
struct frame_source {
    int bytes_per_pixel;
    const rgba_palette *palette; // null: the pixels carry their own colour
    int palette_count;
    const rgba_palette *padded; // 256 entries, for frames whose indices pass the palette's end
    bool estimate_empty_groups;
};

int32_t i32_at(const uint8_t *header, size_t offset)
{
    int32_t value = 0;
    byte_reader field(header + offset, 4);
    field.read_i32(value);
    return value;
}

bool read_header(byte_reader &in, sprite_header &header)
{
    const uint8_t *b = in.take(sf::header_size);
    if (!b || std::memcmp(b + sf::magic_offset, sf::magic, sizeof sf::magic) != 0)
        return false;
    header.version = i32_at(b, sf::version_offset);
    header.orientation = i32_at(b, sf::orientation_offset);
    header.radius_bits = static_cast<uint32_t>(i32_at(b, sf::radius_offset));
    header.max_width = i32_at(b, sf::max_width_offset);
    header.max_height = i32_at(b, sf::max_height_offset);
    header.entry_count = i32_at(b, sf::entry_count_offset);
    header.beamlength_bits = static_cast<uint32_t>(i32_at(b, sf::beamlength_offset));
    header.sync_type = i32_at(b, sf::sync_type_offset);
    return true;
}

bool size_accepted(int32_t width, int32_t height)
{
    return width >= 1 && width <= max_pixel_side && height >= 1 && height <= max_pixel_side;
}

// The version-2 palette: the game palette's rule holds for it too, so the
// file's index 255 stays the transparent colour. `padded` is the same palette
// filled up to 256 entries with black.
bool read_own_palette(byte_reader &in, std::vector<rgba_palette> &palette,
                      std::vector<rgba_palette> &padded)
{
    int16_t count;
    if (!in.read_i16(count) || count < 0)
        return false;
    const uint8_t *rgb = in.take(static_cast<size_t>(count) * sf::palette_colour_size);
    if (!rgb)
        return false;
    palette.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
    if (palette.size() > 255)
        palette[255].alpha = 0;
    padded = palette;
    padded.resize(std::max<size_t>(padded.size(), 256), {0, 0, 0, 255});
    padded[255].alpha = 0;
    return true;
}

// The largest index of the bound 8-bit image.
int largest_index()
{
    const uint8_t *pixels = api().get_data();
    size_t count = static_cast<size_t>(api().get_width()) * static_cast<size_t>(api().get_height());
    return pixels && count ? *std::max_element(pixels, pixels + count) : 0;
}

// Steps over a frame record the way the reader reads it: a refused size
// carries no pixels, reading goes on after the size fields.
bool skip_frame(byte_reader &in, int bytes_per_pixel)
{
    int32_t x, y, width, height;
    if (!in.read_i32(x) || !in.read_i32(y) || !in.read_i32(width) || !in.read_i32(height))
        return false;
    if (!size_accepted(width, height))
        return true;
    return in.skip(static_cast<size_t>(width) * static_cast<size_t>(height) *
                   static_cast<size_t>(bytes_per_pixel));
}

// A group stored with 0 frames holds "the rest of the file": as many frames
// as fit, each counted as the header's largest size plus 12 bytes. That
// counts 12 bytes where a frame's record and interval take 20, and the header
// size may be anything, so the guess is bounded by the frames the remaining
// bytes could really hold.
int64_t estimated_frame_count(size_t remaining, const sprite_header &header)
{
    int64_t per_frame = int64_t{header.max_width} * header.max_height + 12;
    // Unsigned division: a negative size gives a huge divisor, hence 0.
    if (per_frame <= 0)
        return 0;
    int64_t count = static_cast<int64_t>(remaining) / per_frame;
    int64_t most = static_cast<int64_t>(remaining / sf::min_group_frame_size);
    return count < most ? count : most;
}

bool read_frame(byte_reader &in, anim_frame *frame, const frame_source &source)
{
    int32_t x, y;
    if (!in.read_i32(x) || !in.read_i32(y))
        return false;
    bool refused = false;
    bool read = source.bytes_per_pixel == 1 ? read_sized_pixels(in, frame, &refused)
                                            : spr32_read_frame(in, frame, &refused);
    if (!read && !refused)
        return false;
    if (refused)
        make_blank_frame(frame);
    if (source.bytes_per_pixel == 1) {
        // A refused frame keeps its empty image; its palette still goes on
        // that image, not on whichever was bound before.
        api().bind_image(frame->image);
        // DevIL looks indices up unchecked when it converts: a frame using
        // indices past the end of a short palette (or of an empty one) gets
        // the padded one.
        bool past_end =
            read && source.palette_count < 256 && largest_index() >= source.palette_count;
        if (past_end || source.palette_count <= 0)
            api().set_palette(source.padded, 256);
        else
            api().set_palette(source.palette, source.palette_count);
    }
    prop_set(&frame->props, prop_names::origin_x, sf::negate_origin(x), PROP_INTEGER);
    prop_set(&frame->props, prop_names::origin_y, y, PROP_INTEGER);
    return true;
}

// The scan found only single frames, each checked to lie within the file.
bool read_flat(byte_reader &in, animation *doc, int32_t entry_count, const frame_source &source)
{
    anim_group *group = anim_append_group(doc, no_group_name);
    if (!group)
        return false;
    group_set_frame_count(group, entry_count);
    if (group->frame_count != entry_count)
        return false;
    for (int32_t k = 0; k < entry_count; ++k) {
        int32_t type;
        if (!in.read_i32(type) || !read_frame(in, &group->frames[k], source))
            return false;
    }
    return true;
}

bool read_grouped_entry(byte_reader &in, animation *doc, int32_t index, const sprite_header &header,
                        const frame_source &source, int64_t &frames_read)
{
    int32_t type;
    if (!in.read_i32(type))
        return false;
    int64_t count = 1;
    if (type != sf::entry_single) {
        int32_t stored;
        if (!in.read_i32(stored) || stored < 0)
            return false;
        count = stored;
        if (stored == 0 && source.estimate_empty_groups)
            count = estimated_frame_count(in.remaining(), header);
        // Checked before anything is allocated: a claim of 2^31 frames fails here.
        if (count * static_cast<int64_t>(sf::min_group_frame_size) >
            static_cast<int64_t>(in.remaining()))
            return false;
    }
    frames_read += count;
    if (frames_read > sf::max_frames)
        return false;

    char name[32];
    std::snprintf(name, sizeof name, "Group %i", static_cast<int>(index));
    anim_group *group = anim_append_group(doc, name);
    if (!group)
        return false;
    group_set_frame_count(group, static_cast<int>(count));
    if (group->frame_count != count)
        return false;
    if (type != sf::entry_single)
        for (int j = 0; j < group->frame_count; ++j) {
            uint32_t interval;
            if (!in.read_u32(interval))
                return false;
            prop_set_float(&group->frames[j].props, prop_names::duration, interval);
        }
    for (int j = 0; j < group->frame_count; ++j)
        if (!read_frame(in, &group->frames[j], source))
            return false;
    return true;
}

const char *format_name(bool sprite32)
{
    return sprite32 ? "Darkplaces Sprite (*.spr32)" : "Quake Sprite (*.spr)";
}

int fail(animation *doc, bool sprite32, const std::string &reason)
{
    anim_destroy(doc);
    anim_clear(doc);
    zarn::fail_format(format_name(sprite32), reason);
    return 0;
}

constexpr const char *ends_early = "it is damaged (it ends before its frames do)";

// Half-Life sprites share the magic and version 2 but have a 40-byte header:
// a render mode (0..3) where Quake keeps the radius, the sync type (0 or 1)
// where version 2 keeps its colour count, and their own colour count behind.
bool looks_like_half_life(const std::vector<uint8_t> &bytes)
{
    if (bytes.size() < 42)
        return false;
    const uint8_t *b = bytes.data();
    int32_t render_mode = i32_at(b, 12), sync_type = i32_at(b, 36);
    int colours = b[40] | b[41] << 8;
    return render_mode >= 0 && render_mode <= 3 && (sync_type == 0 || sync_type == 1) &&
           colours >= 1 && colours <= 256;
}

std::string version_reason(int32_t version, bool sprite32)
{
    if (!sprite32 && version == sf::version_32)
        return "it is a Darkplaces sprite (version 32), read under a .spr32 name";
    if (sprite32 && (version == sf::version_quake || version == sf::version_palette))
        return "it is a Quake sprite (version " + std::to_string(version) +
               "), read under a .spr name";
    return "its version " + std::to_string(version) + " is not one Zarn reads";
}

int load_sprite(const char *file_name, animation *doc, bool sprite32)
{
    std::vector<uint8_t> bytes;
    if (!zarn::read_input_file(file_name, bytes, {sf::magic, sizeof sf::magic}))
        return 0;
    byte_reader in(bytes);
    sprite_header header;
    if (!read_header(in, header)) {
        bool magic = bytes.size() >= sizeof sf::magic &&
                     std::memcmp(bytes.data(), sf::magic, sizeof sf::magic) == 0;
        return fail(doc, sprite32,
                    magic ? "it is damaged (it ends inside its header)"
                          : "it is not a sprite (it does not begin with \"IDSP\")");
    }
    bool accepted =
        sprite32 ? header.version == sf::version_32
                 : header.version == sf::version_quake || header.version == sf::version_palette;
    if (!accepted)
        return fail(doc, sprite32, version_reason(header.version, sprite32));
    if (header.version == sf::version_palette && looks_like_half_life(bytes))
        return fail(doc, sprite32,
                    "it is a Half-Life sprite; Zarn reads those through its Half-Life plug-in, "
                    "which is missing or found this one damaged");

    prop_set_float(&doc->props, prop_names::radius, header.radius_bits);
    prop_set(&doc->props, prop_names::synchronous, header.sync_type, PROP_BOOLEAN);
    prop_set(&doc->props, prop_names::orientation, header.orientation, PROP_SPRITE_TYPE);
    prop_set_float(&doc->props, prop_names::beamlength, header.beamlength_bits);

    frame_source source{sprite32 ? 4 : 1, sprite32 ? nullptr : game_palette(), 256, nullptr,
                        !sprite32};
    std::vector<rgba_palette> own_palette, padded;
    if (header.version == sf::version_palette) {
        prop_set(&doc->props, prop_names::version, sf::version_palette, PROP_INTEGER);
        if (!read_own_palette(in, own_palette, padded))
            return fail(doc, sprite32, "it is damaged (it ends inside its palette)");
        source.palette = own_palette.data();
        source.palette_count = static_cast<int>(own_palette.size());
        source.padded = padded.data();
    }

    if (header.entry_count <= 0) {
        zarn::current_desktop().show_warning("Sprite contains no frames");
        anim_destroy(doc);
        anim_clear(doc);
        zarn::fail_reported();
        return 0;
    }
    if (static_cast<uint64_t>(header.entry_count) * sf::min_entry_size > in.remaining() ||
        header.entry_count > sf::max_frames)
        return fail(doc, sprite32,
                    "it is damaged (it claims " + std::to_string(header.entry_count) +
                        " frames, more than the file holds)");

    switch (spr_scan_groups(in, header.entry_count, source.bytes_per_pixel)) {
    case sprite_layout::truncated: return fail(doc, sprite32, ends_early);
    case sprite_layout::flat:
        if (!read_flat(in, doc, header.entry_count, source))
            return fail(doc, sprite32, ends_early);
        break;
    case sprite_layout::grouped:
        int64_t frames_read = 0;
        for (int32_t g = 0; g < header.entry_count; ++g)
            if (!read_grouped_entry(in, doc, g, header, source, frames_read))
                return fail(doc, sprite32, ends_early);
        break;
    }
    return 1;
}

} // namespace

sprite_layout spr_scan_groups(byte_reader &in, int32_t entry_count, int bytes_per_pixel)
{
    size_t start = in.position();
    sprite_layout layout = sprite_layout::flat;
    for (int32_t k = 0; k < entry_count; ++k) {
        int32_t type;
        if (!in.read_i32(type)) {
            layout = sprite_layout::truncated;
            break;
        }
        if (type != sf::entry_single) {
            layout = sprite_layout::grouped;
            break;
        }
        if (!skip_frame(in, bytes_per_pixel)) {
            layout = sprite_layout::truncated;
            break;
        }
    }
    in.seek(start);
    return layout;
}

bool spr32_read_frame(byte_reader &in, anim_frame *frame, bool *refused)
{
    if (refused)
        *refused = false;
    int32_t width, height;
    if (!in.read_i32(width) || !in.read_i32(height))
        return false;
    if (!size_accepted(width, height)) {
        if (refused)
            *refused = true;
        return false;
    }
    const uint8_t *pixels = in.take(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!pixels)
        return false;
    fill_frame_image(frame, ZARN_PIXEL_RGBA, width, height, pixels);
    return true;
}

int spr_load(const char *file_name, animation *doc) { return load_sprite(file_name, doc, false); }
int spr32_load(const char *file_name, animation *doc) { return load_sprite(file_name, doc, true); }
