/*
 * Checks the palette loaders and the palette writer with files made in a temporary folder. File
 * contents are built from a list of expected colours, saved under a chosen name and loaded into a
 * buffer filled beforehand with a marker byte. The return value, the loaded entries and the marked
 * bytes behind them are then checked together, so a loader that reports the right count but writes
 * too much still fails. Refused files must give 0 and leave the whole buffer marked; refused saves
 * must leave the folder as it was.
 */
#include "formats/generic/palette_files.h"

#include "support/image_files.h"
#include "support/images.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cstring>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

// A real colour can contain this byte: entry 165 of ramp(256) has it as red. Entries with alpha
// 255 still differ from the marker in at least that one byte, so a write of an opaque colour is
// noticed.
constexpr uint8_t untouched = 0xA5;

// A palette buffer whose every byte shows whether a loader wrote it.
struct palette_buffer {
    rgba_palette entries[256];
    palette_buffer() { std::memset(entries, untouched, sizeof entries); }
    // Looks at entries first to 255. With 0 the whole buffer must be unwritten; with 256 the loop
    // does not run and the result is true, as a full palette needs.
    bool untouched_from(int first) const
    {
        for (int i = first; i < 256; ++i) {
            const rgba_palette &e = entries[i];
            if (e.red != untouched || e.green != untouched || e.blue != untouched ||
                e.alpha != untouched)
                return false;
        }
        return true;
    }
};

// Red equals the index, so up to 256 colours all differ and a shifted or swapped entry shows. The
// casts wrap green: entry 100 is {100, 44, 155}, as 300 - 256 = 44.
std::vector<rgb> ramp(int count)
{
    std::vector<rgb> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)});
    return colours;
}

// Covers just the entries that colours names; untouched_from covers those behind them. The list
// may not be longer than the 256 entries of the buffer, and palettes with transparent entries do
// not fit here because alpha must be 255.
void expect_colours(const palette_buffer &buffer, const std::vector<rgb> &colours)
{
    for (size_t i = 0; i < colours.size(); ++i) {
        const rgba_palette &e = buffer.entries[i];
        EXPECT_EQ((rgb{e.red, e.green, e.blue}), colours[i]) << "entry " << i;
        EXPECT_EQ(e.alpha, 255) << "entry " << i;
    }
}

std::vector<uint8_t> text_bytes(const std::string &text) { return {text.begin(), text.end()}; }

std::string without_cr(std::string text)
{
    std::erase(text, '\r');
    return text;
}

std::vector<uint8_t> rgb_bytes(const std::vector<rgb> &colours)
{
    std::vector<uint8_t> bytes;
    for (const rgb &c : colours)
        bytes.insert(bytes.end(), {c.r, c.g, c.b});
    return bytes;
}

TEST(palette_file_load, a_16_colour_jasc_file_fills_only_16_entries)
{
    // Paint Shop Pro writes CR LF; other programs plain LF.
    const std::vector<rgb> colours = ramp(16);
    struct {
        const char *name;
        std::string text;
    } files[] = {{"crlf.pal", jasc_palette(colours)},
                 {"lf.pal", without_cr(jasc_palette(colours))}};
    temp_dir dir;
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        write_bytes(dir.file(f.name), text_bytes(f.text));
        // A new buffer for each file, so that entries left by the first load cannot make the
        // second one pass.
        palette_buffer buffer;
        EXPECT_EQ(palette_file_load(dir.file(f.name).c_str(), buffer.entries), 16);
        expect_colours(buffer, colours);
        EXPECT_TRUE(buffer.untouched_from(16));
    }
}

TEST(palette_file_load, a_jasc_file_of_more_than_256_colours_gives_the_first_256)
{
    temp_dir dir;
    std::vector<rgb> colours = ramp(256);
    // The 257th colour has no place in a buffer of 256 entries; a loader that trusted the count in
    // the file would write past the end.
    colours.push_back({1, 2, 3});
    write_bytes(dir.file("many.pal"), text_bytes(jasc_palette(colours)));
    palette_buffer buffer;
    EXPECT_EQ(palette_file_load(dir.file("many.pal").c_str(), buffer.entries), 256);
    expect_colours(buffer, ramp(256));
}

TEST(palette_file_load, binary_palette_layouts)
{
    const std::vector<rgb> colours = ramp(256);
    std::vector<uint8_t> act = rgb_bytes(colours);
    std::vector<uint8_t> act_with_count = act;
    // The file grows to 768 + 4 = 772 bytes. All 256 colours are still expected from it, although
    // the count bytes hold 0x0010 = 16.
    act_with_count.insert(act_with_count.end(),
                          {0x00, 0x10, 0xff, 0xff}); // Photoshop's count and transparency
    const uint8_t col_header[8] = {0x08, 0x03, 0, 0, 0x23, 0xB1, 0, 0}; // size 776, magic 0xB123
    std::vector<uint8_t> col_pro(std::begin(col_header), std::end(col_header));
    // Makes room for the copy below: 8 header bytes and 256 * 3 = 768 colour bytes give 776, or
    // 0x0308, which the header stores low byte first.
    col_pro.resize(sizeof col_header + act.size());
    std::copy(act.begin(), act.end(), col_pro.begin() + sizeof col_header);
    // Dr. Halo: "AH", version 0xE3, highest index 3 at offset 12, then
    // 16-bit words of which the low byte counts.
    std::vector<uint8_t> halo(40, 0);
    halo[0] = 'A', halo[1] = 'H', halo[2] = 0xE3, halo[12] = 3;
    // Four entries of three words each. 300 is 0x012C, and its low byte 0x2C is the 44 expected in
    // the last entry.
    const uint16_t words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 300, 11, 12};
    for (uint16_t w : words)
        halo.insert(halo.end(), {static_cast<uint8_t>(w & 0xff), static_cast<uint8_t>(w >> 8)});

    // The extension takes part in the choice of layout: the same 768 bytes are offered as .act and
    // as .col, and once with the name in capitals.
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
        std::vector<rgb> expected;
    } cases[] = {
        {"plain.act", act, colours},
        {"counted.act", act_with_count, colours},
        {"plain.col", act, colours},
        {"pro.col", col_pro, colours},
        {"halo.pal", halo, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {44, 11, 12}}},
        {"CAPITALS.ACT", act, colours},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file(c.name), c.bytes);
        palette_buffer buffer;
        EXPECT_EQ(palette_file_load(dir.file(c.name).c_str(), buffer.entries),
                  static_cast<int>(c.expected.size()));
        expect_colours(buffer, c.expected);
        EXPECT_TRUE(buffer.untouched_from(static_cast<int>(c.expected.size())));
    }
}

TEST(palette_file_load, a_file_it_cannot_read_gives_0_and_leaves_the_buffer)
{
    const std::string header = "JASC-PAL\r\n0100\r\n";
    // Length and size field are both right for a .col file with a header, which leaves the magic
    // as the reason to refuse it.
    std::vector<uint8_t> bad_col(776, 0);
    bad_col[0] = 0x08, bad_col[1] = 0x03, bad_col[4] = 0x34, bad_col[5] = 0x12; // wrong magic
    std::vector<uint8_t> short_halo(40, 0);
    // Highest index 255 promises 256 * 3 * 2 = 1536 bytes of words after the 40-byte header, and
    // none follow.
    short_halo[0] = 'A', short_halo[1] = 'H', short_halo[2] = 0xE3, short_halo[12] = 255;

    // The files go wrong at different points. words.pal has a good line before the bad one, and
    // even that first colour must not reach the buffer. 767 bytes are one short of 256 * 3.
    // colours.txt holds a well-formed palette under an extension that is not accepted.
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"fewer_lines.pal", text_bytes(header + "16\r\n1 2 3\r\n4 5 6\r\n")},
        // A count far beyond the file: read no further than the file goes.
        {"huge_count.pal", text_bytes(header + "1000000000\r\n1 2 3\r\n")},
        {"no_count.pal", text_bytes(header)},
        {"words.pal", text_bytes(header + "2\r\n1 2 3\r\nred green blue\r\n")},
        {"version.pal", text_bytes("JASC-PAL\r\n0200\r\n1\r\n1 2 3\r\n")},
        {"empty.pal", {}},
        {"riff.pal", {'R', 'I', 'F', 'F', 0x14, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a'}},
        {"short_halo.pal", short_halo},
        {"short.act", std::vector<uint8_t>(767, 1)},
        {"short.col", std::vector<uint8_t>(767, 1)},
        {"bad_magic.col", bad_col},
        {"colours.txt", text_bytes(jasc_palette(ramp(4)))},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        write_bytes(dir.file(c.name), c.bytes);
        palette_buffer buffer;
        EXPECT_EQ(palette_file_load(dir.file(c.name).c_str(), buffer.entries), 0) << c.name;
        EXPECT_TRUE(buffer.untouched_from(0)) << c.name;
    }
    palette_buffer buffer;
    EXPECT_EQ(palette_file_load(dir.file("missing.pal").c_str(), buffer.entries), 0);
    EXPECT_TRUE(buffer.untouched_from(0));
}

TEST(palette_file_save, writes_a_pal_file_that_reads_back)
{
    temp_dir dir;
    const std::string target = dir.file("out.pal");
    // A file already at the target has to be replaced.
    write_bytes(target, {'o', 'l', 'd'});
    const std::vector<rgb> colours = ramp(16);
    std::vector<rgba_palette> entries;
    for (const rgb &c : colours)
        entries.push_back({c.r, c.g, c.b, 255});

    ASSERT_EQ(palette_file_save(target.c_str(), entries.data(), 16), 1);
    // Nothing else may remain beside the target, such as a temporary file used on the way.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.pal"});
    palette_buffer buffer;
    EXPECT_EQ(palette_file_load(target.c_str(), buffer.entries), 16);
    expect_colours(buffer, colours);
    EXPECT_TRUE(buffer.untouched_from(16));
    // The first 17 bytes: 9 for the signature line, 5 for the version line and 3 for the count.
    // They fix the line ends as plain LF.
    const std::string text(reinterpret_cast<const char *>(read_bytes(target).data()), 14 + 3);
    EXPECT_EQ(text, "JASC-PAL\n0100\n16\n");
}

TEST(palette_file_save, a_failed_save_writes_nothing)
{
    temp_dir dir;
    const rgba_palette entries[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    write_bytes(dir.file("keep.pal"), {'o', 'l', 'd'});
    EXPECT_EQ(palette_file_save(dir.file("missing/out.pal").c_str(), entries, 2), 0);
    // Saving no colours counts as a failure and must not empty the existing file, which is read
    // back below.
    EXPECT_EQ(palette_file_save(dir.file("keep.pal").c_str(), entries, 0), 0);
    // Only the JASC layout is written, by the ".pal" extension.
    EXPECT_EQ(palette_file_save(dir.file("out.act").c_str(), entries, 2), 0);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"keep.pal"});
    EXPECT_EQ(read_bytes(dir.file("keep.pal")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Takes errors until none is left, so that those of the failed calls do not turn up in a later
    // test.
    while (zarn_api.get_error_string()) {
    }
}

TEST(image_palette_load, takes_the_palette_of_a_paletted_image)
{
    std::vector<uint8_t> palette;
    for (int i = 0; i < 16; ++i)
        palette.insert(palette.end(), {static_cast<uint8_t>(i * 10), static_cast<uint8_t>(i),
                                       static_cast<uint8_t>(200 - i), 255});
    temp_dir dir;
    std::vector<rgb> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back({palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2]});
    for (const char *name : {"indexed.png", "indexed.bmp"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> indices(16);
        // The indices run backwards, so the first pixel uses entry 15. A loader that numbered
        // colours by their first appearance would return the palette reversed.
        for (uint8_t i = 0; i < 16; ++i)
            indices[i] = 15 - i;
        ASSERT_TRUE(write_image_file(dir.file(name), 4, 4, ZARN_PIXEL_INDEX, indices, palette));
        palette_buffer buffer;
        EXPECT_EQ(image_palette_load(dir.file(name).c_str(), buffer.entries), 16);
        expect_colours(buffer, expected);
        EXPECT_TRUE(buffer.untouched_from(16));
    }

    // A GIF's transparent index keeps its zero alpha.
    write_bytes(
        dir.file("clear.gif"),
        animated_gif(2, 1, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, 2, {{{0, 1}, 0}}));
    palette_buffer buffer;
    EXPECT_EQ(image_palette_load(dir.file("clear.gif").c_str(), buffer.entries), 4);
    // expect_colours would demand alpha 255 throughout, so single entries are checked. Entry 3
    // shows that the colour after the transparent one is opaque again.
    EXPECT_EQ(buffer.entries[1].green, 5);
    EXPECT_EQ(buffer.entries[2].alpha, 0);
    EXPECT_EQ(buffer.entries[3].alpha, 255);
}

TEST(image_palette_load, an_image_without_palette_gives_0_and_leaves_the_buffer)
{
    temp_dir dir;
    ASSERT_TRUE(
        write_image_file(dir.file("true_colour.png"), 3, 2, ZARN_PIXEL_RGB, pattern_bytes(18)));
    // Half of the eight-byte PNG signature, so the name and the first bytes look right but nothing
    // can be decoded.
    write_bytes(dir.file("broken.png"), {0x89, 'P', 'N', 'G'});
    for (const char *name : {"true_colour.png", "broken.png", "missing.png"}) {
        palette_buffer buffer;
        EXPECT_EQ(image_palette_load(dir.file(name).c_str(), buffer.entries), 0) << name;
        EXPECT_TRUE(buffer.untouched_from(0)) << name;
    }
    while (zarn_api.get_error_string()) {
    }
}

} // namespace
