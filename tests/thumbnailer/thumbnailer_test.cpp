// zarn-thumbnailer run as a file manager runs it: real and built files in,
// a PNG out whose size and colours are checked against the file's own
// indices and the palette, read here from res/palette/palette.lmp.
#include "cli/run_cli.h"
#include "support/halflife_builders.h"
#include "support/quake_builders.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zarn::testing {
namespace {

// A decoded picture, four bytes to a pixel in the order R, G, B, A, with rows packed one after
// another from the top.
struct png_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // 0xAARRGGBB
    uint32_t at(int x, int y) const
    {
        // In a picture 16 wide, pixel (3, 2) starts at byte (2 * 16 + 3) * 4 = 140. Nothing checks
        // the coordinates, so a test must assert the size before it reads a pixel beyond it.
        const uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

// Uses libpng's simplified interface in its two steps: the first reads the header and gives the
// size, the second decodes into a buffer sized from it. It returns false when either step fails;
// after a failed second step `out` already has its new size but no reliable pixels.
bool read_png(const std::string &file, png_picture &out)
{
    // libpng requires the structure to be zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return false;
    // The format has to be chosen before PNG_IMAGE_SIZE, which works out the byte count from it.
    // Whatever the file stores is then converted to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, which is the layout at() counts on.
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

// The shipped palette, 0xAARRGGBB, entry 255 see-through.
std::vector<uint32_t> shipped_palette()
{
    std::vector<uint8_t> rgb =
        read_bytes(std::string(ZARN_SOURCE_DIR) + "/res/palette/palette.lmp");
    // Entries start at 0 and are filled only from a file of exactly 768 bytes. Otherwise the
    // palette stays all zero and the colour comparisons in the tests are what fail. Entry 255
    // keeps its red, green and blue under a zero alpha.
    std::vector<uint32_t> palette(256);
    for (int i = 0; i < 256 && rgb.size() == 768; ++i)
        palette[i] = (i == 255 ? 0u : 0xFF000000u) | uint32_t{rgb[3 * i]} << 16 |
                     uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    return palette;
}

std::vector<uint8_t> text_bytes(const std::string &text) { return {text.begin(), text.end()}; }

// Shortens the tables below. The palette count stays unset unless a case gives one, so a case can
// state a count that does not match the palette, as palette.spr does with 300 and no colours.
sprite_desc sprite(std::vector<sprite_entry_desc> entries, int32_t version = 1,
                   std::vector<rgb> palette = {}, std::optional<int16_t> palette_count = {})
{
    sprite_desc desc;
    desc.version = version;
    desc.entries = std::move(entries);
    desc.palette = std::move(palette);
    desc.palette_count = palette_count;
    return desc;
}

// A WAD with no entries whose header fields can be set freely, for headers that claim more than
// the file holds, such as 1000 entries or a directory at 1 << 30.
wad_desc wad_header(std::optional<int32_t> entry_count, std::optional<int32_t> dir_offset)
{
    wad_desc wad;
    wad.entry_count = entry_count;
    wad.dir_offset = dir_offset;
    return wad;
}

// The data offset is left unset for a sound entry; past_end.wad sets it to point its entry outside
// the file.
wad_entry_desc wad_entry(uint8_t type, std::string name, std::vector<uint8_t> data,
                         std::optional<int32_t> data_offset = {})
{
    wad_entry_desc e;
    e.type = type;
    e.name = std::move(name);
    e.data = std::move(data);
    e.data_offset = data_offset;
    return e;
}

// The colour as it is expected in the PNG: a see-through palette entry still carries red, green
// and blue, while a see-through pixel is compared as plain 0. Opaque entries pass unchanged.
uint32_t shown(uint32_t entry) { return entry >> 24 == 0 ? 0u : entry; }

cli_result thumbnail(const std::vector<std::string> &args)
{
    return run_program(std::string(ZARN_BUILD_DIR) + "/zarn-thumbnailer", args);
}

// The program's view of the settings: an empty configuration folder of the
// test's own, so the user's real one never colours a test's thumbnail.
class thumbnailer_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The zarn subfolder is made here because write_bytes creates no folders, and a test that
        // wants a setting writes zarn.ini straight into it.
        std::filesystem::create_directories(config_.path() / "zarn");
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    // Runs before the members are destroyed, so the variable is gone by the time config_ deletes
    // its folder.
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // Holds a test's inputs and outputs, apart from the settings in config_, so that listing it
    // shows just what the test and the program put there.
    temp_dir dir_;
    temp_dir config_;
};

TEST_F(thumbnailer_test, a_real_sprite_fits_the_size_in_its_palette_colours)
{
    std::optional<std::string> sprite = fixture("s_explod.spr");
    ASSERT_TRUE(sprite);
    const std::vector<uint32_t> palette = shipped_palette();
    // All three sizes must keep within the bound on the longer side; the colours are compared at
    // 128 only.
    for (int size : {128, 48, 20}) {
        SCOPED_TRACE(size);
        const std::string out = dir_.file("explod.png");
        cli_result r = thumbnail({"-s", std::to_string(size), *sprite, out});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        png_picture png;
        ASSERT_TRUE(read_png(out, png));
        EXPECT_GT(png.width, 0);
        EXPECT_LE(std::max(png.width, png.height), size);
        // Enlarged by a whole factor: every pixel is an entry of the palette,
        // or see-through where the sprite has index 255.
        if (size == 128) {
            bool see_through = false;
            for (int y = 0; y < png.height; ++y)
                for (int x = 0; x < png.width; ++x) {
                    const uint32_t p = png.at(x, y);
                    see_through = see_through || p >> 24 == 0;
                    // See-through pixels are counted but not looked up: entry 255 keeps its colour
                    // bits in the palette, so a pixel of plain 0 need not equal any entry.
                    if (p >> 24 == 0)
                        continue;
                    ASSERT_NE(std::find(palette.begin(), palette.end(), p), palette.end())
                        << std::hex << p << " at " << x << "," << y;
                }
            // Without this the loop would also pass if index 255 were drawn as an opaque palette
            // colour.
            EXPECT_TRUE(see_through);
        }
    }
}

TEST_F(thumbnailer_test, a_sprites_first_frame_is_enlarged_by_whole_pixels_index_255_see_through)
{
    const std::vector<uint32_t> palette = shipped_palette();
    // Four by two pixels fit a size of 16 at a factor of 4, giving 16 by 8. Index 255 sits in both
    // rows, next to ordinary entries, and 254 checks that its neighbour stays opaque.
    sprite_frame_desc frame{0, 0, 4, 2, {1, 2, 3, 255, 200, 255, 16, 254}};
    // Square, and filled with an index the first frame does not use, so showing this frame by
    // mistake would change both the height and the colours.
    sprite_frame_desc later{0, 0, 8, 8, std::vector<uint8_t>(64, 7)};
    struct {
        const char *name;
        sprite_desc desc;
    } cases[] = {
        {"single.spr", sprite({single_entry(frame), single_entry(later)})},
        {"grouped.spr", sprite({group_entry({0.1f, 0.2f}, {frame, later})})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases write the same out.png, so the second one also has to replace an existing
        // thumbnail.
        const std::string in = dir_.file(c.name), out = dir_.file("out.png");
        write_bytes(in, build_sprite(c.desc));
        cli_result r = thumbnail({"-s", "16", in, out});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        png_picture png;
        ASSERT_TRUE(read_png(out, png));
        ASSERT_EQ(png.width, 16);
        ASSERT_EQ(png.height, 8);
        // Each source pixel becomes a 4 by 4 block, checked at its first and last corner. For
        // example x = 2, y = 1 is pixels[6], index 16, and is looked for at (8, 4) and (11, 7).
        // Smoothing between neighbours would show at these edges.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                for (int corner : {0, 3})
                    EXPECT_EQ(png.at(4 * x + corner, 4 * y + corner),
                              shown(palette[frame.pixels[y * 4 + x]]))
                        << x << "," << y;
    }
}

TEST_F(thumbnailer_test, a_version_2_sprite_uses_its_own_palette)
{
    // Every entry gets a colour, 255 included, so the see-through second pixel comes from its
    // index and not from an empty entry. Entry 5 differs from the rest and turns into 0xFFFA0000,
    // as 250 is 0xFA.
    std::vector<rgb> own(256, rgb{10, 20, 30});
    own[5] = {250, 0, 0};
    sprite_desc desc = sprite({single_entry({0, 0, 2, 1, {5, 255}})}, 2, own);
    const std::string in = dir_.file("own.spr"), out = dir_.file("out.png");
    write_bytes(in, build_sprite(desc));
    // The frame is two pixels wide, so a size of 2 shows it one to one.
    ASSERT_EQ(thumbnail({"-s", "2", in, out}).exit_code, 0);
    png_picture png;
    ASSERT_TRUE(read_png(out, png));
    ASSERT_EQ(png.width, 2);
    EXPECT_EQ(png.at(0, 0), 0xFFFA0000u);
    EXPECT_EQ(png.at(1, 0) >> 24, 0u);
}

TEST_F(thumbnailer_test, half_life_sprites_are_shown_as_their_render_mode_draws_them)
{
    // Only three colours, so the last entry is index 2 and not 255; a hole fixed at 255 would fail
    // the alpha test row.
    std::vector<rgb> colours = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    const struct {
        int32_t mode;
        // In the index alpha row all three pixels take the last colour, blue 200 or 0xC8, and the
        // index becomes the alpha: index 1 gives 0x010000C8, almost invisible, and index 2 gives
        // 0x020000C8.
        uint32_t pixel[3]; // of indices 0, 1 and 2
    } cases[] = {
        {0, {0xFFC80000u, 0xFF00C800u, 0xFF0000C8u}}, // normal
        {3, {0xFFC80000u, 0xFF00C800u, 0u}},          // alpha test: the last entry is a hole
        {2, {0x000000C8u, 0x010000C8u, 0x020000C8u}}, // index alpha: the last colour, index opacity
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        hl_sprite_desc desc;
        desc.render_mode = c.mode;
        desc.palette = {colours};
        desc.entries = {single_entry({0, 0, 3, 1, {0, 1, 2}})};
        const std::string in = dir_.file("hl.spr"), out = dir_.file("out.png");
        write_bytes(in, build_hl_sprite(desc));
        // Three pixels at a size of 3 are neither enlarged nor reduced, so each PNG pixel answers
        // for one index.
        cli_result r = thumbnail({"-s", "3", in, out});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        png_picture png;
        ASSERT_TRUE(read_png(out, png));
        ASSERT_EQ(png.width, 3);
        for (int x = 0; x < 3; ++x) {
            // Where the expected alpha is 0 only the alpha is compared, since the colour under a
            // fully see-through pixel cannot be seen and may differ.
            if (c.pixel[x] >> 24 == 0)
                EXPECT_EQ(png.at(x, 0) >> 24, 0u) << x;
            else
                EXPECT_EQ(png.at(x, 0), c.pixel[x]) << x;
        }
    }
}

TEST_F(thumbnailer_test, a_large_lump_is_scaled_down_to_the_size_its_aspect_kept)
{
    const std::string in = dir_.file("wide.lmp"), out = dir_.file("out.png");
    // 300 * 100 is 30000 pixels, all of index 15. Averaging equal pixels gives the same colour, so
    // the exact comparison below holds however the picture is reduced.
    write_bytes(in, lump_file(300, 100, std::vector<uint8_t>(30000, 15)));
    cli_result r = thumbnail({"-s", "64", in, out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    png_picture png;
    ASSERT_TRUE(read_png(out, png));
    EXPECT_EQ(png.width, 64);
    // 100 * 64 / 300 is 21.33, and the fraction is dropped.
    EXPECT_EQ(png.height, 21);
    EXPECT_EQ(png.at(10, 10), shipped_palette()[15]);
}

TEST_F(thumbnailer_test, wads_become_a_sheet_of_their_first_pictures)
{
    const std::vector<uint32_t> palette = shipped_palette();
    std::optional<std::string> gfx = fixture("gfx.wad");
    ASSERT_TRUE(gfx);
    const std::string out = dir_.file("out.png");
    // The input goes in as a file URI here and as a plain path for the built WAD below, so both
    // forms are covered.
    cli_result real = thumbnail({"-s", "128", "file://" + *gfx, out});
    ASSERT_EQ(real.exit_code, 0) << real.err;
    png_picture png;
    ASSERT_TRUE(read_png(out, png));
    EXPECT_LE(std::max(png.width, png.height), 128);

    // Two textures and a palette entry, which is no picture: a 2 × 1 sheet
    // of 32-pixel cells, each texture in its cell's middle.
    mip_desc red{"red", 16, 16, std::vector<uint8_t>(mip_levels_size(16, 16), 79)};
    // Filled with index 255, which a sprite would show as a hole; the check at (48, 16) depends on
    // it.
    mip_desc blue{"blue", 16, 16, std::vector<uint8_t>(mip_levels_size(16, 16), 255)};
    // The palette stands between the two textures, so a sheet that kept an empty cell for it would
    // move the blue one and change the sheet's shape.
    wad_desc wad{{wad_entry(0x44, "red", mip_file(red)),
                  wad_entry(0x40, "palette", std::vector<uint8_t>(768, 0)),
                  wad_entry(0x44, "blue", mip_file(blue))}};
    const std::string in = dir_.file("two.wad");
    write_bytes(in, wad_file(wad));
    ASSERT_EQ(thumbnail({"-s", "64", in, out}).exit_code, 0);
    ASSERT_TRUE(read_png(out, png));
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 32);
    // The first cell covers x 0 to 31 and has its middle at 16; the second starts at 32, so its
    // middle is 32 + 16 = 48.
    EXPECT_EQ(png.at(16, 16), palette[79]);
    // Textures are opaque: index 255 shows its colour.
    EXPECT_EQ(png.at(48, 16), 0xFF000000u | palette[255]);
    EXPECT_EQ(png.at(0, 0), 0u); // the ground between cells
}

TEST_F(thumbnailer_test, wad3_textures_use_their_own_palettes)
{
    // All black but for entry 3, whose three parts differ from each other: 1, 2, 250 must come out
    // as 0xFF0102FA, so swapped channels or the wrong palette would be noticed.
    std::vector<rgb> colours(256, rgb{0, 0, 0});
    colours[3] = {1, 2, 250};
    const std::string in = dir_.file("hl.wad"), out = dir_.file("out.png");
    wad_desc wad{
        {wad_entry(0x43, "WALL",
                   wad3_texture("WALL", 16, 16, std::vector<uint8_t>(mip_levels_size(16, 16), 3),
                                {colours}))},
        "WAD3"};
    write_bytes(in, wad_file(wad));
    cli_result r = thumbnail({"-s", "32", in, out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    png_picture png;
    ASSERT_TRUE(read_png(out, png));
    EXPECT_EQ(png.at(16, 16), 0xFF0102FAu);
    // These two real files only have to be accepted; their pixels are not compared.
    for (const char *name : {"decal.wad", "engine_font.wad"}) {
        SCOPED_TRACE(name);
        const std::string real = std::string(ZARN_SOURCE_DIR) + "/tests/data/halflife/" + name;
        EXPECT_EQ(thumbnail({"-s", "128", real, out}).exit_code, 0);
    }
}

TEST_F(thumbnailer_test, palette_lmp_is_a_grid_of_its_entries_and_the_setting_names_the_palette)
{
    // Entry i is pure green of strength i, so the green of any pixel tells which entry was drawn
    // there.
    std::vector<uint8_t> greens(768, 0);
    for (int i = 0; i < 256; ++i)
        greens[3 * i + 1] = static_cast<uint8_t>(i);
    const std::string greens_file = dir_.file("palette.lmp"), out = dir_.file("out.png");
    write_bytes(greens_file, greens);
    ASSERT_EQ(thumbnail({"-s", "32", greens_file, out}).exit_code, 0);
    png_picture png;
    ASSERT_TRUE(read_png(out, png));
    ASSERT_EQ(png.width, 32);
    // At 32 pixels the 16 by 16 grid has cells of 2 by 2. Pixel (11, 7) lies in column 5 of row 3,
    // which is entry 3 * 16 + 5 = 53, so its green is 0x35.
    EXPECT_EQ(png.at(2 * 5 + 1, 2 * 3 + 1), 0xFF000000u | (3 * 16 + 5) << 8);
    EXPECT_EQ(png.at(31, 31), 0xFF00FF00u); // entry 255 shown too

    // A lump in the palette the user chose in the editor.
    const std::string lump = dir_.file("a.lmp");
    // A single pixel of index 200 at a size of 1: through the greens palette it must come out with
    // green 0xC8.
    write_bytes(lump, lump_file(1, 1, {200}));
    write_bytes((config_.path() / "zarn" / "zarn.ini").string(),
                text_bytes("[ZARN]\nToolbar=1\nGamePalette=" + greens_file + "\n"));
    ASSERT_EQ(thumbnail({"-s", "1", lump, out}).exit_code, 0);
    ASSERT_TRUE(read_png(out, png));
    EXPECT_EQ(png.at(0, 0), 0xFF00C800u);
}

TEST_F(thumbnailer_test, what_it_cannot_thumbnail_exits_non_zero_and_writes_nothing)
{
    // Claims 20000 pixels in width and brings none.
    sprite_frame_desc big{0, 0, 20000, 1, {}};
    // Eight by eight needs 64 bytes, but only 10 are given.
    sprite_frame_desc short_frame{0, 0, 8, 8, std::vector<uint8_t>(10, 1)};
    sprite_entry_desc huge_group = group_entry({0.1f}, {short_frame});
    // The group holds one frame while its count says 0x7FFFFFFF, so a program that sized a buffer
    // or ran a loop by the count alone would be in trouble.
    huge_group.count = 0x7FFFFFFF;
    // The first level's offset, 100000, points far beyond the end of so small a file.
    mip_desc far{"far", 16, 16, std::vector<uint8_t>(mip_levels_size(16, 16), 1),
                 std::array<int32_t, 4>{100000, 0, 0, 0}};
    // The rows cover files that are empty or cut off, sizes and counts that are negative or larger
    // than the data, offsets past the end, a palette one byte short of 768, a WAD with no picture
    // in it, and content of another kind.
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.spr", {}},
        {"header.spr", {'I', 'D', 'S', 'P', 1, 0, 0}},
        {"version.spr", build_sprite(sprite({single_entry(short_frame)}, 7))},
        {"no_frames.spr", build_sprite(sprite({}))},
        {"too_wide.spr", build_sprite(sprite({single_entry(big)}))},
        {"short.spr", build_sprite(sprite({single_entry(short_frame)}))},
        {"group.spr", build_sprite(sprite({huge_group}))},
        {"palette.spr", build_sprite(sprite({single_entry(short_frame)}, 2, {}, 300))},
        {"short.lmp", lump_file(64, 64, std::vector<uint8_t>(100, 1))},
        {"negative.lmp", lump_file(-4, 4, std::vector<uint8_t>(16, 1))},
        {"far.mip", mip_file(far)},
        {"header.mip", std::vector<uint8_t>(20, 0)},
        {"palette.lmp", std::vector<uint8_t>(767, 1)},
        {"colormap.lmp", std::vector<uint8_t>(1000, 1)},
        {"dir.wad", wad_file(wad_header({}, 1 << 30))},
        {"count.wad", wad_file(wad_header(-1, {}))},
        {"many.wad", wad_file(wad_header(1000, {}))},
        {"nothing.wad", wad_file({{wad_entry(0x40, "palette", std::vector<uint8_t>(768, 0))}})},
        {"past_end.wad",
         wad_file({{wad_entry(0x42, "x", lump_file(4, 4, std::vector<uint8_t>(16, 1)), 1 << 20)}})},
        {"picture.png", text_bytes("\x89PNG\r\n\x1a\n")},
        {"text.lmp", text_bytes("hello")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir_.file(c.name), out = dir_.file("out.png");
        write_bytes(in, c.bytes);
        cli_result r = thumbnail({"-s", "128", in, out});
        EXPECT_NE(r.exit_code, 0);
        // The message has to name the file, so that a failure among many files can be traced to
        // its input.
        EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        // Stricter than the check on out.png alone: a partly written file left under any other
        // name in the folder fails here as well.
        EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{c.name});
        // The next case's listing expects its own input and nothing else.
        std::filesystem::remove(in);
    }
}

TEST_F(thumbnailer_test, bad_command_lines_and_other_inputs_exit_non_zero_and_write_nothing)
{
    const std::string sprite = fixture("s_explod.spr").value_or("");
    const std::string out = dir_.file("out.png");
    std::filesystem::create_directory(dir_.file("folder"));
    // A named pipe nobody writes to must not hang the file manager's queue;
    // a file past the size bound is not read at all (a sparse one costs no disk).
    ASSERT_EQ(::mkfifo(dir_.file("pipe.spr").c_str(), 0600), 0);
    write_bytes(dir_.file("huge.wad"), text_bytes("WAD2"));
    // One byte over 128 MiB, 134217729 in all. Growing the file adds zero bytes after the WAD2
    // text.
    std::filesystem::resize_file(dir_.file("huge.wad"), (uintmax_t{128} << 20) + 1);
    // The rows are, in turn, missing arguments, sizes that are zero, too large or not a number, an
    // unknown option, inputs that are missing or no regular file, the oversized WAD, URIs with
    // another scheme, a host or a bad escape, and an output folder that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-s", "128", sprite},
        {"-s", "0", sprite, out},
        {"-s", "99999", sprite, out},
        {"-s", "12x", sprite, out},
        {"-s"},
        {"-q", "128", sprite, out},
        {"-s", "128", dir_.file("missing.spr"), out},
        {"-s", "128", dir_.file("folder"), out},
        {"-s", "128", dir_.file("pipe.spr"), out},
        {"-s", "128", dir_.file("huge.wad"), out},
        {"-s", "128", "http://example.com/s.spr", out},
        {"-s", "128", "file://elsewhere/s.spr", out},
        {"-s", "128", "file:///bad%zzescape.spr", out},
        {"-s", "128", sprite, dir_.file("no/such/folder/out.png")},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        cli_result r = thumbnail(args);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The URI form with an escape, and the size after the names.
    std::filesystem::copy_file(sprite, dir_.file("with space.spr"));
    // dir_ gives an absolute path, so the URI has three slashes and no host, unlike the rejected
    // one above. %20 has to be decoded to reach the copied file.
    cli_result r = thumbnail({"file://" + dir_.file("with%20space.spr"), out, "-s", "64"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// The file manager offers the thumbnailer exactly the types Zarn declares.
TEST(thumbnailer_entry, names_every_type_the_mime_package_declares_and_only_those)
{
    const std::vector<uint8_t> entry_bytes =
        read_bytes(std::string(ZARN_SOURCE_DIR) + "/res/zarn.thumbnailer");
    const std::string entry(entry_bytes.begin(), entry_bytes.end());
    // The line breaks on both sides ask for a whole line, so a longer line that merely contains
    // the text does not count. They also mean that something must come before the header.
    EXPECT_NE(entry.find("\n[Thumbnailer Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nTryExec=zarn-thumbnailer\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=zarn-thumbnailer -s %s %i %o\n"), std::string::npos);
    const size_t at = entry.find("\nMimeType=");
    ASSERT_NE(at, std::string::npos);
    std::set<std::string> listed;
    // "\nMimeType=" is 10 characters, so the list begins at `at` + 10 and runs to the next line
    // break. With `at` = 100 and the break at 150, it is the 40 characters from 110.
    std::stringstream types(entry.substr(at + 10, entry.find('\n', at + 1) - at - 10));
    // Two semicolons in a row would give an empty type, which is not listed.
    for (std::string type; std::getline(types, type, ';');)
        if (!type.empty())
            listed.insert(type);

    const std::vector<uint8_t> xml_bytes =
        read_bytes(std::string(ZARN_SOURCE_DIR) + "/res/mime/zarn.xml");
    const std::string xml(xml_bytes.begin(), xml_bytes.end());
    std::set<std::string> declared;
    const std::string tag = "<mime-type type=\"";
    // A plain text search, not an XML parser: it finds a declaration only when it is written
    // exactly like the tag above, with type as the first attribute and in double quotes.
    for (size_t p = xml.find(tag); p != std::string::npos; p = xml.find(tag, p + 1)) {
        const size_t start = p + tag.size();
        declared.insert(xml.substr(start, xml.find('"', start) - start));
    }
    // Two empty sets would be equal, so a changed spelling in the XML must not let the comparison
    // pass with nothing found.
    EXPECT_FALSE(declared.empty());
    // Sets are compared, so order and repeated types make no difference.
    EXPECT_EQ(listed, declared);
}

} // namespace
} // namespace zarn::testing
