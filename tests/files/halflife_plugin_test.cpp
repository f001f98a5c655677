// The Half-Life plug-in as the program ships it, loaded from a program folder
// and reached through the dispatch, so every test also shows which reader or
// writer a file goes to while the plug-in is there.
#include "desktop/system_error.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "files/dispatch.h"
#include "files/plugin_folder.h"
#include "support/file_size_limit.h"
#include "support/halflife_builders.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

class halflife_plugin_test : public one_plugin_test {
  protected:
    halflife_plugin_test() : one_plugin_test("halflife.so") {}

    std::string file(const std::string &name) const { return files_.file(name); }
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        write_bytes(file(name), bytes);
        return file(name);
    }
    temp_dir files_;
    desktop_scope desk_;
};

std::vector<rgba_palette> frame_palette(const anim_frame &frame)
{
    zarn_api.bind_image(frame.image);
    zarn_api.convert_palette(ZARN_PIXEL_RGBA);
    const uint8_t *entries = zarn_api.get_palette();
    int count = zarn_api.get_palette_count();
    if (!entries || count <= 0)
        return {};
    std::vector<rgba_palette> palette(static_cast<size_t>(count));
    std::memcpy(palette.data(), entries, palette.size() * sizeof(rgba_palette));
    return palette;
}

std::vector<rgba_palette> opaque(const std::vector<rgb> &colours)
{
    std::vector<rgba_palette> palette;
    for (const rgb &c : colours)
        palette.push_back({c.r, c.g, c.b, 255});
    return palette;
}

bool same_palette(const std::vector<rgba_palette> &a, const std::vector<rgba_palette> &b)
{
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(rgba_palette)) == 0;
}

std::string string_prop(const prop_list &list, const char *name)
{
    int at = prop_find(&list, name);
    if (at <= 0 || list.entries[at - 1].type != PROP_STRING || !list.entries[at - 1].value.s)
        return {};
    return list.entries[at - 1].value.s;
}

std::string hex(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// `count` bytes below `limit`, patterned.
std::vector<uint8_t> indices_below(size_t count, int limit, uint8_t seed = 1)
{
    std::vector<uint8_t> bytes = pattern_bytes(count, seed);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(b % limit);
    return bytes;
}

font_records sample_records()
{
    font_records records{};
    for (int i = 0; i < 256; ++i)
        records[i] = {static_cast<uint16_t>(i * 300), static_cast<uint16_t>(i % 13 + 1)};
    return records;
}

// A WAD3 archive of one entry of each kind.
struct sample_archive {
    std::vector<rgb> texture_palette = hl_palette(256, 3);
    std::vector<rgb> picture_palette = hl_palette(16, 9);
    std::vector<rgb> font_palette = hl_palette(256, 5);
    std::vector<uint8_t> levels = texture_levels(32, 16, 4);
    std::vector<uint8_t> picture_pixels = indices_below(8 * 4, 16);
    std::vector<uint8_t> font_pixels = pattern_bytes(256 * 8, 6);
    font_records records = sample_records();

    std::vector<uint8_t> bytes() const
    {
        wad_desc wad;
        wad.magic = "WAD3";
        wad.entries = {
            {0x43, "WALL1", wad3_texture("WALL1", 32, 16, levels, {texture_palette})},
            {0x42, "LOGO", wad3_picture(8, 4, picture_pixels, {picture_palette})},
            {0x46, "CONFONT",
             wad3_font({hl_font_layout::columns, 0, 8, 2, 4, records, font_pixels, font_palette})},
        };
        return wad_file(wad);
    }
};

TEST_F(halflife_plugin_test, wad3_entries_load_as_groups_with_their_own_palettes_and_save_back)
{
    sample_archive sample;
    std::vector<uint8_t> original = sample.bytes();
    std::string path = write("halflife.wad", original);
    scoped_animation doc;
    ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);
    EXPECT_TRUE(desk_->boxes.empty());

    ASSERT_EQ(doc.doc.group_count, 3);
    EXPECT_EQ(prop_get_int(&doc.doc.props, "Version"), 3);
    const anim_group &texture = doc.doc.groups[0];
    EXPECT_STREQ(texture.name, "WALL1");
    EXPECT_EQ(prop_get_int(&texture.props, "Entry Type"), 1);
    ASSERT_EQ(texture.frame_count, 4);
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame_size(texture.frames[i]), (side2{32 >> i, 16 >> i})) << "level " << i;
        size_t size = static_cast<size_t>(32 >> i) * static_cast<size_t>(16 >> i);
        EXPECT_EQ(
            frame_bytes(texture.frames[i]),
            std::vector<uint8_t>(sample.levels.begin() + at, sample.levels.begin() + at + size));
        at += size;
        EXPECT_TRUE(same_palette(frame_palette(texture.frames[i]), opaque(sample.texture_palette)));
    }

    const anim_group &picture = doc.doc.groups[1];
    EXPECT_STREQ(picture.name, "LOGO");
    EXPECT_EQ(prop_get_int(&picture.props, "Entry Type"), 0);
    ASSERT_EQ(picture.frame_count, 1);
    EXPECT_EQ(frame_size(picture.frames[0]), (side2{8, 4}));
    EXPECT_EQ(frame_bytes(picture.frames[0]), sample.picture_pixels);
    EXPECT_TRUE(same_palette(frame_palette(picture.frames[0]), opaque(sample.picture_palette)));

    const anim_group &font = doc.doc.groups[2];
    EXPECT_STREQ(font.name, "CONFONT");
    EXPECT_EQ(prop_get_int(&font.props, "Entry Type"), 4);
    EXPECT_EQ(prop_get_int(&font.props, "Row Count"), 2);
    EXPECT_EQ(prop_get_int(&font.props, "Row Height"), 4);
    std::vector<uint8_t> records;
    for (const auto &r : sample.records)
        records.insert(records.end(),
                       {static_cast<uint8_t>(r[0]), static_cast<uint8_t>(r[0] >> 8),
                        static_cast<uint8_t>(r[1]), static_cast<uint8_t>(r[1] >> 8)});
    EXPECT_EQ(string_prop(font.props, "Characters"), hex(records));
    EXPECT_EQ(prop_get_int(&font.props, "Font Layout"), 0);
    ASSERT_EQ(font.frame_count, 1);
    EXPECT_EQ(frame_size(font.frames[0]), (side2{256, 8}));
    EXPECT_EQ(frame_bytes(font.frames[0]), sample.font_pixels);
    EXPECT_TRUE(same_palette(frame_palette(font.frames[0]), opaque(sample.font_palette)));

    std::string out = file("saved.wad");
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    EXPECT_EQ(read_bytes(out), original);
}

struct sprite_case {
    const char *label;
    int32_t render_mode;
    bool grouped;
    int colours;
};

void PrintTo(const sprite_case &c, std::ostream *out) { *out << c.label; }

class halflife_sprite_modes : public halflife_plugin_test,
                              public ::testing::WithParamInterface<sprite_case> {};

hl_sprite_desc sample_sprite(const sprite_case &c)
{
    hl_sprite_desc desc;
    desc.orientation = 3;
    desc.render_mode = c.render_mode;
    desc.radius = 12.5f;
    desc.beamlength = 0.25f;
    desc.sync_type = 1;
    desc.palette = {hl_palette(c.colours, 2)};
    auto frame = [&](int w, int h, int x, int y, uint8_t seed) {
        return sprite_frame_desc{x, y, w, h,
                                 indices_below(static_cast<size_t>(w * h), c.colours, seed)};
    };
    desc.entries.push_back(single_entry(frame(8, 4, -4, 2, 1)));
    if (c.grouped)
        desc.entries.push_back(
            group_entry({0.1f, 0.2f}, {frame(4, 4, 1, 1, 2), frame(12, 8, 6, 3, 3)}));
    else
        desc.entries.push_back(single_entry(frame(12, 8, 6, 3, 3)));
    return desc;
}

TEST_P(halflife_sprite_modes, load_as_the_game_shows_them_and_save_back)
{
    const sprite_case &c = GetParam();
    hl_sprite_desc desc = sample_sprite(c);
    std::vector<uint8_t> original = build_hl_sprite(desc);
    std::string path = write("sprite.spr", original);
    scoped_animation doc;
    ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);

    const prop_list &props = doc.doc.props;
    EXPECT_EQ(prop_get_int(&props, "Render Mode"), c.render_mode);
    EXPECT_EQ(prop_get_int(&props, "Version"), 2);
    EXPECT_EQ(prop_get_int(&props, "Orientation"), 3);
    EXPECT_EQ(prop_get_int(&props, "Synchronous"), 1);
    EXPECT_FLOAT_EQ(prop_get_float(&props, "Radius"), 12.5f);
    EXPECT_FLOAT_EQ(prop_get_float(&props, "Beamlength"), 0.25f);

    std::vector<rgba_palette> shown = opaque(desc.palette.colours);
    if (c.render_mode == 3) {
        shown.back().alpha = 0; // the alpha-test colour
    } else if (c.render_mode == 2) {
        rgba_palette colour = shown.back();
        shown.assign(256, colour);
        for (int i = 0; i < 256; ++i)
            shown[i].alpha = static_cast<uint8_t>(i);
        EXPECT_EQ(string_prop(props, "Palette").size(), static_cast<size_t>(c.colours) * 6);
    }
    std::vector<const sprite_frame_desc *> frames;
    for (const sprite_entry_desc &e : desc.entries)
        for (const sprite_frame_desc &f : e.frames)
            frames.push_back(&f);
    if (c.grouped) {
        ASSERT_EQ(doc.doc.group_count, 2);
        EXPECT_STREQ(doc.doc.groups[1].name, "Group 1");
        ASSERT_EQ(doc.doc.groups[1].frame_count, 2);
        EXPECT_FLOAT_EQ(prop_get_float(&doc.doc.groups[1].frames[1].props, "Duration"), 0.2f);
    } else {
        ASSERT_EQ(doc.doc.group_count, 1);
        EXPECT_STREQ(doc.doc.groups[0].name, "[no group]");
    }
    size_t k = 0;
    for (int g = 0; g < doc.doc.group_count; ++g)
        for (int f = 0; f < doc.doc.groups[g].frame_count; ++f, ++k) {
            const anim_frame &frame = doc.doc.groups[g].frames[f];
            ASSERT_LT(k, frames.size());
            EXPECT_EQ(frame_size(frame), (side2{frames[k]->width, frames[k]->height}));
            EXPECT_EQ(frame_bytes(frame), frames[k]->pixels);
            EXPECT_EQ(prop_get_int(&frame.props, "Origin X"), -frames[k]->origin_x);
            EXPECT_EQ(prop_get_int(&frame.props, "Origin Y"), frames[k]->origin_y);
            EXPECT_TRUE(same_palette(frame_palette(frame), shown)) << "frame " << k;
        }
    EXPECT_EQ(k, frames.size());

    std::string out = file("saved.spr");
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    EXPECT_EQ(read_bytes(out), original);
}

INSTANTIATE_TEST_SUITE_P(every_render_mode, halflife_sprite_modes,
                         ::testing::Values(sprite_case{"normal", 0, false, 256},
                                           sprite_case{"additive", 1, true, 256},
                                           sprite_case{"index_alpha", 2, false, 256},
                                           sprite_case{"index_alpha_grouped", 2, true, 256},
                                           sprite_case{"alpha_test", 3, true, 256},
                                           sprite_case{"short_palette", 0, true, 16},
                                           sprite_case{"alpha_test_short_palette", 3, false, 16}),
                         [](const auto &info) { return std::string(info.param.label); });

// A Quake version-2 sprite: 36-byte header, then its palette block.
std::vector<uint8_t> quake_v2_sprite(float radius, float beamlength, std::vector<rgb> palette)
{
    sprite_desc desc;
    desc.version = 2;
    desc.radius = radius;
    desc.beamlength = beamlength;
    desc.palette = std::move(palette);
    desc.entries = {single_entry(sprite_frame(8, 8, 0, 0, 1)), single_entry(sprite_frame(4, 4))};
    return build_sprite(desc);
}

TEST_F(halflife_plugin_test, quake_sprites_and_wad2_archives_go_to_the_built_in_handlers)
{
    // A radius of 0.0 is the one a Half-Life render mode can be mistaken for.
    for (float radius : {0.0f, 24.0f}) {
        std::string path = write("quake.spr", quake_v2_sprite(radius, 0.0f, hl_palette(256)));
        scoped_animation doc;
        EXPECT_EQ(plugin_load(path, doc.get()), 0) << radius;
        ASSERT_EQ(format_load(path.c_str(), doc.get()), 1) << radius;
        EXPECT_EQ(prop_find(&doc.doc.props, "Render Mode"), 0);
        EXPECT_EQ(prop_get_int(&doc.doc.props, "Version"), 2);
        EXPECT_FLOAT_EQ(prop_get_float(&doc.doc.props, "Radius"), radius);
        ASSERT_EQ(doc.doc.group_count, 1);
        EXPECT_EQ(doc.doc.groups[0].frame_count, 2);

        // Saved back by the built-in writer: Quake's 36-byte header.
        std::string out = file("again.spr");
        ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
        std::vector<uint8_t> written = read_bytes(out);
        ASSERT_GT(written.size(), 38u);
        EXPECT_EQ(i32_at(written, 4), 2);
        EXPECT_EQ(written[36] | written[37] << 8, 256); // the palette block's count
    }

    // These even pass the first look for a Half-Life header (radius 0.0, one
    // colour whose bytes read as sync type 1 and a colour count of 5); the
    // rest does not hold together: the frame count Half-Life reads is the
    // beam length's bits.
    for (float beamlength : {0.0f, 1.0f}) {
        std::string odd = write("odd.spr", quake_v2_sprite(0.0f, beamlength, {{0, 0, 5}}));
        scoped_animation declined;
        EXPECT_EQ(plugin_load(odd, declined.get()), 0) << beamlength;
        EXPECT_EQ(declined.doc.group_count, 0);
        EXPECT_EQ(declined.doc.props.count, 0);
    }

    wad_desc wad;
    wad.entries = {{0x42, "PIC", lump_file(4, 2, pattern_bytes(8))},
                   {0x44, "TEX", mip_file({"TEX", 16, 16, texture_levels(16, 16)})}};
    std::string wad_path = write("quake.wad", wad_file(wad));
    scoped_animation doc;
    EXPECT_EQ(plugin_load(wad_path, doc.get()), 0);
    ASSERT_EQ(format_load(wad_path.c_str(), doc.get()), 1);
    EXPECT_EQ(prop_find(&doc.doc.props, "Version"), 0);
    ASSERT_EQ(doc.doc.group_count, 2);
    EXPECT_EQ(prop_get_int(&doc.doc.groups[1].props, "Entry Type"), 2);
    std::string out = file("again.wad");
    desk_->answers.push_back(true);
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    EXPECT_EQ(parse_wad(read_bytes(out)).magic, "WAD2");

    // An entry marked "Half Life Mip" by hand leaves the archive a Quake one.
    prop_set(&doc.doc.groups[1].props, "Entry Type", 1, PROP_WAD_TYPE);
    desk_->answers.push_back(true);
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    EXPECT_EQ(parse_wad(read_bytes(out)).magic, "WAD2");
}

// Damaged files of both kinds, each made from a sound one by one change.
struct damage {
    const char *label;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> with_i32(std::vector<uint8_t> bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

std::vector<uint8_t> one_entry_wad3(uint8_t type, std::vector<uint8_t> data)
{
    wad_desc wad;
    wad.magic = "WAD3";
    wad.entries = {{type, "ENTRY", std::move(data)}};
    return wad_file(wad);
}

std::vector<damage> damaged_files()
{
    std::vector<rgb> colours = hl_palette(256);
    std::vector<uint8_t> texture = wad3_texture("T", 16, 16, texture_levels(16, 16), {colours});
    std::vector<uint8_t> good = one_entry_wad3(0x43, texture);
    size_t dir = static_cast<size_t>(i32_at(good, 8));
    std::vector<uint8_t> compressed = good;
    compressed[dir + 13] = 1;
    std::vector<uint8_t> picture = wad3_picture(4, 4, pattern_bytes(16), {colours});
    hl_font_desc older;
    older.layout = hl_font_layout::cell;
    older.height = 16;
    std::vector<uint8_t> older_font = wad3_font(older);

    hl_sprite_desc sprite;
    sprite.palette = {colours};
    sprite.entries = {group_entry({0.1f, 0.1f}, {sprite_frame(4, 4), sprite_frame(4, 4)})};
    std::vector<uint8_t> good_sprite = build_hl_sprite(sprite);
    hl_sprite_desc empty_group = sprite;
    empty_group.entries[0].count = 0;
    hl_sprite_desc no_frames = sprite;
    no_frames.entry_count = 0;
    hl_sprite_desc too_many = sprite;
    too_many.entry_count = 1000000;
    hl_sprite_desc wide = sprite;
    wide.entries[0].frames[0].width = 16385;

    return {
        {"wad3_entry_count_negative", with_i32(good, 4, -1)},
        {"wad3_entry_count_huge", with_i32(good, 4, 1 << 30)},
        {"wad3_directory_past_end", with_i32(good, 8, static_cast<int32_t>(good.size()))},
        {"wad3_data_past_end", with_i32(good, dir + 4, static_cast<int32_t>(good.size()))},
        {"wad3_data_offset_negative", with_i32(good, dir, -4)},
        {"wad3_compressed", compressed},
        {"wad3_unknown_kind", one_entry_wad3(0x44, texture)},
        {"wad3_palette_count_0",
         one_entry_wad3(0x42, wad3_picture(4, 4, pattern_bytes(16), {{}, 0}))},
        {"wad3_palette_count_257",
         one_entry_wad3(0x42, wad3_picture(4, 4, pattern_bytes(16), {colours, 257}))},
        {"wad3_picture_width_0", one_entry_wad3(0x42, with_i32(picture, 0, 0))},
        {"wad3_picture_width_huge", one_entry_wad3(0x42, with_i32(picture, 0, 16385))},
        {"wad3_texture_without_smallest_level",
         one_entry_wad3(0x43, wad3_texture("T", 4, 4, texture_levels(4, 4), {colours}))},
        {"wad3_texture_larger_than_its_data", one_entry_wad3(0x43, with_i32(texture, 16, 64))},
        {"wad3_font_cut_in_its_records", one_entry_wad3(0x46, std::vector<uint8_t>(600, 1))},
        {"wad3_font_cut_in_its_picture",
         one_entry_wad3(
             0x46, std::vector<uint8_t>(older_font.begin(), older_font.begin() + 16 + 1024 + 100))},
        {"sprite_group_of_no_frames", build_hl_sprite(empty_group)},
        {"sprite_without_entries", build_hl_sprite(no_frames)},
        {"sprite_claims_more_entries_than_it_holds", build_hl_sprite(too_many)},
        {"sprite_frame_too_wide", build_hl_sprite(wide)},
        {"sprite_palette_count_0", with_i32(good_sprite, 40, 0)},
    };
}

TEST_F(halflife_plugin_test, damaged_files_are_declined_and_leave_the_document_empty)
{
    for (const damage &d : damaged_files()) {
        std::string path = write(std::string(d.label) + ".bin", d.bytes);
        scoped_animation doc;
        EXPECT_EQ(plugin_load(path, doc.get()), 0) << d.label;
        EXPECT_EQ(doc.doc.group_count, 0) << d.label;
        EXPECT_EQ(doc.doc.props.count, 0) << d.label;
    }
}

TEST_F(halflife_plugin_test, what_is_no_regular_file_is_declined_without_waiting_on_it)
{
    // The plug-in sees every name first; a pipe with no writer would block an
    // ordinary open for ever.
    std::string pipe = file("pipe.wad");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(file("folder.spr"));
    for (const std::string &path : {pipe, file("folder.spr"), file("missing.wad")}) {
        scoped_animation doc;
        EXPECT_EQ(plugin_load(path, doc.get()), 0) << path;
    }
}

TEST_F(halflife_plugin_test, files_cut_short_anywhere_are_declined)
{
    std::vector<uint8_t> wad = sample_archive{}.bytes();
    hl_sprite_desc sprite = sample_sprite({"grouped", 3, true, 256});
    std::vector<uint8_t> spr = build_hl_sprite(sprite);
    for (const std::vector<uint8_t> *whole : {&wad, &spr})
        for (size_t size = 0; size < whole->size(); ++size) {
            std::string path = write("cut.bin", {whole->begin(), whole->begin() + size});
            scoped_animation doc;
            ASSERT_EQ(plugin_load(path, doc.get()), 0) << size << " of " << whole->size();
            ASSERT_EQ(doc.doc.group_count, 0);
        }
}

// A picture as a PNG reader leaves it: RGB, "[no group]".
void add_rgb_picture(animation *doc, int width, int height, const std::vector<uint8_t> &rgb)
{
    anim_group *group = anim_append_group(doc, no_group_name);
    int frame = group_append_frame(group);
    zarn_api.bind_image(group->frames[frame].image);
    zarn_api.convert(ZARN_PIXEL_RGB);
    zarn_api.enlarge_canvas(width, height);
    zarn_api.set_data(rgb.data());
}

std::vector<uint8_t> rgb_bytes_of(const anim_frame &frame)
{
    uint32_t copy = zarn_api.gen_image();
    zarn_api.copy_image(frame.image);
    zarn_api.convert(ZARN_PIXEL_RGB);
    std::vector<uint8_t> bytes = image_bytes();
    zarn_api.delete_image(copy);
    return bytes;
}

// An entry of a layout measured on real Half-Life files, and what a load
// makes of the archive's first group.
struct real_entry_case {
    const char *label;
    std::vector<wad_entry_desc> entries;
    int32_t measured_size; // the first entry's, as real files have it; 0 for none
    int frames;
    side2 size;
    std::vector<uint8_t> pixels; // frame 0's indices
    std::vector<std::pair<const char *, int32_t>> ints{};
    std::vector<std::pair<const char *, std::string>> strings{};
    std::vector<const char *> absent{};
};

void PrintTo(const real_entry_case &c, std::ostream *out) { *out << c.label; }

hl_font_desc real_font(hl_font_layout layout, int32_t cell_width, int32_t height, uint8_t seed)
{
    hl_font_desc font;
    font.layout = layout;
    font.cell_width = cell_width;
    font.height = height;
    font.row_count = height / 16;
    font.row_height = 16;
    font.records = sample_records();
    font.pixels = pattern_bytes(256 * static_cast<size_t>(height), seed);
    return font;
}

std::vector<uint8_t> first_level(const std::vector<uint8_t> &levels, int width, int height)
{
    return {levels.begin(), levels.begin() + width * height};
}

std::vector<real_entry_case> real_entry_cases()
{
    std::vector<real_entry_case> cases;
    // A mod's fonts.wad: three fonts of 34642 bytes back to back.
    hl_font_desc font0 = real_font(hl_font_layout::columns, 0, 128, 1);
    const std::vector<std::pair<const char *, int32_t>> engine_font = {
        {"Entry Type", 4},
        {"Font Layout", 0},
        {"Palette Count In Bytes", 1},
        {"Row Count", 8},
        {"Row Height", 16}};
    cases.push_back({"fonts_wad",
                     {{0x46, "FONT0", wad3_font(font0)},
                      {0x46, "FONT1", wad3_font(real_font(hl_font_layout::columns, 0, 128, 2))},
                      {0x46, "FONT2", wad3_font(real_font(hl_font_layout::columns, 0, 128, 3))}},
                     34642,
                     1,
                     {256, 128},
                     font0.pixels,
                     engine_font,
                     {},
                     {"Cell Width", "Trailing Data"}});
    // A mod's gfx.wad: the older layout, its width field a cell hint.
    hl_font_desc conchars = real_font(hl_font_layout::cell, 12, 128, 4);
    cases.push_back({"gfx_wad_conchars",
                     {{0x46, "CONCHARS", wad3_font(conchars)}},
                     34580,
                     1,
                     {256, 128},
                     conchars.pixels,
                     {{"Font Layout", 1}, {"Cell Width", 12}, {"Palette Count In Bytes", 0}},
                     {},
                     {"Trailing Data"}});
    hl_font_desc credits = real_font(hl_font_layout::cell, 19, 64, 5);
    cases.push_back({"gfx_wad_creditsfont",
                     {{0x46, "CREDITSFONT", wad3_font(credits)}},
                     18196,
                     1,
                     {256, 64},
                     credits.pixels,
                     {{"Font Layout", 1}, {"Cell Width", 19}}});
    // Tails that are not the zeros a save writes of itself come back as they were.
    hl_font_desc tailed = real_font(hl_font_layout::columns, 0, 16, 6);
    tailed.tail = pattern_bytes(64, 9);
    cases.push_back({"engine_font_with_a_tail_of_its_own",
                     {{0x46, "FONT0", wad3_font(tailed)}},
                     0,
                     1,
                     {256, 16},
                     tailed.pixels,
                     {{"Font Layout", 0}},
                     {{"Trailing Data", hex(*tailed.tail)}}});
    hl_font_desc odd_padding = real_font(hl_font_layout::cell, 8, 16, 7);
    odd_padding.tail = std::vector<uint8_t>{0xab, 0xcd};
    cases.push_back({"older_font_padded_with_other_bytes",
                     {{0x46, "CONCHARS", wad3_font(odd_padding)}},
                     0,
                     1,
                     {256, 16},
                     odd_padding.pixels,
                     {{"Font Layout", 1}, {"Cell Width", 8}},
                     {{"Trailing Data", "abcd"}}});
    // tempdecal.wad's LOGO: a 64 × 64 texture of entry type 0x40.
    std::vector<uint8_t> decal_levels = texture_levels(64, 64, 8);
    cases.push_back(
        {"tempdecal_wad_logo",
         {{0x40, "LOGO", wad3_texture("LOGO", 64, 64, decal_levels, {hl_palette(256)})}},
         6252,
         4,
         {64, 64},
         first_level(decal_levels, 64, 64),
         {{"Entry Type", -2}},
         {},
         {"Texture Name", "Trailing Data"}});
    // Pictures padded to 4 bytes after their palette.
    std::vector<uint8_t> lambda = pattern_bytes(128 * 128, 10);
    std::vector<uint8_t> picture = wad3_picture(128, 128, lambda, {hl_palette(256, 1)});
    cases.push_back({"gfx_wad_picture",
                     {{0x42, "LAMBDA", picture}},
                     17164,
                     1,
                     {128, 128},
                     lambda,
                     {{"Entry Type", 0}},
                     {},
                     {"Trailing Data"}});
    std::vector<uint8_t> other_padding = picture;
    other_padding[other_padding.size() - 2] = 0xbe;
    other_padding[other_padding.size() - 1] = 0xef;
    cases.push_back({"picture_padded_with_other_bytes",
                     {{0x42, "LAMBDA", other_padding}},
                     0,
                     1,
                     {128, 128},
                     lambda,
                     {},
                     {{"Trailing Data", "beef"}}});
    std::vector<uint8_t> unpadded(picture.begin(), picture.end() - 2);
    cases.push_back({"picture_without_its_padding",
                     {{0x42, "PAUSED", unpadded}, {0x42, "BACKTILE", picture}},
                     17162,
                     1,
                     {128, 128},
                     lambda,
                     {},
                     {{"Trailing Data", ""}}});
    // Half-Life's tools: the directory's name in upper case, the texture's in lower.
    std::vector<uint8_t> levels = texture_levels(16, 16, 11);
    cases.push_back(
        {"embedded_texture",
         {{0x43, "EMBEDDED", wad3_texture("embedded", 16, 16, levels, {hl_palette(256, 2)})},
          {0x43, "WALL", wad3_texture("WALL", 16, 16, levels, {hl_palette(256, 2)})}},
         0,
         4,
         {16, 16},
         first_level(levels, 16, 16),
         {{"Entry Type", 1}},
         {{"Texture Name", "embedded"}}});
    return cases;
}

class halflife_real_entries : public halflife_plugin_test,
                              public ::testing::WithParamInterface<real_entry_case> {};

TEST_P(halflife_real_entries, open_and_save_back_byte_for_byte)
{
    const real_entry_case &c = GetParam();
    wad_desc wad;
    wad.magic = "WAD3";
    wad.entries = c.entries;
    std::vector<uint8_t> original = wad_file(wad);
    if (c.measured_size) {
        EXPECT_EQ(parse_wad(original).entries[0].stored_size, c.measured_size);
    }
    std::string path = write("real.wad", original);
    scoped_animation doc;
    ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);
    ASSERT_EQ(doc.doc.group_count, static_cast<int>(c.entries.size()));
    const anim_group &group = doc.doc.groups[0];
    EXPECT_EQ(group.name, c.entries[0].name);
    ASSERT_EQ(group.frame_count, c.frames);
    EXPECT_EQ(frame_size(group.frames[0]), c.size);
    EXPECT_EQ(frame_bytes(group.frames[0]), c.pixels);
    for (const auto &[name, value] : c.ints) {
        EXPECT_GT(prop_find(&group.props, name), 0) << name;
        EXPECT_EQ(prop_get_int(&group.props, name), value) << name;
    }
    for (const auto &[name, value] : c.strings) {
        EXPECT_GT(prop_find(&group.props, name), 0) << name;
        EXPECT_EQ(string_prop(group.props, name), value) << name;
    }
    for (const char *name : c.absent)
        EXPECT_EQ(prop_find(&group.props, name), 0) << name;

    std::string out = file("saved.wad");
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    EXPECT_EQ(read_bytes(out), original);
}

INSTANTIATE_TEST_SUITE_P(measured, halflife_real_entries, ::testing::ValuesIn(real_entry_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

std::string halflife_data(const char *name)
{
    return std::string(ZARN_SOURCE_DIR) + "/tests/data/halflife/" + name;
}

TEST_F(halflife_plugin_test, the_kept_real_layout_archives_open_and_save_back_byte_for_byte)
{
    std::vector<uint8_t> font_file = read_bytes(halflife_data("engine_font.wad"));
    std::vector<uint8_t> decal_file = read_bytes(halflife_data("decal.wad"));
    ASSERT_FALSE(font_file.empty());
    ASSERT_FALSE(decal_file.empty());
    // The font's size adds up only in the engine's layout, from a picture
    // 256 wide that its width field of 16 columns gives.
    wad_contents fonts = parse_wad(font_file);
    ASSERT_EQ(fonts.entries.size(), 1u);
    EXPECT_EQ(fonts.entries[0].type, 0x46);
    EXPECT_EQ(fonts.entries[0].stored_size, 16 + 1024 + 256 * 32 + 2 + 768 + 64);
    EXPECT_EQ(i32_at(font_file, 12), 16);

    scoped_animation font;
    ASSERT_EQ(format_load(halflife_data("engine_font.wad").c_str(), font.get()), 1);
    ASSERT_EQ(font.doc.group_count, 1);
    const anim_group &font_group = font.doc.groups[0];
    EXPECT_EQ(prop_get_int(&font_group.props, "Font Layout"), 0);
    EXPECT_EQ(prop_get_int(&font_group.props, "Palette Count In Bytes"), 1);
    EXPECT_EQ(frame_size(font_group.frames[0]), (side2{256, 32}));
    EXPECT_EQ(frame_palette(font_group.frames[0]).size(), 256u);
    std::string saved_font = file("fonts.wad");
    ASSERT_EQ(format_save(saved_font.c_str(), font.get()), 1);
    EXPECT_EQ(read_bytes(saved_font), font_file);

    scoped_animation decal;
    ASSERT_EQ(format_load(halflife_data("decal.wad").c_str(), decal.get()), 1);
    ASSERT_EQ(decal.doc.group_count, 1);
    const anim_group &logo = decal.doc.groups[0];
    EXPECT_STREQ(logo.name, "LOGO");
    EXPECT_EQ(prop_get_int(&logo.props, "Entry Type"), -2);
    EXPECT_EQ(string_prop(logo.props, "Texture Name"), "logo");
    ASSERT_EQ(logo.frame_count, 4);
    EXPECT_EQ(frame_size(logo.frames[3]), (side2{8, 8}));
    std::vector<rgba_palette> palette = frame_palette(logo.frames[0]);
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette.back().red, 200); // the colour the decal is drawn in
    std::string saved_decal = file("tempdecal.wad");
    ASSERT_EQ(format_save(saved_decal.c_str(), decal.get()), 1);
    EXPECT_EQ(read_bytes(saved_decal), decal_file);
}

TEST_F(halflife_plugin_test, a_font_made_here_goes_out_in_the_layout_the_engine_reads)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 256 * 16; ++i)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(i % 3 * 100), 0, 0});
    scoped_animation doc;
    add_rgb_picture(doc.get(), 256, 16, rgb);
    prop_set(&doc.doc.groups[0].props, "Entry Type", 4, PROP_WAD_TYPE);
    std::string out = file("font.wad3");
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    std::vector<uint8_t> written = read_bytes(out);
    wad_contents wad = parse_wad(written);
    ASSERT_EQ(wad.entries.size(), 1u);
    EXPECT_EQ(wad.entries[0].type, 0x46);
    // 16 columns, a palette of 256 colours counted in bytes, 64 bytes after.
    EXPECT_EQ(wad.entries[0].stored_size, 16 + 1024 + 256 * 16 + 2 + 768 + 64);
    EXPECT_EQ(i32_at(written, 12), 16);
    EXPECT_EQ(written[12 + 16 + 1024 + 256 * 16] | written[12 + 16 + 1024 + 256 * 16 + 1] << 8,
              768);

    scoped_animation back;
    ASSERT_EQ(format_load(out.c_str(), back.get()), 1);
    EXPECT_EQ(prop_get_int(&back.doc.groups[0].props, "Font Layout"), 0);
    EXPECT_EQ(rgb_bytes_of(back.doc.groups[0].frames[0]), rgb);

    // Neither layout holds a picture whose width is not its own.
    struct refused {
        int width;
        int layout; // -1: none given
    };
    for (refused r : {refused{100, -1}, refused{128, 1}}) {
        scoped_animation odd;
        add_rgb_picture(odd.get(), r.width, 16,
                        std::vector<uint8_t>(static_cast<size_t>(r.width) * 16 * 3, 9));
        prop_set(&odd.doc.groups[0].props, "Entry Type", 4, PROP_WAD_TYPE);
        if (r.layout >= 0)
            prop_set(&odd.doc.groups[0].props, "Font Layout", r.layout, PROP_INTEGER);
        std::string kept = write("kept.wad3", {1, 2});
        EXPECT_EQ(plugin_save(kept, odd.get()), 0) << r.width;
        EXPECT_EQ(read_bytes(kept), (std::vector<uint8_t>{1, 2}));
    }
}

TEST_F(halflife_plugin_test, indices_past_a_short_palette_show_black_rather_than_what_lies_beyond)
{
    const std::vector<rgb> colours = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
    const std::vector<uint8_t> pixels = {0, 1, 2, 3, 4, 200, 255, 3, 2, 1, 0, 9, 3, 3, 3, 3};
    std::string path =
        write("short.wad", one_entry_wad3(0x42, wad3_picture(4, 4, pixels, {colours})));
    scoped_animation doc;
    ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);
    const anim_frame &frame = doc.doc.groups[0].frames[0];
    EXPECT_EQ(frame_bytes(frame), pixels);
    std::vector<rgba_palette> palette = frame_palette(frame);
    ASSERT_EQ(palette.size(), 256u);
    std::vector<rgba_palette> expected = opaque(colours);
    expected.resize(256, rgba_palette{0, 0, 0, 255});
    EXPECT_TRUE(same_palette(palette, expected));
    std::vector<uint8_t> shown = rgb_bytes_of(frame);
    ASSERT_EQ(shown.size(), pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const rgb c = pixels[i] < colours.size() ? colours[pixels[i]] : rgb{0, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(shown.begin() + 3 * i, shown.begin() + 3 * i + 3),
                  (std::vector<uint8_t>{c.r, c.g, c.b}))
            << i;
    }
}

TEST_F(halflife_plugin_test, a_sprite_is_half_lifes_only_with_a_sync_type_of_0_or_1)
{
    // Where a Quake sprite keeps its colour count and first colour.
    for (int32_t sync : {0, 1, 2, -1, 256}) {
        hl_sprite_desc desc = sample_sprite({"normal", 0, false, 16});
        desc.sync_type = sync;
        std::string path = write("sync.spr", build_hl_sprite(desc));
        scoped_animation doc;
        bool half_life = sync == 0 || sync == 1;
        EXPECT_EQ(plugin_load(path, doc.get()), half_life ? 1 : 0) << sync;
        EXPECT_EQ(doc.doc.group_count, half_life ? 1 : 0) << sync;
    }
}

TEST_F(halflife_plugin_test,
       a_true_colour_picture_goes_into_a_wad3_texture_with_a_palette_of_its_own)
{
    // Six colours, none of them in any game palette's order.
    const std::vector<rgb> colours = {{200, 10, 30}, {10, 200, 30}, {30, 10, 200},
                                      {250, 250, 0}, {1, 2, 3},     {90, 90, 90}};
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i) {
        const auto &c = colours[static_cast<size_t>((i / 3 + i / 16) % 6)];
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
    scoped_animation doc;
    add_rgb_picture(doc.get(), 16, 16, rgb);
    // Under a .wad name a plain picture is a WAD2 lump: the plug-in leaves it.
    std::string wad2 = file("plain.wad");
    ASSERT_EQ(format_save(wad2.c_str(), doc.get()), 1);
    EXPECT_EQ(parse_wad(read_bytes(wad2)).magic, "WAD2");

    scoped_animation fresh;
    add_rgb_picture(fresh.get(), 16, 16, rgb);
    std::string out = file("texture.wad3");
    ASSERT_EQ(format_save(out.c_str(), fresh.get()), 1);
    std::vector<uint8_t> written = read_bytes(out);
    wad_contents contents = parse_wad(written);
    EXPECT_EQ(contents.magic, "WAD3");
    ASSERT_EQ(contents.entries.size(), 1u);
    EXPECT_EQ(contents.entries[0].type, 0x43);
    // The levels were made: the group was one picture.
    EXPECT_EQ(fresh.doc.groups[0].frame_count, 4);

    scoped_animation back;
    ASSERT_EQ(format_load(out.c_str(), back.get()), 1);
    ASSERT_EQ(back.doc.groups[0].frame_count, 4);
    // Its own colours, then black up to the 256 every texture carries.
    std::vector<rgba_palette> palette = frame_palette(back.doc.groups[0].frames[0]);
    ASSERT_EQ(palette.size(), 256u);
    std::vector<zarn::testing::rgb> padded = colours;
    padded.resize(256, {0, 0, 0});
    EXPECT_TRUE(same_palette(palette, opaque(padded)));
    EXPECT_EQ(rgb_bytes_of(back.doc.groups[0].frames[0]), rgb);
    EXPECT_EQ(frame_size(back.doc.groups[0].frames[3]), (side2{2, 2}));

    // Saved back under .wad it stays a WAD3: the document says it is one.
    std::string again = file("again.wad");
    ASSERT_EQ(format_save(again.c_str(), back.get()), 1);
    EXPECT_EQ(read_bytes(again), written);
}

TEST_F(halflife_plugin_test, a_picture_of_many_colours_is_quantised_to_one_palette)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            rgb.insert(rgb.end(), {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8),
                                   static_cast<uint8_t>((x + y) * 4)});
    scoped_animation doc;
    add_rgb_picture(doc.get(), 32, 32, rgb);
    std::string out = file("many.wad3");
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    scoped_animation back;
    ASSERT_EQ(format_load(out.c_str(), back.get()), 1);
    size_t colours = frame_palette(back.doc.groups[0].frames[0]).size();
    EXPECT_GE(colours, 2u);
    EXPECT_LE(colours, 256u);
    // Every level is in the texture's one palette.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(same_palette(frame_palette(back.doc.groups[0].frames[i]),
                                 frame_palette(back.doc.groups[0].frames[0])));
}

TEST_F(halflife_plugin_test, levels_that_do_not_match_are_rebuilt_from_the_full_size)
{
    sample_archive sample;
    std::string path = write("halflife.wad", sample.bytes());
    scoped_animation doc;
    ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);
    anim_group *texture = &doc.doc.groups[0];
    group_delete_frame(texture, 3);
    std::string out = file("rebuilt.wad");
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    EXPECT_EQ(texture->frame_count, 4);
    scoped_animation back;
    ASSERT_EQ(format_load(out.c_str(), back.get()), 1);
    const anim_group &read = back.doc.groups[0];
    ASSERT_EQ(read.frame_count, 4);
    EXPECT_EQ(frame_bytes(read.frames[0]), frame_bytes(doc.doc.groups[0].frames[0]));
    EXPECT_EQ(frame_size(read.frames[3]), (side2{4, 2}));
    EXPECT_TRUE(same_palette(frame_palette(read.frames[3]), opaque(sample.texture_palette)));
    // The other entries are untouched by the texture's change.
    EXPECT_EQ(frame_bytes(back.doc.groups[2].frames[0]), sample.font_pixels);
}

TEST_F(halflife_plugin_test, a_wad3_texture_converts_to_png_with_its_own_colours)
{
    sample_archive sample;
    std::string path = write("halflife.wad", sample.bytes());
    scoped_animation doc;
    ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);
    std::string png = file("wall.png");
    ASSERT_EQ(format_save(png.c_str(), doc.get()), 1);
    scoped_animation picture;
    ASSERT_EQ(format_load(png.c_str(), picture.get()), 1);
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < 32 * 16; ++i) {
        const rgb &c = sample.texture_palette[sample.levels[i]];
        expected.insert(expected.end(), {c.r, c.g, c.b});
    }
    EXPECT_EQ(rgb_bytes_of(picture.doc.groups[0].frames[0]), expected);
}

mode_t mode_of(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(halflife_plugin_test, a_saved_file_keeps_the_mode_of_the_one_it_replaces)
{
    sample_archive sample;
    std::string path = write("halflife.wad", sample.bytes());
    scoped_animation doc;
    ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);
    std::string existing = write("existing.wad", {1});
    chmod(existing.c_str(), 0604);
    ASSERT_EQ(plugin_save(existing, doc.get()), 1);
    EXPECT_EQ(mode_of(existing), 0604u);

    const mode_t saved = umask(027);
    std::string fresh = file("fresh.wad");
    int written = plugin_save(fresh, doc.get());
    umask(saved);
    ASSERT_EQ(written, 1);
    // What creating it would have given, not a temporary file's private mode.
    EXPECT_EQ(mode_of(fresh), 0640u);
}

TEST_F(halflife_plugin_test, a_refused_save_leaves_the_old_file_as_it_was)
{
    sample_archive sample;
    std::string path = write("halflife.wad", sample.bytes());
    scoped_animation doc;
    ASSERT_EQ(format_load(path.c_str(), doc.get()), 1);
    prop_set_string(&doc.doc.groups[2].props, "Characters", "not hex at all");
    std::string out = write("kept.wad", {1, 2, 3});
    EXPECT_EQ(plugin_save(out, doc.get()), 0);
    EXPECT_EQ(read_bytes(out), (std::vector<uint8_t>{1, 2, 3}));
    // Nor does the built-in writer behind it turn the archive into a WAD2:
    // the plug-in's reason ends the save, and names the entry.
    desk_->boxes.clear();
    EXPECT_EQ(format_save(out.c_str(), doc.get()), 0);
    EXPECT_EQ(read_bytes(out), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(desk_->warnings(),
              std::vector<std::string>{"Unable to save " + out + ": its entry \"" +
                                       doc.doc.groups[2].name +
                                       "\" cannot be written as a WAD3 entry"});

    hl_sprite_desc desc = sample_sprite({"normal", 0, false, 256});
    std::string spr = write("sprite.spr", build_hl_sprite(desc));
    scoped_animation sprite;
    ASSERT_EQ(format_load(spr.c_str(), sprite.get()), 1);
    prop_set(&sprite.doc.props, "Render Mode", 7, PROP_INTEGER);
    std::string kept = write("kept.spr", {4, 5});
    EXPECT_EQ(plugin_save(kept, sprite.get()), 0);
    EXPECT_EQ(read_bytes(kept), (std::vector<uint8_t>{4, 5}));
    desk_->boxes.clear();
    EXPECT_EQ(format_save(kept.c_str(), sprite.get()), 0);
    EXPECT_EQ(read_bytes(kept), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(desk_->warnings(),
              std::vector<std::string>{"Unable to save " + kept +
                                       ": its \"Render Mode\" is none of Half-Life's (0 to 3)"});
}

TEST_F(halflife_plugin_test, a_full_disk_is_reported_in_the_systems_words_naming_the_file)
{
    sample_archive sample;
    std::string path = write("halflife.wad", sample.bytes());
    hl_sprite_desc desc = sample_sprite({"normal", 0, false, 256});
    std::string spr = write("sprite.spr", build_hl_sprite(desc));
    for (const std::string &source : {path, spr}) {
        SCOPED_TRACE(source);
        scoped_animation doc;
        ASSERT_EQ(format_load(source.c_str(), doc.get()), 1);
        desk_->boxes.clear();
        EXPECT_FALSE(
            with_file_size_limit(16, [&] { return format_save(source.c_str(), doc.get()) == 1; }));
        EXPECT_EQ(desk_->warnings(), std::vector<std::string>{"Unable to save " + source + ": " +
                                                              zarn::system_error_reason(EFBIG)});
    }
    EXPECT_EQ(read_bytes(path), sample.bytes());
    EXPECT_EQ(read_bytes(spr), build_hl_sprite(desc));
    EXPECT_EQ(list_dir(files_.path()), (std::vector<std::string>{"halflife.wad", "sprite.spr"}));
}

} // namespace

namespace {

// An RGBA picture in one "[no group]" frame, with the sprite's properties.
void add_rgba_sprite(animation *doc, int width, int height, const std::vector<uint8_t> &rgba,
                     int32_t render_mode)
{
    anim_group *group = anim_append_group(doc, no_group_name);
    int frame = group_append_frame(group);
    zarn_api.bind_image(group->frames[frame].image);
    zarn_api.convert(ZARN_PIXEL_RGBA);
    zarn_api.enlarge_canvas(width, height);
    zarn_api.set_data(rgba.data());
    prop_set(&doc->props, "Render Mode", render_mode, PROP_INTEGER);
}

std::vector<uint8_t> rgba_bytes_of(const anim_frame &frame)
{
    uint32_t copy = zarn_api.gen_image();
    zarn_api.copy_image(frame.image);
    zarn_api.convert(ZARN_PIXEL_RGBA);
    std::vector<uint8_t> bytes = image_bytes();
    zarn_api.delete_image(copy);
    return bytes;
}

TEST_F(halflife_plugin_test, sprites_made_from_true_colour_pictures_keep_what_was_transparent)
{
    // Three opaque colours and holes, 8 × 2.
    const std::vector<uint8_t> rgba = {200, 0,   0, 255, 0,   200, 0,   255, 0,   0,   0,   0,  0,
                                       0,   0,   0, 0,   0,   90,  255, 200, 0,   0,   255, 0,  0,
                                       0,   0,   0, 0,   90,  255, 0,   200, 0,   255, 0,   0,  0,
                                       0,   200, 0, 0,   255, 0,   0,   0,   0,   0,   0,   0,  0,
                                       0,   200, 0, 255, 0,   0,   90,  255, 200, 0,   0,   255};
    scoped_animation doc;
    add_rgba_sprite(doc.get(), 8, 2, rgba, 3);
    std::string out = file("made.spr");
    ASSERT_EQ(format_save(out.c_str(), doc.get()), 1);
    scoped_animation back;
    ASSERT_EQ(format_load(out.c_str(), back.get()), 1);
    EXPECT_EQ(prop_get_int(&back.doc.props, "Render Mode"), 3);
    std::vector<rgba_palette> palette = frame_palette(back.doc.groups[0].frames[0]);
    ASSERT_FALSE(palette.empty());
    EXPECT_EQ(palette.back().alpha, 0);
    // Every hole reads back as a hole, every colour as itself.
    std::vector<uint8_t> shown = rgba_bytes_of(back.doc.groups[0].frames[0]);
    ASSERT_EQ(shown.size(), rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        EXPECT_EQ(shown[i + 3] == 0, rgba[i + 3] == 0) << i / 4;
        if (rgba[i + 3] != 0) {
            EXPECT_EQ(std::vector<uint8_t>(shown.begin() + i, shown.begin() + i + 3),
                      std::vector<uint8_t>(rgba.begin() + i, rgba.begin() + i + 3))
                << i / 4;
        }
    }

    // In index-alpha mode opacity is the index: a picture's alpha comes back
    // as it was, in the colour the sprite is drawn with.
    std::vector<uint8_t> glow;
    for (int i = 0; i < 16; ++i)
        glow.insert(glow.end(), {255, 128, 0, static_cast<uint8_t>(i * 17)});
    scoped_animation glowing;
    add_rgba_sprite(glowing.get(), 4, 4, glow, 2);
    std::string glow_file = file("glow.spr");
    ASSERT_EQ(format_save(glow_file.c_str(), glowing.get()), 1);
    scoped_animation glow_back;
    ASSERT_EQ(format_load(glow_file.c_str(), glow_back.get()), 1);
    const anim_frame &glow_frame = glow_back.doc.groups[0].frames[0];
    std::vector<uint8_t> indices = frame_bytes(glow_frame);
    ASSERT_EQ(indices.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(indices[static_cast<size_t>(i)], i * 17);
    std::vector<rgba_palette> drawn = frame_palette(glow_frame);
    ASSERT_EQ(drawn.size(), 256u);
    EXPECT_EQ(drawn[40].red, 255);
    EXPECT_EQ(drawn[40].green, 128);
    EXPECT_EQ(drawn[40].blue, 0);
    EXPECT_EQ(drawn[40].alpha, 40);
}

} // namespace
