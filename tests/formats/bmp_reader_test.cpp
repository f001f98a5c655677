#include "formats/generic/bmp_reader.h"

#include "doc/animation.h"
#include "doc/prop_list.h"
#include "support/image_files.h"
#include "support/images.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

// Where the fields the tests damage lie in a file.
constexpr size_t pixels_offset_at = 10;
constexpr size_t info_at = 14;
constexpr size_t width_at = info_at + 4;
constexpr size_t height_at = info_at + 8;

constexpr uint32_t bi_rgb = 0, bi_rle8 = 1, bi_bitfields = 3, bi_jpeg = 4;

// A bitmap described field by field; the builder lays it out as the format
// does: rows in the order the height's sign says, each padded to four bytes.
struct bmp_file {
    uint32_t header_size = 124;
    int32_t width = 3;
    int32_t height = 2; // negative: stored top row first
    uint16_t bit_count = 24;
    uint32_t compression = bi_rgb;
    std::array<uint32_t, 4> masks{}; // red, green, blue, alpha; after a 40-byte header
    uint32_t colours_used = 0;
    std::vector<rgb> table{};
    std::vector<uint32_t> pixels{}; // one value per pixel, top row first; missing ones are 0
    size_t cut_tail = 0;            // bytes dropped from the end
};

void put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void patch32(std::vector<uint8_t> &bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> build(const bmp_file &f)
{
    const size_t width = static_cast<size_t>(std::max(f.width, 0));
    const size_t rows = static_cast<size_t>(std::abs(f.height));
    const size_t stride = (width * f.bit_count + 31) / 32 * 4;

    std::vector<uint8_t> out = {'B', 'M'};
    put32(out, 0); // patched below
    put32(out, 0);
    put32(out, 0); // pixels offset, patched below
    put32(out, f.header_size);
    put32(out, static_cast<uint32_t>(f.width));
    put32(out, static_cast<uint32_t>(f.height));
    put16(out, 1);
    put16(out, f.bit_count);
    put32(out, f.compression);
    put32(out, static_cast<uint32_t>(stride * rows));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, f.colours_used);
    put32(out, 0);
    if (f.header_size > 40)
        for (size_t i = 0; i < 4 && out.size() < info_at + f.header_size; ++i)
            put32(out, f.masks[i]);
    out.resize(info_at + f.header_size, 0);
    if (f.header_size == 40 && f.compression == bi_bitfields)
        for (size_t i = 0; i < 3; ++i)
            put32(out, f.masks[i]);
    for (const rgb &c : f.table)
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    patch32(out, pixels_offset_at, static_cast<uint32_t>(out.size()));

    for (size_t stored = 0; stored < rows; ++stored) {
        const size_t y = f.height > 0 ? rows - 1 - stored : stored;
        std::vector<uint8_t> row(stride, 0);
        for (size_t x = 0; x < width; ++x) {
            const size_t i = y * width + x;
            const uint32_t v = i < f.pixels.size() ? f.pixels[i] : 0;
            if (f.bit_count < 8) {
                const size_t bit = x * f.bit_count;
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - f.bit_count - bit % 8));
            } else {
                for (size_t b = 0; b < f.bit_count / 8u; ++b)
                    row[x * (f.bit_count / 8) + b] = static_cast<uint8_t>(v >> (8 * b));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    patch32(out, 2, static_cast<uint32_t>(out.size()));
    out.resize(out.size() - std::min(f.cut_tail, out.size()));
    return out;
}

int read(const std::vector<uint8_t> &bytes, animation *doc)
{
    return bmp_modern_read(bytes.data(), bytes.size(), doc);
}

// 3 × 2, every pixel different, top row first (0xRRGGBB).
const std::vector<uint32_t> pattern24 = {0x0a141e, 0x28323c, 0x46505a,
                                         0x010203, 0x040506, 0x070809};
const std::vector<uint8_t> pattern_rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90,
                                          1,  2,  3,  4,  5,  6,  7,  8,  9};

const std::vector<rgb> four_colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};

std::vector<rgb> sixteen_greys()
{
    std::vector<rgb> greys;
    for (uint8_t i = 0; i < 16; ++i)
        greys.push_back({uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16)});
    return greys;
}

std::vector<uint8_t> palette_bytes(const std::vector<rgb> &colours)
{
    std::vector<uint8_t> bytes;
    for (const rgb &c : colours)
        bytes.insert(bytes.end(), {c.r, c.g, c.b, 255});
    return bytes;
}

// The document holds what the generic loader would make of the picture.
void expect_picture(animation *doc, int width, int height, int format,
                    const std::vector<uint8_t> &pixels, const std::vector<rgb> &palette = {})
{
    ASSERT_EQ(doc->group_count, 1);
    EXPECT_STREQ(doc->groups[0].name, no_group_name);
    ASSERT_EQ(doc->groups[0].frame_count, 1);
    const prop_list *props = &doc->groups[0].frames[0].props;
    ASSERT_GT(prop_find(props, prop_names::duration), 0);
    EXPECT_EQ(prop_get_float(props, prop_names::duration), 0.f);
    EXPECT_EQ(props->entries[prop_find(props, prop_names::origin_x) - 1].type, PROP_INTEGER);
    EXPECT_EQ(prop_get_int(props, prop_names::origin_x), width >> 1);
    EXPECT_EQ(prop_get_int(props, prop_names::origin_y), height >> 1);

    anim_bind_frame(doc, 0, 0);
    ASSERT_EQ(zarn_api.get_width(), width);
    ASSERT_EQ(zarn_api.get_height(), height);
    ASSERT_EQ(zarn_api.get_format(), format);
    EXPECT_EQ(image_bytes(), pixels);
    if (format != ZARN_PIXEL_INDEX)
        return;
    ASSERT_EQ(zarn_api.get_palette_count(), static_cast<int>(palette.size()));
    ASSERT_EQ(zarn_api.get_palette_format(), ZARN_PIXEL_RGBA);
    const uint8_t *entries = zarn_api.get_palette();
    EXPECT_EQ(std::vector<uint8_t>(entries, entries + palette.size() * 4), palette_bytes(palette));
}

TEST(bmp_modern_read, reads_each_pixel_layout_top_row_first)
{
    std::vector<rgb> short_table = {{1, 1, 1}, {2, 2, 2}};
    std::vector<rgb> padded = short_table;
    padded.resize(16, rgb{0, 0, 0});
    struct read_case {
        const char *what;
        bmp_file file;
        int format;
        std::vector<uint8_t> pixels;
        std::vector<rgb> palette{};
    } cases[] = {
        {"v5 24-bit, bottom-up", {.pixels = pattern24}, ZARN_PIXEL_RGB, pattern_rgb},
        {"v4 24-bit, top-down",
         {.header_size = 108, .height = -2, .pixels = pattern24},
         ZARN_PIXEL_RGB,
         pattern_rgb},
        {"the last row's padding missing",
         {.pixels = pattern24, .cut_tail = 3},
         ZARN_PIXEL_RGB,
         pattern_rgb},
        {"v5 32-bit without masks: the top byte is not alpha",
         {.bit_count = 32,
          .pixels = {0xff0a141e, 0x8028323c, 0x46505a, 0x12010203, 0x040506, 0x070809}},
         ZARN_PIXEL_RGB,
         pattern_rgb},
        {"v5 32-bit bit fields with alpha",
         {.bit_count = 32,
          .compression = bi_bitfields,
          .masks = {0xff0000, 0xff00, 0xff, 0xff000000},
          .pixels = {0xff0a141e, 0x8028323c, 0x0046505a, 0x01010203, 0x02040506, 0x03070809}},
         ZARN_PIXEL_RGBA,
         {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 1, 4, 5, 6, 2, 7, 8, 9, 3}},
        {"v4 32-bit bit fields, top-down, masks in another order",
         {.header_size = 108,
          .height = -1,
          .bit_count = 32,
          .compression = bi_bitfields,
          .masks = {0xff, 0xff00, 0xff0000, 0xff000000},
          .pixels = {0x401e140a, 0x003c3228, 0xff5a5046}},
         ZARN_PIXEL_RGBA,
         {10, 20, 30, 64, 40, 50, 60, 0, 70, 80, 90, 255}},
        {"v5 32-bit bit fields without alpha",
         {.height = 1,
          .bit_count = 32,
          .compression = bi_bitfields,
          .masks = {0xff0000, 0xff00, 0xff, 0},
          .pixels = {0xff0a141e, 0x0028323c, 0x7746505a}},
         ZARN_PIXEL_RGB,
         {10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"v5 16-bit 5-6-5",
         {.bit_count = 16,
          .compression = bi_bitfields,
          .masks = {0xf800, 0x07e0, 0x001f, 0},
          .pixels = {0xf800, 0x07e0, 0x001f, 0x0000, 0xffff, 0x8410}},
         ZARN_PIXEL_RGB,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 132, 130, 132}},
        {"40-byte header with the masks after it",
         {.header_size = 40,
          .height = 1,
          .bit_count = 16,
          .compression = bi_bitfields,
          .masks = {0xf800, 0x07e0, 0x001f, 0},
          .pixels = {0xf800, 0x07e0, 0x8410}},
         ZARN_PIXEL_RGB,
         {255, 0, 0, 0, 255, 0, 132, 130, 132}},
        {"v4 16-bit 1-5-5-5 with alpha",
         {.header_size = 108,
          .height = 1,
          .bit_count = 16,
          .compression = bi_bitfields,
          .masks = {0x7c00, 0x03e0, 0x001f, 0x8000},
          .pixels = {0xfc00, 0x03e0, 0x801f}},
         ZARN_PIXEL_RGBA,
         {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}},
        {"v5 16-bit without masks is 5-5-5",
         {.height = 1, .bit_count = 16, .pixels = {0x7c00, 0x03e0, 0x4210}},
         ZARN_PIXEL_RGB,
         {255, 0, 0, 0, 255, 0, 132, 132, 132}},
        {"v5 8-bit, a table of four colours",
         {.bit_count = 8, .colours_used = 4, .table = four_colours, .pixels = {3, 0, 1, 2, 2, 0}},
         ZARN_PIXEL_INDEX,
         {3, 0, 1, 2, 2, 0},
         four_colours},
        {"v4 4-bit, top-down, odd width",
         {.header_size = 108,
          .height = -2,
          .bit_count = 4,
          .table = sixteen_greys(),
          .pixels = {15, 1, 2, 3, 4, 14}},
         ZARN_PIXEL_INDEX,
         {15, 1, 2, 3, 4, 14},
         sixteen_greys()},
        {"v5 1-bit across a byte",
         {.width = 9,
          .bit_count = 1,
          .table = {{0, 0, 0}, {255, 255, 255}},
          .pixels = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0}},
         ZARN_PIXEL_INDEX,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0},
         {{0, 0, 0}, {255, 255, 255}}},
        {"an index past a short table keeps its value; the table is filled up",
         {.height = 1,
          .bit_count = 4,
          .colours_used = 2,
          .table = short_table,
          .pixels = {1, 5, 0}},
         ZARN_PIXEL_INDEX,
         {1, 5, 0},
         padded},
    };
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.what);
        scoped_animation doc;
        ASSERT_EQ(read(build(c.file), doc.get()), 1);
        expect_picture(doc.get(), c.file.width, std::abs(c.file.height), c.format, c.pixels,
                       c.palette);
    }
}

TEST(bmp_modern_read, leaves_other_files_to_devil)
{
    const std::vector<uint8_t> png_start = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                            0,    0,   0,   13,  'I',  'H',  'D',  'R',
                                            0,    0,   0,   1,   0,    0,    0,    1};
    const std::vector<uint8_t> plain = bmp3_bottom_up(3, 2, pattern_rgb);
    std::vector<uint8_t> os2 = build({.pixels = pattern24});
    patch32(os2, info_at, 12);
    struct other_case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"40-byte header without masks", plain},
        {"run-length pixels under a v5 header", build({.bit_count = 8, .compression = bi_rle8})},
        {"an OS/2 header", os2},
        {"a PNG", png_start},
        {"too short to name its header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 124}},
        {"nothing", {}},
    };
    for (const other_case &c : cases) {
        SCOPED_TRACE(c.what);
        scoped_animation doc;
        EXPECT_EQ(read(c.bytes, doc.get()), 0);
        EXPECT_EQ(doc->group_count, 0);
    }
}

TEST(bmp_modern_read, refuses_damaged_files_and_leaves_the_document_as_it_was)
{
    using damage = std::function<void(std::vector<uint8_t> &)>;
    const damage none = [](std::vector<uint8_t> &) {};
    auto set32 = [](size_t at, uint32_t v) {
        return [=](std::vector<uint8_t> &b) { patch32(b, at, v); };
    };
    auto cut_to = [](size_t size) { return [=](std::vector<uint8_t> &b) { b.resize(size); }; };
    const bmp_file rgb24{.pixels = pattern24};
    struct damaged_case {
        const char *what;
        bmp_file file;
        damage change;
    } cases[] = {
        {"v5 header cut short", rgb24, cut_to(info_at + 60)},
        {"masks after a 40-byte header cut short",
         {.header_size = 40, .bit_count = 16, .compression = bi_bitfields},
         cut_to(info_at + 44)},
        {"pixels cut short", {.pixels = pattern24, .cut_tail = 4}, none},
        {"no width", rgb24, set32(width_at, 0)},
        {"a negative width", rgb24, set32(width_at, static_cast<uint32_t>(-3))},
        {"too wide", rgb24, set32(width_at, 16385)},
        {"no height", rgb24, set32(height_at, 0)},
        {"the most negative height", rgb24, set32(height_at, static_cast<uint32_t>(INT_MIN))},
        {"too tall, top-down", rgb24, set32(height_at, static_cast<uint32_t>(-16385))},
        {"2 bits a pixel", {.bit_count = 2, .table = four_colours}, none},
        {"24-bit bit fields",
         {.compression = bi_bitfields, .masks = {0xff0000, 0xff00, 0xff, 0}},
         none},
        {"a mask beyond a 16-bit pixel",
         {.bit_count = 16, .compression = bi_bitfields, .masks = {0x1f0000, 0x07e0, 0x001f, 0}},
         none},
        {"a mask with a gap",
         {.bit_count = 16, .compression = bi_bitfields, .masks = {0xf00f, 0x07e0, 0, 0}},
         none},
        {"JPEG pixels", {.compression = bi_jpeg}, none},
        {"a colour table past the end", {.bit_count = 8, .table = four_colours}, none},
        {"pixels past the end", rgb24, set32(pixels_offset_at, 0xfffffff0)},
        {"pixels inside the header", rgb24, set32(pixels_offset_at, info_at + 20)},
    };
    for (const damaged_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = build(c.file);
        c.change(bytes);
        scoped_animation doc;
        anim_append_group(doc.get(), "kept");
        EXPECT_EQ(read(bytes, doc.get()), -1);
        ASSERT_EQ(doc->group_count, 1);
        EXPECT_STREQ(doc->groups[0].name, "kept");
    }
}

TEST(bmp_modern_load, reads_regular_files_only)
{
    temp_dir dir;
    const std::vector<uint8_t> bytes = build({.pixels = pattern24});
    write_bytes(dir.file("picture.bmp"), bytes);
    {
        scoped_animation doc;
        ASSERT_EQ(bmp_modern_load(dir.file("picture.bmp").c_str(), doc.get()), 1);
        expect_picture(doc.get(), 3, 2, ZARN_PIXEL_RGB, pattern_rgb);
    }

    // Larger than any picture needs: refused before it is read.
    write_bytes(dir.file("huge.bmp"), bytes);
    std::filesystem::resize_file(dir.file("huge.bmp"), bmp_max_file_size + 1);
    // A header that names more pixels than the file holds.
    std::vector<uint8_t> tall = bytes;
    patch32(tall, height_at, 4000);
    write_bytes(dir.file("tall.bmp"), tall);
    std::filesystem::create_directory(dir.file("folder.bmp"));
    // Opening a FIFO for reading would wait for a writer.
    ASSERT_EQ(mkfifo(dir.file("fifo.bmp").c_str(), 0600), 0);
    struct file_case {
        const char *name;
        int result;
        int error;
    } cases[] = {
        {"huge.bmp", -1, EFBIG}, {"tall.bmp", -1, 0},   {"folder.bmp", 0, 0},
        {"fifo.bmp", 0, 0},      {"missing.bmp", 0, 0},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.name);
        scoped_animation doc;
        errno = 0;
        EXPECT_EQ(bmp_modern_load(dir.file(c.name).c_str(), doc.get()), c.result);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(doc->group_count, 0);
    }
}

bool have_convert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

TEST(bmp_modern_load, reads_what_imagemagick_writes)
{
    if (!have_convert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    temp_dir dir;
    const std::vector<uint8_t> rgba = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0,
                                       1,  2,  3,  255, 4,  5,  6,  2,   7,  8,  9,  255};
    ASSERT_TRUE(write_image_file(dir.file("opaque.png"), 3, 2, ZARN_PIXEL_RGB, pattern_rgb));
    ASSERT_TRUE(write_image_file(dir.file("alpha.png"), 3, 2, ZARN_PIXEL_RGBA, rgba));
    struct convert_case {
        const char *what;
        const char *source;
        const char *options;
        int result;
        int format; // what the frame is compared as
        const std::vector<uint8_t> &pixels;
    } cases[] = {
        {"the default, v5", "opaque.png", "", 1, ZARN_PIXEL_RGB, pattern_rgb},
        {"v4", "opaque.png", "-define bmp:format=bmp4", 1, ZARN_PIXEL_RGB, pattern_rgb},
        {"v5 with alpha", "alpha.png", "", 1, ZARN_PIXEL_RGBA, rgba},
        {"v4 with alpha", "alpha.png", "-define bmp:format=bmp4", 1, ZARN_PIXEL_RGBA, rgba},
        {"paletted", "opaque.png", "-type Palette", 1, ZARN_PIXEL_RGB, pattern_rgb},
        {"the 40-byte header, left to DevIL", "opaque.png", "-define bmp:format=bmp3", 0, 0,
         pattern_rgb},
    };
    for (const convert_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir.file("converted.bmp");
        const std::string command = "convert '" + dir.file(c.source) + "' " + c.options + " '" +
                                    target + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        scoped_animation doc;
        ASSERT_EQ(bmp_modern_load(target.c_str(), doc.get()), c.result);
        if (c.result != 1)
            continue;
        ASSERT_EQ(doc->group_count, 1);
        anim_bind_frame(doc.get(), 0, 0);
        ASSERT_EQ(zarn_api.get_width(), 3);
        ASSERT_EQ(zarn_api.get_height(), 2);
        if (std::strcmp(c.options, "-type Palette") == 0) {
            EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
        }
        zarn_api.convert(c.format);
        EXPECT_EQ(image_bytes(), c.pixels);
    }
}

} // namespace
