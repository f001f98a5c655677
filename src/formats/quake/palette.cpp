#include "formats/quake/palette.h"

#include "formats/archive/archive_path.h"
#include "formats/handler_failure.h"
#include "formats/quake/exact_match.h"
#include "formats/quake/game_palette.h"
#include "formats/replacing_file.h"
#include "imaging/host_api.h"

#include <IL/il.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using zarn::api;

namespace {
constexpr size_t palette_lmp_size = 768;
}

int nearest_colour(const rgba_palette *palette, int count, int r, int g, int b, int a)
{
    return nearest_allowed_colour(palette, count, nullptr, r, g, b, a);
}

int nearest_allowed_colour(const rgba_palette *palette, int count, const bool *allowed, int r,
                           int g, int b, int a)
{
    if (a == 0) {
        for (int i = 0; i < count; ++i)
            if (palette[i].alpha == 0)
                return i;
        return 0;
    }
    // A list, not a filtered view: clang's libstdc++ ranges refuse views here.
    std::vector<int> entries;
    entries.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        if (!allowed || allowed[i])
            entries.push_back(i);
    return nearest_entry(palette, entries, r, g, b);
}

colour_rule::colour_rule(const rgba_palette *palette, int count, const bool *allowed)
    : palette_(palette), count_(std::clamp(count, 0, 256))
{
    int hole = -1;
    for (int i = 0; i < count_ && hole < 0; ++i)
        if (palette[i].alpha == 0)
            hole = i;
    if (hole >= 0) {
        hole_ = hole;
        threshold_ = see_through_alpha;
    }
    // Without a transparent entry none is left out, and alpha 0 takes index
    // 0 as nearest_colour gives it.
    for (int i = 0; i < count_; ++i)
        visible_[i] = (!allowed || allowed[i]) && palette[i].alpha != 0;
}

int colour_rule::index_of(int r, int g, int b, int a) const
{
    if (see_through(a))
        return hole_;
    return nearest_allowed_colour(palette_, count_, visible_, r, g, b, 255);
}

namespace {

// Every pixel of the bound true-colour image matched by the rule, as RGBA
// (the bound image is converted).
std::vector<uint8_t> match_true_colour(const colour_rule &rule)
{
    api().convert(ZARN_PIXEL_RGBA);
    const uint8_t *rgba = api().get_data();
    if (!rgba)
        return {};
    size_t n = static_cast<size_t>(api().get_width()) * static_cast<size_t>(api().get_height());
    std::vector<uint8_t> indices(n);
    zarn::match_exactly({{rgba, n, indices.data()}}, rule);
    return indices;
}

// Index → index of the target for each entry of the bound paletted image's
// own palette.
void map_own_palette(const colour_rule &rule, uint8_t (&map)[256])
{
    api().convert_palette(ZARN_PIXEL_RGBA);
    const auto *own = reinterpret_cast<const rgba_palette *>(api().get_palette());
    int own_count = own ? std::min(api().get_palette_count(), 256) : 0;
    const rgba_palette *palette = rule.palette();
    int count = rule.count();
    for (int j = 0; j < 256; ++j) {
        if (j >= own_count) {
            // No colour behind such an index; keep it where the target has it.
            map[j] = static_cast<uint8_t>(j < count ? j : 0);
            continue;
        }
        const rgba_palette &e = own[j];
        // The game palette repeats colours (0 and 48, 76 and 247, …): matching
        // an image already in it anew would move pixels between duplicates,
        // into or out of the fullbright range the game lights differently.
        // A visible colour still never lands on a transparent entry.
        if (!rule.see_through(e.alpha) && j < count && rule.visible_entries()[j] &&
            palette[j].red == e.red && palette[j].green == e.green && palette[j].blue == e.blue) {
            map[j] = static_cast<uint8_t>(j);
            continue;
        }
        map[j] = static_cast<uint8_t>(rule.index_of(e.red, e.green, e.blue, e.alpha));
    }
}

} // namespace

namespace {

// Whether matching a picture that already has `palette` as its own leaves
// every index where it is: so it does unless a see-through entry other than
// the first transparent one would move onto that one.
bool scan_keeps_own_indices(const rgba_palette *palette, int count)
{
    int hole = -1;
    for (int i = 0; i < count && hole < 0; ++i)
        if (palette[i].alpha == 0)
            hole = i;
    if (hole < 0)
        return true;
    for (int i = 0; i < count; ++i)
        if (palette[i].alpha < see_through_alpha && i != hole)
            return false;
    return true;
}

// A save asks this of one palette for thousands of frames in a row.
bool keeps_own_indices(const rgba_palette *palette, int count)
{
    thread_local rgba_palette seen[256];
    thread_local int seen_count = -1;
    thread_local bool seen_keeps = false;
    const size_t bytes = static_cast<size_t>(count) * sizeof *palette;
    if (count != seen_count || std::memcmp(seen, palette, bytes) != 0) {
        std::memcpy(seen, palette, bytes);
        seen_count = count;
        seen_keeps = scan_keeps_own_indices(palette, count);
    }
    return seen_keeps;
}

// The bound paletted image has exactly `palette`, entry for entry.
bool has_palette(const rgba_palette *palette, int count)
{
    // Converting a palette that is RGBA already would copy it all the same.
    if ((ilGetInteger(IL_PALETTE_TYPE) != IL_PAL_RGBA32 &&
         !api().convert_palette(ZARN_PIXEL_RGBA)) ||
        api().get_palette_count() != count)
        return false;
    const uint8_t *own = api().get_palette();
    return own && std::memcmp(own, palette, static_cast<size_t>(count) * sizeof *palette) == 0;
}

} // namespace

void remap_to_palette(const rgba_palette *palette, int count)
{
    if (!api().get_data())
        return;
    // Every frame of a game file read back already has the game palette:
    // a save must not pay a match of each one that changes nothing.
    if (count > 0 && count <= 256 && api().get_format() == ZARN_PIXEL_INDEX &&
        has_palette(palette, count) && keeps_own_indices(palette, count))
        return;
    colour_rule rule(palette, count);
    // A true-colour picture is matched pixel by pixel: DevIL's quantiser
    // would merge nearby colours first, so that a picture drawn in the game's
    // own colours came out on other indices, and it drops alpha.
    if (api().get_format() != ZARN_PIXEL_INDEX) {
        std::vector<uint8_t> indices = match_true_colour(rule);
        if (!indices.empty())
            zarn::set_indexed_image(api().get_width(), api().get_height(), indices.data(), palette,
                                    count);
        return;
    }

    uint8_t map[256];
    map_own_palette(rule, map);
    api().set_palette(palette, count);
    bool identity = true;
    for (int j = 0; j < 256 && identity; ++j)
        identity = map[j] == j;
    uint8_t *pixels = api().get_data();
    if (!pixels || identity)
        return;
    size_t n = static_cast<size_t>(api().get_width()) * static_cast<size_t>(api().get_height());
    for (size_t i = 0; i < n; ++i)
        pixels[i] = map[pixels[i]];
}

void remap_to_game_palette() { remap_to_palette(game_palette(), 256); }

bool read_indexed_pixels(zarn::byte_reader &in, anim_frame *frame, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    const uint8_t *indices = in.take(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!indices)
        return false;
    fill_frame_image(frame, ZARN_PIXEL_INDEX, width, height, indices);
    return true;
}

void fill_frame_image(anim_frame *frame, int format, int width, int height, const uint8_t *pixels)
{
    api().bind_image(frame->image);
    // An indexed picture is made at its size with its pixels in one step:
    // converting the new image and enlarging it would allocate it twice more,
    // which for the thousands of small levels of a WAD costs more than reading it.
    if (format == ZARN_PIXEL_INDEX &&
        zarn::set_indexed_image(width, height, pixels, game_palette(), 256))
        return;
    api().set_origin_upper_left();
    api().convert(format);
    api().enlarge_canvas(width, height);
    api().set_data(pixels);
}

void make_blank_frame(anim_frame *frame)
{
    const uint8_t index = 0;
    fill_frame_image(frame, ZARN_PIXEL_INDEX, 1, 1, &index);
    api().set_palette(game_palette(), 256);
}

bool read_sized_pixels(zarn::byte_reader &in, anim_frame *frame, bool *refused)
{
    if (refused)
        *refused = false;
    int32_t width, height;
    if (!in.read_i32(width) || !in.read_i32(height))
        return false;
    if (width > max_pixel_side || height > max_pixel_side || width <= 0 || height <= 0) {
        if (refused)
            *refused = true;
        return false;
    }
    return read_indexed_pixels(in, frame, width, height);
}

bool read_palette_rgb(zarn::byte_reader &in, rgba_palette *palette)
{
    const uint8_t *rgb = in.take(palette_lmp_size);
    if (!rgb)
        return false;
    for (int i = 0; i < 256; ++i)
        palette[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
    palette[255].alpha = 0; // index 255 is the Quake formats' transparent colour
    return true;
}

int palette_lmp_load(const char *file_name, rgba_palette *palette)
{
    // The size decides first: every palette load asks this reader, whatever
    // the file, and a picture of gigabytes must not be read to learn it is
    // not 768 bytes long.
    struct stat info;
    if (zarn::stat_input(file_name, &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    if (static_cast<uint64_t>(info.st_size) != palette_lmp_size) {
        zarn::fail_format("Quake Palette (palette.lmp)",
                          "a palette.lmp is exactly 768 bytes long, and this file has " +
                              std::to_string(info.st_size));
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!zarn::read_whole_file(file_name, bytes) || bytes.size() != palette_lmp_size)
        return 0;
    zarn::byte_reader in(bytes);
    return read_palette_rgb(in, palette) ? 256 : 0;
}

int palette_lmp_save(const char *file_name, const rgba_palette *entries, int)
{
    // All 256 entries go out whatever the count: the game reads exactly 768 bytes.
    uint8_t rgb[palette_lmp_size];
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = entries[i].red;
        rgb[i * 3 + 1] = entries[i].green;
        rgb[i * 3 + 2] = entries[i].blue;
    }
    return zarn::write_file_replacing(file_name, rgb, sizeof rgb) ? 1 : 0;
}
