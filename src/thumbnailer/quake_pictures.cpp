#include "thumbnailer/quake_pictures.h"

#include "formats/byte_io.h"
#include "formats/quake/mip_lump.h"
#include "formats/quake/wad.h"
#include "formats/sprite/sprite_format.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zarn::thumb {
namespace {

namespace sf = sprite_format;

// The readers' own bound on a side: a picture larger than this is no
// picture of these formats.
constexpr int32_t max_side = 16384;

constexpr char wad3_magic[4] = {'W', 'A', 'D', '3'};
// WAD3 directory codes: a spray decal (laid out as a texture), a picture,
// a texture and a font, each followed by its own palette.
constexpr uint8_t wad3_decal = 0x40;
constexpr uint8_t wad3_picture = 0x42;
constexpr uint8_t wad3_texture = 0x43;
constexpr uint8_t wad3_font = 0x46;
// A font: width, height, row count and row height, then 256 character
// records of 4 bytes, then a picture always 256 pixels wide.
constexpr size_t wad3_font_header = 16 + 256 * 4;
constexpr int32_t wad3_font_width = 256;
// A Half-Life texture whose name starts with this draws entry 255 see-through.
constexpr char wad3_see_through_mark = '{';

bool side_ok(int32_t side) { return side >= 1 && side <= max_side; }

// A fixed 16-byte name, which has no terminator when full.
std::string field_name(const uint8_t *field)
{
    const auto *text = reinterpret_cast<const char *>(field);
    return std::string(text, strnlen(text, 16));
}

uint32_t argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

bool ends_with(std::string_view name, std::string_view tail)
{
    return name.size() >= tail.size() &&
           strncasecmp(name.data() + name.size() - tail.size(), tail.data(), tail.size()) == 0;
}

// The file's own name, without its folders.
std::string_view base_name(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `palette` with every entry opaque (textures: the game draws no hole in them).
palette_256 opaque(palette_256 palette)
{
    for (uint32_t &entry : palette)
        entry |= 0xFF000000u;
    return palette;
}

thumbnail_source indexed(int32_t width, int32_t height, const uint8_t *pixels,
                         const palette_256 &palette)
{
    thumbnail_source s;
    s.width = width;
    s.height = height;
    s.indices.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    s.palette.assign(palette.begin(), palette.end());
    s.palette_transparent =
        std::any_of(palette.begin(), palette.end(), [](uint32_t c) { return (c >> 24) == 0; });
    return s;
}

// ---- sprites

// The first entry of a sprite from the reader's position: a single frame, or
// a group whose first frame follows its count and intervals.
bool read_first_frame(zarn::byte_reader &in, int32_t entry_count, size_t bytes_per_pixel,
                      int32_t &width, int32_t &height, const uint8_t *&pixels, std::string &reason)
{
    if (entry_count < 1) {
        reason = "the sprite holds no frame";
        return false;
    }
    int32_t type = 0;
    if (!in.read_i32(type)) {
        reason = "the sprite ends before its first frame";
        return false;
    }
    if (type != sf::entry_single) {
        int32_t count = 0;
        if (!in.read_i32(count) || count < 1 ||
            !in.skip(static_cast<size_t>(count) * sf::interval_size)) {
            reason = "its first frame group is damaged";
            return false;
        }
    }
    int32_t x = 0, y = 0;
    if (!in.read_i32(x) || !in.read_i32(y) || !in.read_i32(width) || !in.read_i32(height) ||
        !side_ok(width) || !side_ok(height)) {
        reason = "its first frame has no size a sprite can have";
        return false;
    }
    pixels = in.take(static_cast<size_t>(width) * static_cast<size_t>(height) * bytes_per_pixel);
    if (!pixels)
        reason = "its first frame runs past the end of the file";
    return pixels != nullptr;
}

// Half-Life's sprites share the magic and version 2 with Quake's palette
// sprites, but have a 40-byte header with the render mode after the
// orientation, then the palette (a 16-bit count of 1 to 256), then frames as
// Quake's. A Quake radius reads as a render mode only when it is 0.0, so the
// header and the frames together decide; false leaves `in` where it was.
namespace hl_sprite {
constexpr size_t header_size = 40;
constexpr size_t render_mode_at = 12;
constexpr size_t entry_count_at = 28;
constexpr size_t sync_type_at = 36;
enum { normal = 0, additive = 1, index_alpha = 2, alpha_test = 3 };
} // namespace hl_sprite

bool read_half_life_sprite(zarn::byte_reader &in, thumbnail_source &out)
{
    zarn::byte_reader try_in = in;
    const uint8_t *header = try_in.take(hl_sprite::header_size);
    if (!header)
        return false;
    zarn::byte_reader fields(header, hl_sprite::header_size);
    int32_t mode = 0, entry_count = 0, sync = 0;
    fields.seek(hl_sprite::render_mode_at);
    fields.read_i32(mode);
    fields.seek(hl_sprite::entry_count_at);
    fields.read_i32(entry_count);
    fields.seek(hl_sprite::sync_type_at);
    fields.read_i32(sync);
    int16_t count = 0;
    const uint8_t *rgb = nullptr;
    if (mode < hl_sprite::normal || mode > hl_sprite::alpha_test || (sync != 0 && sync != 1) ||
        !try_in.read_i16(count) || count < 1 || count > 256 ||
        !(rgb = try_in.take(static_cast<size_t>(count) * 3)))
        return false;
    int32_t width = 0, height = 0;
    const uint8_t *pixels = nullptr;
    std::string ignored;
    if (!read_first_frame(try_in, entry_count, 1, width, height, pixels, ignored))
        return false;
    // How the game shows the palette in each render mode.
    palette_256 palette;
    palette.fill(argb(0, 0, 0));
    for (int i = 0; i < count; ++i)
        palette[i] = argb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    const uint32_t last = palette[count - 1];
    if (mode == hl_sprite::alpha_test)
        palette[count - 1] &= 0x00FFFFFFu;
    if (mode != hl_sprite::index_alpha) {
        out = indexed(width, height, pixels, palette);
        in = try_in;
        return true;
    }
    // Every pixel has the last entry's colour; its index is its opacity.
    out = {};
    out.width = width;
    out.height = height;
    out.colours.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < out.colours.size(); ++i)
        out.colours[i] = (last & 0x00FFFFFFu) | uint32_t{pixels[i]} << 24;
    in = try_in;
    return true;
}

// The first frame of a sprite: after the header (and a version-2 palette)
// the first entry.
bool read_sprite(zarn::byte_reader &in, const palette_256 &game, thumbnail_source &out,
                 std::string &reason)
{
    const uint8_t *header = in.take(sf::header_size);
    if (!header) {
        reason = "the sprite ends inside its header";
        return false;
    }
    zarn::byte_reader fields(header, sf::header_size);
    int32_t version = 0, entry_count = 0;
    fields.seek(sf::version_offset);
    fields.read_i32(version);
    fields.seek(sf::entry_count_offset);
    fields.read_i32(entry_count);
    if (version != sf::version_quake && version != sf::version_palette &&
        version != sf::version_32) {
        reason = "it is a sprite of version " + std::to_string(version) + ", not 1, 2 or 32";
        return false;
    }
    palette_256 palette = game;
    if (version == sf::version_palette) {
        zarn::byte_reader whole = in;
        whole.seek(0);
        if (read_half_life_sprite(whole, out))
            return true;
        int16_t count = 0;
        const uint8_t *rgb = nullptr;
        if (!in.read_i16(count) || count < 0 ||
            !(rgb = in.take(static_cast<size_t>(count) * sf::palette_colour_size))) {
            reason = "its palette runs past the end of the file";
            return false;
        }
        // The game's rule holds for a sprite's own palette too: entries past
        // its end are black, 255 is the see-through colour.
        palette.fill(argb(0, 0, 0));
        for (int i = 0; i < std::min<int>(count, 256); ++i)
            palette[i] = argb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        palette[255] &= 0x00FFFFFFu;
    }
    const size_t bytes_per_pixel = version == sf::version_32 ? 4 : 1;
    int32_t width = 0, height = 0;
    const uint8_t *pixels = nullptr;
    if (!read_first_frame(in, entry_count, bytes_per_pixel, width, height, pixels, reason))
        return false;
    if (version != sf::version_32) {
        out = indexed(width, height, pixels, palette);
        return true;
    }
    out = {};
    out.width = width;
    out.height = height;
    out.colours.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < out.colours.size(); ++i) {
        const uint8_t *p = pixels + 4 * i;
        out.colours[i] = argb(p[0], p[1], p[2], p[3]);
    }
    return true;
}

// ---- lumps and textures

// miptex header and its full-size level, wherever its offset puts it inside
// `block`. The reader is left after the four levels when they follow the
// header as the tools write them (a WAD3 palette comes next).
bool read_miptex_level(zarn::byte_reader &in, int32_t &width, int32_t &height,
                       const uint8_t *&pixels, std::string &name)
{
    const size_t start = in.position();
    const uint8_t *header = in.take(miptex_layout::header_size);
    if (!header)
        return false;
    zarn::byte_reader fields(header, miptex_layout::header_size);
    int32_t offset = 0;
    fields.seek(miptex_layout::width_at);
    fields.read_i32(width);
    fields.read_i32(height);
    fields.read_i32(offset);
    if (!side_ok(width) || !side_ok(height) || offset < 0)
        return false;
    name = field_name(header + miptex_layout::name_at);
    zarn::byte_reader level(in);
    if (!level.seek(start + static_cast<size_t>(offset)))
        return false;
    pixels = level.take(static_cast<size_t>(width) * static_cast<size_t>(height));
    return pixels != nullptr;
}

bool read_lump(zarn::byte_reader &in, const palette_256 &palette, thumbnail_source &out)
{
    int32_t width = 0, height = 0;
    if (!in.read_i32(width) || !in.read_i32(height) || !side_ok(width) || !side_ok(height))
        return false;
    const uint8_t *pixels = in.take(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!pixels)
        return false;
    out = indexed(width, height, pixels, palette);
    return true;
}

// The Half-Life palette behind a picture: a 16-bit count of 1 to 256, then
// the RGB triples; entries past it are black. A font's count may count
// bytes instead (768).
bool read_own_palette(zarn::byte_reader &in, palette_256 &palette, bool bytes_allowed = false)
{
    int16_t count = 0;
    const uint8_t *rgb = nullptr;
    if (in.read_i16(count) && bytes_allowed && count > 256 && count <= 768 && count % 3 == 0)
        count = static_cast<int16_t>(count / 3);
    if (count < 1 || count > 256 || !(rgb = in.take(static_cast<size_t>(count) * 3)))
        return false;
    palette.fill(argb(0, 0, 0));
    for (int i = 0; i < count; ++i)
        palette[i] = argb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return true;
}

// ---- WAD archives

struct wad_entry {
    int32_t offset = 0, stored_size = 0;
    uint8_t type = 0, compression = 0;
    std::string name;
};

bool read_wad_entry(const std::vector<uint8_t> &bytes, size_t at, wad_entry &e)
{
    zarn::byte_reader in(bytes);
    const uint8_t *raw = nullptr;
    if (!in.seek(at) || !(raw = in.take(wad_layout::entry_size)))
        return false;
    zarn::byte_reader fields(raw, wad_layout::entry_size);
    fields.read_i32(e.offset);
    fields.read_i32(e.stored_size);
    e.type = raw[wad_layout::entry_type_at];
    e.compression = raw[wad_layout::compression_at];
    e.name = field_name(raw + wad_layout::name_at);
    return true;
}

// One entry's picture; false for kinds that hold none (palettes, sounds,
// fonts) and for entries that are damaged: a sheet shows what it can.
bool read_wad_picture(const std::vector<uint8_t> &bytes, const wad_entry &e, bool wad3,
                      const palette_256 &game, thumbnail_source &out)
{
    if (e.compression != 0 || e.offset < 0 || e.stored_size < 0 ||
        static_cast<size_t>(e.offset) > bytes.size() ||
        static_cast<size_t>(e.stored_size) > bytes.size() - static_cast<size_t>(e.offset))
        return false;
    zarn::byte_reader in(bytes.data() + e.offset, static_cast<size_t>(e.stored_size));
    if (!wad3) {
        if (e.type == wad_code::lump)
            return read_lump(in, game, out);
        if (e.type == wad_code::miptex && e.name == conchars_name) {
            const uint8_t *pixels = in.take(size_t{conchars_side} * conchars_side);
            if (pixels)
                out = indexed(conchars_side, conchars_side, pixels, game);
            return pixels != nullptr;
        }
        if (e.type == wad_code::miptex) {
            int32_t width = 0, height = 0;
            const uint8_t *pixels = nullptr;
            std::string name;
            if (!read_miptex_level(in, width, height, pixels, name))
                return false;
            out = indexed(width, height, pixels, opaque(game));
            return true;
        }
        return false;
    }
    palette_256 own{};
    if (e.type == wad3_picture) {
        int32_t width = 0, height = 0;
        const uint8_t *pixels = nullptr;
        if (!in.read_i32(width) || !in.read_i32(height) || !side_ok(width) || !side_ok(height) ||
            !(pixels = in.take(static_cast<size_t>(width) * static_cast<size_t>(height))) ||
            !read_own_palette(in, own))
            return false;
        out = indexed(width, height, pixels, own);
        return true;
    }
    if (e.type == wad3_font) {
        int32_t height = 0;
        const uint8_t *pixels = nullptr;
        if (!in.seek(4) || !in.read_i32(height) || !side_ok(height) || !in.seek(wad3_font_header) ||
            !(pixels = in.take(size_t{wad3_font_width} * static_cast<size_t>(height))) ||
            !read_own_palette(in, own, true))
            return false;
        out = indexed(wad3_font_width, height, pixels, own);
        return true;
    }
    if (e.type != wad3_texture && e.type != wad3_decal)
        return false;
    int32_t width = 0, height = 0;
    const uint8_t *pixels = nullptr;
    std::string name;
    if (!read_miptex_level(in, width, height, pixels, name) || (width >> 3) < 1 ||
        (height >> 3) < 1)
        return false;
    // The palette follows the four levels, which follow the header one after
    // another as the engine reads them.
    size_t levels = 0;
    for (int i = 0; i < miptex_layout::level_count; ++i)
        levels += static_cast<size_t>(width >> i) * static_cast<size_t>(height >> i);
    if (!in.seek(miptex_layout::header_size) || !in.skip(levels) || !read_own_palette(in, own))
        return false;
    if (!e.name.empty() && e.name.front() == wad3_see_through_mark)
        own[255] &= 0x00FFFFFFu;
    out = indexed(width, height, pixels, own);
    return true;
}

bool read_wad(const std::vector<uint8_t> &bytes, bool wad3, const palette_256 &game,
              file_pictures &out, std::string &reason)
{
    zarn::byte_reader in(bytes);
    int32_t entry_count = 0, dir_offset = 0;
    in.seek(wad_layout::entry_count_at);
    if (!in.read_i32(entry_count) || !in.read_i32(dir_offset)) {
        reason = "the archive ends inside its header";
        return false;
    }
    if (entry_count < 0 || entry_count > wad_layout::max_entries || dir_offset < 0 ||
        static_cast<size_t>(dir_offset) > bytes.size() ||
        static_cast<uint64_t>(entry_count) * wad_layout::entry_size >
            bytes.size() - static_cast<size_t>(dir_offset)) {
        reason = "its directory is damaged or lies past the end of the file";
        return false;
    }
    out.sheet = true;
    // Entries may share their bytes: what is copied out stays within what
    // the file holds, however many point at the same large block.
    size_t taken = 0;
    for (int32_t i = 0; i < entry_count && out.pictures.size() < max_sheet_pictures; ++i) {
        wad_entry e;
        thumbnail_source picture;
        const size_t at = static_cast<size_t>(dir_offset) + size_t{wad_layout::entry_size} * i;
        if (!read_wad_entry(bytes, at, e) || !read_wad_picture(bytes, e, wad3, game, picture))
            continue;
        taken += picture.indices.size();
        if (taken > bytes.size())
            break;
        out.pictures.push_back(std::move(picture));
    }
    if (out.pictures.empty()) {
        reason = "the archive holds no picture that can be read";
        return false;
    }
    return true;
}

} // namespace

palette_256 palette_from_rgb(const uint8_t *rgb)
{
    palette_256 palette;
    for (int i = 0; i < 256; ++i)
        palette[i] = argb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], i == 255 ? 0 : 255);
    return palette;
}

bool read_pictures(const std::vector<uint8_t> &bytes, const std::string &file_name,
                   const palette_256 &game, file_pictures &out, std::string &reason)
{
    out = {};
    zarn::byte_reader in(bytes);
    const std::string_view name = base_name(file_name);
    auto starts_with = [&bytes](const char(&magic)[4]) {
        return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
    };
    thumbnail_source picture;
    bool read = false;
    if (starts_with(sf::magic)) {
        read = read_sprite(in, game, picture, reason);
    } else if (starts_with(wad_layout::magic) || starts_with(wad3_magic)) {
        return read_wad(bytes, starts_with(wad3_magic), game, out, reason);
    } else if (ends_with(name, ".mip")) {
        int32_t width = 0, height = 0;
        const uint8_t *pixels = nullptr;
        std::string texture;
        read = read_miptex_level(in, width, height, pixels, texture);
        if (read)
            picture = indexed(width, height, pixels, opaque(game));
        else
            reason = "it is not a mip texture, or a damaged one";
    } else if (ends_with(name, "palette.lmp")) {
        // The palette itself, as a 16 × 16 grid of its entries; every one is
        // shown, 255 too, so the swatch has no hole.
        read = bytes.size() == 768;
        if (read) {
            std::vector<uint8_t> every(256);
            for (int i = 0; i < 256; ++i)
                every[i] = static_cast<uint8_t>(i);
            picture = indexed(16, 16, every.data(), opaque(palette_from_rgb(bytes.data())));
        } else {
            reason = "a palette.lmp holds exactly 768 bytes";
        }
    } else if (ends_with(name, colormap_file_marker)) {
        const uint8_t *pixels = in.take(size_t{colormap_width} * colormap_height);
        read = pixels != nullptr;
        if (read)
            picture = indexed(colormap_width, colormap_height, pixels, opaque(game));
        else
            reason = "a colormap.lmp holds 256 x 64 indices, and this one is shorter";
    } else if (ends_with(name, ".lmp")) {
        read = read_lump(in, game, picture);
        if (!read)
            reason = "it is not a lump, or a damaged one";
    } else {
        reason = "it is not a Quake sprite, WAD, lump or mip texture";
    }
    if (read)
        out.pictures.push_back(std::move(picture));
    return read;
}

} // namespace zarn::thumb
