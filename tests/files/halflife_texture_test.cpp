// What the map compilers need of the Half-Life plug-in's textures: 256
// colours behind every mip texture whatever the file it came from held, and
// a name a map can use for a picture that never had one.
#include "doc/animation.h"
#include "files/dispatch.h"
#include "files/plugin_folder.h"
#include "support/halflife_builders.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

class halflife_texture_test : public one_plugin_test {
  protected:
    halflife_texture_test() : one_plugin_test("halflife.so") {}

    std::string file(const std::string &name) const { return files_.file(name); }
    temp_dir files_;
    desktop_scope desk_;
};

std::vector<uint8_t> indices_below(size_t count, int limit, uint8_t seed)
{
    std::vector<uint8_t> bytes = pattern_bytes(count, seed);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(b % limit);
    return bytes;
}

std::vector<rgb> filled_up(std::vector<rgb> colours)
{
    colours.resize(256, rgb{0, 0, 0});
    return colours;
}

struct palette_case {
    const char *label;
    uint8_t type;
    int colours;
    bool padded; // written with 256 colours, the rest black
};

TEST_F(halflife_texture_test, mip_textures_go_out_with_256_colours_other_entries_with_their_own)
{
    const palette_case cases[] = {
        {"texture_of_33", 0x43, 33, true},  {"texture_of_1", 0x43, 1, true},
        {"decal_of_100", 0x40, 100, true},  {"texture_of_256", 0x43, 256, false},
        {"picture_of_16", 0x42, 16, false}, {"font_of_100", 0x46, 100, false},
    };
    for (const palette_case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<rgb> colours = hl_palette(c.colours, 4);
        auto entry = [&](const std::vector<rgb> &palette) -> wad_entry_desc {
            if (c.type == 0x42)
                return {c.type, "PIC",
                        wad3_picture(8, 8, indices_below(64, c.colours, 2), {palette})};
            if (c.type == 0x46) {
                hl_font_desc font;
                font.layout = hl_font_layout::cell;
                font.height = 16;
                font.pixels = indices_below(256 * 16, c.colours, 3);
                font.colours = palette;
                return {c.type, "CONCHARS", wad3_font(font)};
            }
            size_t level_bytes = 32 * 16 * 85 / 64;
            return {
                c.type, "WALL",
                wad3_texture("WALL", 32, 16, indices_below(level_bytes, c.colours, 5), {palette})};
        };
        wad_desc read, expected;
        read.magic = expected.magic = "WAD3";
        read.entries = {entry(colours)};
        expected.entries = {entry(c.padded ? filled_up(colours) : colours)};
        std::string path = file("short.wad");
        write_bytes(path, wad_file(read));
        scoped_animation doc;
        ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);
        std::string out = file("saved.wad");
        ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
        EXPECT_EQ(read_bytes(out), wad_file(expected));
    }
}

// A picture as a PNG reader leaves it: RGB, "[no group]".
void add_rgb_picture(animation *doc, int width, int height, uint8_t seed)
{
    anim_group *group = anim_append_group(doc, no_group_name);
    int frame = group_append_frame(group);
    std::vector<uint8_t> rgb = pattern_bytes(static_cast<size_t>(width * height * 3), seed);
    for (uint8_t &b : rgb)
        b = static_cast<uint8_t>(b & 0xe0); // a few colours
    zarn_api.bind_image(group->frames[frame].image);
    zarn_api.convert(ZARN_PIXEL_RGB);
    zarn_api.enlarge_canvas(width, height);
    zarn_api.set_data(rgb.data());
}

std::string header_name(const std::vector<uint8_t> &bytes, const wad_record &entry)
{
    std::string name(bytes.begin() + entry.data_offset, bytes.begin() + entry.data_offset + 16);
    return name.substr(0, name.find('\0'));
}

TEST_F(halflife_texture_test, a_picture_without_a_name_is_named_after_the_archive_as_in_a_wad2)
{
    const struct {
        const char *file, *magic, *name;
    } cases[] = {
        {"Brick Wall.wad3", "WAD3", "brick_wall"},
        {"Brick Wall.wad", "WAD2", "brick_wall"},
        {"{Fence.wad3", "WAD3", "{fence"},
        {"a picture called far too long.wad3", "WAD3", "a_picture_calle"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        scoped_animation doc;
        add_rgb_picture(doc.get(), 16, 16, 7);
        std::string out = file(c.file);
        ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
        std::vector<uint8_t> bytes = read_bytes(out);
        wad_contents contents = parse_wad(bytes);
        EXPECT_EQ(contents.magic, c.magic);
        ASSERT_EQ(contents.entries.size(), 1u);
        EXPECT_EQ(
            contents.entries[0].name_field.substr(0, contents.entries[0].name_field.find('\0')),
            c.name);
        if (contents.magic == "WAD3") {
            EXPECT_EQ(header_name(bytes, contents.entries[0]), c.name);
        }
    }

    // Several pictures of one archive never share a name.
    scoped_animation doc;
    add_rgb_picture(doc.get(), 16, 16, 1);
    add_rgb_picture(doc.get(), 16, 16, 2);
    std::string out = file("two.wad3");
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    wad_contents contents = parse_wad(read_bytes(out));
    ASSERT_EQ(contents.entries.size(), 2u);
    EXPECT_EQ(contents.entries[0].name_field.substr(0, 4), std::string("two\0", 4));
    EXPECT_EQ(contents.entries[1].name_field.substr(0, 6), std::string("two_2\0", 6));
}

} // namespace
