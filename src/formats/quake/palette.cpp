#include "formats/quake/palette.h"

#include "formats/handler_failure.h"
#include "formats/quake/game_palette.h"
#include "formats/replacing_file.h"
#include "imaging/host_api.h"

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
    int best = 0;
    // An entry must come nearer than twice the colour's distance from black,
    // which is why black always lands on index 0.
    // Wide arithmetic: brightened colour-map channels may lie far outside 0..255.
    int64_t best_distance = 2 * (int64_t{r} * r + int64_t{g} * g + int64_t{b} * b);
    for (int i = 0; i < count; ++i) {
        const rgba_palette &e = palette[i];
        if (a == 0) {
            if (e.alpha == 0)
                return i;
            continue;
        }
        if (allowed && !allowed[i])
            continue;
        int64_t dr = e.red - int64_t{r}, dg = e.green - int64_t{g}, db = e.blue - int64_t{b};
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

namespace {

// The index of every pixel of a true-colour image that uses at most 256
// colours, each colour matched once; false when it uses more.
bool match_few_colours(const rgba_palette *palette, int count, std::vector<uint8_t> &indices)
{
    int format = api().get_format();
    if (format == ZARN_PIXEL_INDEX)
        return false;
    const uint8_t *data = api().get_data();
    if (!data)
        return false;
    size_t n = static_cast<size_t>(api().get_width()) * static_cast<size_t>(api().get_height());
    int step = zarn::bytes_per_pixel(format);
    bool blue_first = format == ZARN_PIXEL_BGR || format == ZARN_PIXEL_BGRA;
    bool has_alpha = step == 4;

    // Open addressing over 512 slots keyed by the colour (and whether it is
    // transparent, all that matching looks at of alpha).
    constexpr uint32_t empty = 0xFFFFFFFFu;
    uint32_t keys[512];
    uint8_t found[512];
    std::fill(std::begin(keys), std::end(keys), empty);
    int distinct = 0;
    indices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *p = data + i * static_cast<size_t>(step);
        int r = step == 1 ? p[0] : blue_first ? p[2] : p[0];
        int g = step == 1 ? p[0] : p[1];
        int b = step == 1 ? p[0] : blue_first ? p[0] : p[2];
        int a = has_alpha ? p[3] : 255;
        uint32_t key = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
                       static_cast<uint32_t>(b) | (a == 0 ? 1u << 24 : 0u);
        uint32_t slot = (key * 2654435761u) >> 23;
        while (keys[slot] != empty && keys[slot] != key)
            slot = (slot + 1) & 511;
        if (keys[slot] == empty) {
            if (++distinct > 256)
                return false;
            keys[slot] = key;
            found[slot] = static_cast<uint8_t>(nearest_colour(palette, count, r, g, b, a));
        }
        indices[i] = found[slot];
    }
    return true;
}

// Positions of the fully transparent pixels of a true-colour image.
std::vector<size_t> transparent_pixels()
{
    std::vector<size_t> found;
    int format = api().get_format();
    const uint8_t *data = api().get_data();
    if (!data || (format != ZARN_PIXEL_RGBA && format != ZARN_PIXEL_BGRA))
        return found;
    size_t n = static_cast<size_t>(api().get_width()) * static_cast<size_t>(api().get_height());
    for (size_t i = 0; i < n; ++i)
        if (data[i * 4 + 3] == 0)
            found.push_back(i);
    return found;
}

} // namespace

void remap_to_palette(const rgba_palette *palette, int count)
{
    // DevIL's quantiser merges nearby colours, so a picture drawn in the
    // game's own colours would come out on other indices; pictures with few
    // colours are matched colour by colour instead.
    std::vector<uint8_t> direct;
    if (match_few_colours(palette, count, direct)) {
        zarn::set_indexed_image(api().get_width(), api().get_height(), direct.data(), palette,
                                count);
        return;
    }

    // The quantiser drops alpha; transparent pixels go to the palette's
    // transparent entry afterwards, as they do on the few-colour path.
    std::vector<size_t> clear = transparent_pixels();
    api().convert(ZARN_PIXEL_INDEX);
    api().convert_palette(ZARN_PIXEL_RGBA);
    const auto *own = reinterpret_cast<const rgba_palette *>(api().get_palette());
    int own_count = own ? api().get_palette_count() : 0;
    // Already in exactly that palette (every re-save of a Quake file): each
    // index would map to itself.
    if (own && own_count == count && clear.empty() &&
        std::memcmp(own, palette, sizeof(rgba_palette) * static_cast<size_t>(count)) == 0)
        return;
    if (own_count > 256)
        own_count = 256;

    uint8_t map[256];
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
        if (j < count && palette[j].red == e.red && palette[j].green == e.green &&
            palette[j].blue == e.blue && (e.alpha != 0 || palette[j].alpha == 0)) {
            map[j] = static_cast<uint8_t>(j);
            continue;
        }
        map[j] =
            static_cast<uint8_t>(nearest_colour(palette, count, e.red, e.green, e.blue, e.alpha));
    }

    api().set_palette(palette, count);
    bool identity = true;
    for (int j = 0; j < 256 && identity; ++j)
        identity = map[j] == j;
    uint8_t *pixels = api().get_data();
    if (!pixels)
        return;
    size_t n = static_cast<size_t>(api().get_width()) * static_cast<size_t>(api().get_height());
    if (!identity)
        for (size_t i = 0; i < n; ++i)
            pixels[i] = map[pixels[i]];
    auto transparent = static_cast<uint8_t>(nearest_colour(palette, count, 0, 0, 0, 0));
    for (size_t i : clear)
        if (i < n)
            pixels[i] = transparent;
}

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
    if (::stat(file_name, &info) != 0 || !S_ISREG(info.st_mode))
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
