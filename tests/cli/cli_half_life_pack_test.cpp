// Half-Life texture archives as a map compiler reads them, made by zarn-cli
// from pictures: every texture with a palette of 256 colours, a name a map
// can use, and a '{' texture's holes at index 255. The archives are read
// back here byte by byte, not through the program's own reader.
#include "cli/run_cli.h"
#include "imaging/host_api.h"
#include "support/image_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <zarn/plugin.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace zarn::testing;
namespace fs = std::filesystem;

namespace {

int32_t le32(const std::vector<uint8_t> &bytes, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes.at(at)) |
                                static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
                                static_cast<uint32_t>(bytes.at(at + 2)) << 16 |
                                static_cast<uint32_t>(bytes.at(at + 3)) << 24);
}

std::string name16(const std::vector<uint8_t> &bytes, size_t at)
{
    std::string name(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 16));
    return name.substr(0, name.find('\0'));
}

// One mip texture of a WAD3 as the file lays it out.
struct hl_texture {
    std::string listed_name, name;
    uint8_t type = 0;
    size_t stored_size = 0;
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> levels;
    int palette_count = 0;
    std::vector<rgb> palette;
    size_t content_size = 0; // header, levels, count and colours
};

std::vector<hl_texture> read_wad3(const std::vector<uint8_t> &bytes)
{
    std::vector<hl_texture> found;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "WAD3", 4) != 0) {
        ADD_FAILURE() << "no WAD3 archive";
        return found;
    }
    int32_t count = le32(bytes, 4), directory = le32(bytes, 8);
    for (int32_t i = 0; i < count; ++i) {
        size_t record = static_cast<size_t>(directory) + 32 * static_cast<size_t>(i);
        hl_texture t;
        auto at = static_cast<size_t>(le32(bytes, record));
        t.stored_size = static_cast<size_t>(le32(bytes, record + 4));
        t.type = bytes.at(record + 12);
        t.listed_name = name16(bytes, record + 16);
        t.name = name16(bytes, at);
        t.width = le32(bytes, at + 16);
        t.height = le32(bytes, at + 20);
        size_t end = 40;
        for (int level = 0; level < 4; ++level) {
            auto offset =
                static_cast<size_t>(le32(bytes, at + 24 + 4 * static_cast<size_t>(level)));
            size_t size =
                static_cast<size_t>(t.width >> level) * static_cast<size_t>(t.height >> level);
            EXPECT_EQ(offset, end) << t.name << " level " << level;
            t.levels.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + offset),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + offset + size));
            end = offset + size;
        }
        t.palette_count = bytes.at(at + end) | bytes.at(at + end + 1) << 8;
        end += 2;
        for (int c = 0; c < t.palette_count; ++c, end += 3)
            t.palette.push_back(
                {bytes.at(at + end), bytes.at(at + end + 1), bytes.at(at + end + 2)});
        t.content_size = end;
        found.push_back(std::move(t));
    }
    return found;
}

// Pixels of exactly `colours` colours (at most 256, and no more than the
// pixels), none of them pure blue.
std::vector<uint8_t> few_colours(int width, int height, int colours)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i) {
        int c = (i / 3) % colours;
        rgb.insert(rgb.end(), {static_cast<uint8_t>(c * 7), static_cast<uint8_t>(200 - c),
                               static_cast<uint8_t>(c * 3)});
    }
    return rgb;
}

// The colours of pixels of `channels` bytes.
std::set<std::vector<uint8_t>> colours_of(const std::vector<uint8_t> &pixels, int channels)
{
    std::set<std::vector<uint8_t>> found;
    for (size_t i = 0; i + 2 < pixels.size(); i += static_cast<size_t>(channels))
        found.insert({pixels[i], pixels[i + 1], pixels[i + 2]});
    return found;
}

TEST(cli_half_life, a_picture_converted_to_wad3_is_one_texture_of_256_colours_named_after_it)
{
    const struct {
        int width, height, colours;
    } cases[] = {{64, 64, 33}, {32, 16, 157}, {16, 48, 256}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        temp_dir dir;
        std::vector<uint8_t> pixels = few_colours(c.width, c.height, c.colours);
        ASSERT_TRUE(write_image_file(dir.file("x.png"), c.width, c.height, ZARN_PIXEL_RGB, pixels));
        cli_result r = run_cli({"convert", dir.file("x.png"), dir.file("x.wad3")});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<uint8_t> bytes = read_bytes(dir.file("x.wad3"));
        std::vector<hl_texture> textures = read_wad3(bytes);
        ASSERT_EQ(textures.size(), 1u);
        const hl_texture &t = textures[0];
        EXPECT_EQ(t.listed_name, "x");
        EXPECT_EQ(t.name, "x");
        EXPECT_EQ(t.type, 0x43);
        size_t pixel_count = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        EXPECT_EQ(t.content_size, 40 + pixel_count * 85 / 64 + 2 + 768);
        // Padded to 4 bytes, as Half-Life's tools lay entries out.
        EXPECT_EQ(t.stored_size, (t.content_size + 3) / 4 * 4);
        EXPECT_EQ(t.palette_count, 256);
        // The picture's own colours, exactly, then black.
        std::set<std::vector<uint8_t>> used;
        for (int i = 0; i < c.colours; ++i)
            used.insert({t.palette[static_cast<size_t>(i)].r, t.palette[static_cast<size_t>(i)].g,
                         t.palette[static_cast<size_t>(i)].b});
        EXPECT_EQ(used, colours_of(pixels, 3));
        for (size_t i = static_cast<size_t>(c.colours); i < 256; ++i)
            EXPECT_TRUE(t.palette[i] == (rgb{0, 0, 0})) << i;
        for (size_t i = 0; i < pixel_count; ++i) {
            const rgb &shown = t.palette[t.levels[0][i]];
            ASSERT_TRUE(shown == (rgb{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]})) << i;
        }
    }
}

// A picture whose pixels are transparent where `hole` says, in (9, 8, 7),
// and of at most 128 colours elsewhere.
void write_holed(const std::string &path, int side, bool (*hole)(int x, int y))
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (hole(x, y))
                rgba.insert(rgba.end(), {9, 8, 7, 0});
            else
                rgba.insert(rgba.end(), {static_cast<uint8_t>(x / 2 * 16), 100,
                                         static_cast<uint8_t>(y / 2 * 16), 255});
        }
    ASSERT_TRUE(write_image_file(path, side, side, ZARN_PIXEL_RGBA, rgba));
}

TEST(cli_half_life, pack_makes_a_wad3_of_textures_each_with_its_own_palette)
{
    temp_dir dir;
    fs::create_directories(dir.file("pics"));
    std::vector<uint8_t> water = few_colours(16, 16, 16);
    ASSERT_TRUE(write_image_file(dir.file("pics/star_water.png"), 16, 16, ZARN_PIXEL_RGB, water));
    // A sky of far more than 256 colours.
    std::vector<uint8_t> sky;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            sky.insert(sky.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4),
                                   static_cast<uint8_t>((x * y) % 256)});
    ASSERT_TRUE(write_image_file(dir.file("pics/Sky.png"), 64, 64, ZARN_PIXEL_RGB, sky));
    write_holed(dir.file("pics/{grate.png"), 32,
                [](int x, int y) { return (x / 8 + y / 8) % 2 == 0; });
    // Without transparency of its own, pure blue is a '{' texture's key.
    std::vector<uint8_t> fence;
    for (int i = 0; i < 16 * 16; ++i)
        if (i % 5 == 0)
            fence.insert(fence.end(), {0, 0, 255});
        else
            fence.insert(fence.end(), {static_cast<uint8_t>(i), 60, 0});
    ASSERT_TRUE(write_image_file(dir.file("pics/{fence.png"), 16, 16, ZARN_PIXEL_RGB, fence));
    write_bytes(dir.file("pics/notes.txt"), {'h', 'i'});

    cli_result r = run_cli({"pack", dir.file("out.wad3"), dir.file("pics")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<uint8_t> bytes = read_bytes(dir.file("out.wad3"));
    std::vector<hl_texture> textures = read_wad3(bytes);
    std::vector<std::string> names;
    for (const hl_texture &t : textures)
        names.push_back(t.listed_name);
    EXPECT_EQ(names, (std::vector<std::string>{"sky", "*water", "{fence", "{grate"}));
    const int sides[] = {64, 16, 16, 32};
    for (size_t k = 0; k < textures.size() && k < 4; ++k) {
        const hl_texture &t = textures[k];
        SCOPED_TRACE(t.listed_name);
        EXPECT_EQ(t.name, t.listed_name);
        EXPECT_EQ(t.type, 0x43);
        EXPECT_EQ(t.width, sides[k]);
        EXPECT_EQ(t.height, sides[k]);
        ASSERT_EQ(t.levels.size(), 4u);
        EXPECT_EQ(t.levels[3].size(), static_cast<size_t>(sides[k] / 8 * sides[k] / 8));
        EXPECT_EQ(t.palette_count, 256);
        EXPECT_EQ(t.content_size, 40 + static_cast<size_t>(sides[k] * sides[k]) * 85 / 64 + 770);
    }
    ASSERT_EQ(textures.size(), 4u);

    // Few colours are kept exactly.
    for (size_t i = 0; i < water.size() / 3; ++i)
        ASSERT_TRUE(textures[1].palette[textures[1].levels[0][i]] ==
                    (rgb{water[3 * i], water[3 * i + 1], water[3 * i + 2]}))
            << i;
    // Many are reduced to a palette whose colours lie near the picture's.
    const hl_texture &quantised = textures[0];
    for (size_t i = 0; i < sky.size() / 3; i += 37) {
        const rgb &shown = quantised.palette[quantised.levels[0][i]];
        EXPECT_LT(std::abs(shown.r - sky[3 * i]) + std::abs(shown.g - sky[3 * i + 1]) +
                      std::abs(shown.b - sky[3 * i + 2]),
                  96)
            << i;
    }

    // Holes are index 255 in every level, in their own colour; nothing solid is.
    const hl_texture &grate = textures[3];
    EXPECT_TRUE(grate.palette[255] == (rgb{9, 8, 7}));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool hole = (x / 8 + y / 8) % 2 == 0;
            uint8_t index = grate.levels[0][static_cast<size_t>(y * 32 + x)];
            EXPECT_EQ(index == 255, hole) << x << "," << y;
            if (!hole) {
                EXPECT_TRUE(grate.palette[index] == (rgb{static_cast<uint8_t>(x / 2 * 16), 100,
                                                         static_cast<uint8_t>(y / 2 * 16)}));
            }
        }
    for (int level = 1; level < 4; ++level) {
        std::set<uint8_t> used(grate.levels[level].begin(), grate.levels[level].end());
        EXPECT_TRUE(used.count(255)) << "level " << level;
        EXPECT_GT(used.size(), 1u) << "level " << level;
    }
    const hl_texture &blue_keyed = textures[2];
    EXPECT_TRUE(blue_keyed.palette[255] == (rgb{0, 0, 255}));
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(blue_keyed.levels[0][i] == 255, i % 5 == 0) << i;

    // A .wad takes the same archive with --halflife.
    cli_result as_wad = run_cli({"pack", dir.file("out.wad"), dir.file("pics"), "--halflife"});
    ASSERT_EQ(as_wad.exit_code, 0) << as_wad.err;
    EXPECT_EQ(read_bytes(dir.file("out.wad")), bytes);

    cli_result sprite = run_cli({"pack", dir.file("out.spr"), dir.file("pics"), "--halflife"});
    EXPECT_EQ(sprite.exit_code, 1);
    EXPECT_NE(sprite.err.find("--halflife packs into a .wad"), std::string::npos) << sprite.err;
    EXPECT_FALSE(fs::exists(dir.file("out.spr")));
}

TEST(cli_half_life, a_real_wad3_converted_again_keeps_its_palette_byte_for_byte)
{
    temp_dir dir;
    std::string decal = std::string(ZARN_SOURCE_DIR) + "/tests/data/halflife/decal.wad";
    std::vector<uint8_t> original = read_bytes(decal);
    ASSERT_FALSE(original.empty());
    cli_result r = run_cli({"convert", decal, dir.file("tempdecal.wad")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<uint8_t> saved = read_bytes(dir.file("tempdecal.wad"));
    std::vector<hl_texture> before = read_wad3(original), after = read_wad3(saved);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].type, 0x40);
    EXPECT_EQ(after[0].palette_count, 256);
    EXPECT_TRUE(after[0].palette == before[0].palette);
    EXPECT_EQ(saved, original);
}

} // namespace
