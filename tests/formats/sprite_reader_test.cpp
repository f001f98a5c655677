/*
 * Builds sprite files in memory from descriptions, writes them to a temporary folder, loads them
 * through spr_load or spr32_load and compares the resulting document with the description. The
 * sprite_reader fixture holds the folder, a scripted desktop that records message boxes, the game
 * palette and the one document that its tests load into. A test that loads successfully more than
 * once empties that document with anim_destroy in between. Image checks work on the currently
 * bound image, so expect_image binds a frame and the palette checks after it rely on that binding.
 * The last test calls the layout scan directly on a byte reader, without a document.
 */
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/quake/game_palette.h"
#include "formats/sprite/sprite_handlers.h"
#include "support/images.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

using load_fn = int (*)(const char *, animation *);

// Keeps the order of the list, so comparing the result checks the order of the properties as well
// as their names.
std::vector<std::string> names_of(const prop_list &props)
{
    std::vector<std::string> names;
    for (int i = 0; i < props.count; ++i)
        names.emplace_back(props.entries[i].name);
    return names;
}

// Reads the entries as raw memory, which relies on rgba_palette being four bytes in the order r,
// g, b, a.
std::vector<uint8_t> palette_bytes(const rgba_palette *entries, int count)
{
    const auto *b = reinterpret_cast<const uint8_t *>(entries);
    return {b, b + 4 * count};
}

// The bound image's palette as RGBA bytes.
std::vector<uint8_t> bound_palette()
{
    // The conversion changes the bound image's own palette, and it has to come first because the
    // cast below assumes four bytes per entry.
    zarn_api.convert_palette(ZARN_PIXEL_RGBA);
    const auto *entries = reinterpret_cast<const rgba_palette *>(zarn_api.get_palette());
    if (!entries)
        return {};
    // The length follows the image's own entry count, so a 3-colour palette gives 12 bytes and an
    // unwanted padding shows up as a difference.
    return palette_bytes(entries, zarn_api.get_palette_count());
}

// Members are destroyed in reverse order, so the document goes first, while the palette, the
// desktop and the folder still exist.
class sprite_reader : public ::testing::Test {
  protected:
    temp_dir dir;
    desktop_scope desk;
    game_palette_scope palette;
    scoped_animation doc;

    // Each loader has one fixed file name, so a second load in the same test overwrites the first
    // file. The document is not emptied here; the caller does that.
    int load(const std::vector<uint8_t> &bytes, load_fn loader = spr_load)
    {
        std::string path = dir.file(loader == spr32_load ? "in.spr32" : "in.spr");
        write_bytes(path, bytes);
        return loader(path.c_str(), doc.get());
    }
    // What a failed load must leave behind: no groups and no properties, not even those of a
    // header that was read successfully.
    void expect_empty()
    {
        EXPECT_EQ(doc->groups, nullptr);
        EXPECT_EQ(doc->group_count, 0);
        EXPECT_EQ(doc->props.count, 0);
    }
    // The reference points into the document, so it must not be kept across anim_destroy or
    // another load.
    const anim_frame &frame(int g, int f) { return doc->groups[g].frames[f]; }
    // Binds the frame and checks its image holds the described frame.
    void expect_image(int g, int f, const sprite_frame_desc &desc, int format)
    {
        // The frame stays bound on return; callers use this to look at its palette or to convert
        // it next.
        anim_bind_frame(doc.get(), g, f);
        EXPECT_EQ(zarn_api.get_format(), format);
        EXPECT_EQ(zarn_api.get_width(), desc.width);
        EXPECT_EQ(zarn_api.get_height(), desc.height);
        EXPECT_EQ(image_bytes(), desc.pixels);
    }
    void expect_origin(int g, int f, int x, int y)
    {
        EXPECT_EQ(prop_get_int(&frame(g, f).props, "Origin X"), x);
        EXPECT_EQ(prop_get_int(&frame(g, f).props, "Origin Y"), y);
    }
};

TEST_F(sprite_reader, flat_sprite_is_one_group_with_origins_and_game_palette)
{
    sprite_desc desc;
    desc.orientation = 3;
    desc.radius = 12.5f;
    desc.beamlength = 2.25f;
    desc.sync_type = 1;
    desc.entries = {single_entry(sprite_frame(4, 2, -16, 24, 1)),
                    single_entry(sprite_frame(8, 3, 0, 0, 2)),
                    single_entry(sprite_frame(4, 4, 5, -7, 3))};
    ASSERT_EQ(load(build_sprite(desc)), 1);

    // The list is compared as a whole, so an extra property, such as a Version on this sprite,
    // would fail too.
    EXPECT_EQ(names_of(doc->props),
              (std::vector<std::string>{"Radius", "Synchronous", "Orientation", "Beamlength"}));
    EXPECT_EQ(doc->props.entries[0].type, PROP_FLOAT);
    EXPECT_EQ(doc->props.entries[1].type, PROP_BOOLEAN);
    EXPECT_EQ(doc->props.entries[2].type, PROP_SPRITE_TYPE);
    EXPECT_EQ(doc->props.entries[3].type, PROP_FLOAT);
    EXPECT_EQ(prop_get_float(&doc->props, "Radius"), 12.5f);
    EXPECT_EQ(prop_get_int(&doc->props, "Synchronous"), 1);
    EXPECT_EQ(prop_get_int(&doc->props, "Orientation"), 3);
    EXPECT_EQ(prop_get_float(&doc->props, "Beamlength"), 2.25f);

    ASSERT_EQ(doc->group_count, 1);
    EXPECT_STREQ(doc->groups[0].name, "[no group]");
    ASSERT_EQ(doc->groups[0].frame_count, 3);
    // The horizontal origin changes sign on loading and the vertical one does not: the stored pair
    // (-16, 24) becomes (16, 24), and (5, -7) becomes (-5, -7).
    const int origins[3][2] = {{16, 24}, {0, 0}, {-5, -7}};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(names_of(frame(0, f).props), (std::vector<std::string>{"Origin X", "Origin Y"}));
        EXPECT_EQ(frame(0, f).props.entries[0].type, PROP_INTEGER);
        expect_origin(0, f, origins[f][0], origins[f][1]);
        expect_image(0, f, desc.entries[f].frames[0], ZARN_PIXEL_INDEX);
        // The file brings no palette of its own, so each frame has to carry all 256 entries of the
        // game's.
        EXPECT_EQ(bound_palette(), palette_bytes(game_palette(), 256));
    }
    EXPECT_TRUE(desk->boxes.empty());
}

TEST_F(sprite_reader, frame_groups_make_one_group_per_entry)
{
    const float intervals[4] = {0.1f, 0.2f, 0.3f, 0.45f};
    sprite_desc desc;
    desc.entries = {single_entry(sprite_frame(4, 4, -8, 8, 1)),
                    group_entry({intervals, intervals + 4},
                                {sprite_frame(4, 4, -1, 2, 2), sprite_frame(4, 4, -3, 4, 3),
                                 sprite_frame(8, 2, -5, 6, 4), sprite_frame(4, 4, -7, 8, 5)})};
    ASSERT_EQ(load(build_sprite(desc)), 1);

    ASSERT_EQ(doc->group_count, 2);
    // One group entry anywhere changes the layout of the whole document: the single frame before
    // it gets a numbered group of its own instead of going into "[no group]".
    EXPECT_STREQ(doc->groups[0].name, "Group 0");
    EXPECT_STREQ(doc->groups[1].name, "Group 1");
    ASSERT_EQ(doc->groups[0].frame_count, 1);
    // A single frame has no interval in the file, so it must not get a Duration.
    EXPECT_EQ(names_of(frame(0, 0).props), (std::vector<std::string>{"Origin X", "Origin Y"}));
    expect_origin(0, 0, 8, 8);
    expect_image(0, 0, desc.entries[0].frames[0], ZARN_PIXEL_INDEX);

    ASSERT_EQ(doc->groups[1].frame_count, 4);
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const prop_list &props = frame(1, f).props;
        EXPECT_EQ(names_of(props), (std::vector<std::string>{"Duration", "Origin X", "Origin Y"}));
        EXPECT_EQ(props.entries[0].type, PROP_FLOAT);
        // Compares the bits, so an interval that was rounded or converted on the way would be
        // noticed.
        EXPECT_EQ(props.entries[0].value.bits, float_bits(intervals[f]));
        // The stored origins are (-1, 2), (-3, 4), (-5, 6) and (-7, 8); with X negated, frame 2
        // for example gives 5 and 6.
        expect_origin(1, f, 2 * f + 1, 2 * f + 2);
        expect_image(1, f, desc.entries[1].frames[f], ZARN_PIXEL_INDEX);
        EXPECT_EQ(bound_palette(), palette_bytes(game_palette(), 256));
    }
}

TEST_F(sprite_reader, float_fields_keep_their_bytes)
{
    // Values are checked by their bits because a NaN compares unequal to itself, and its payload
    // would otherwise go unchecked.
    const uint32_t nan_bits = 0x7fc12345u; // a NaN with a payload
    sprite_desc desc;
    desc.radius = bits_float(nan_bits);
    desc.beamlength = -0.0f;
    desc.entries = {
        group_entry({bits_float(0x7fc00abcu), 1e-40f}, {sprite_frame(4, 1), sprite_frame(4, 1)})};
    ASSERT_EQ(load(build_sprite(desc)), 1);
    EXPECT_EQ(doc->props.entries[0].value.bits, nan_bits);
    // The sign bit alone: an ordinary comparison would take -0.0 and 0.0 as equal.
    EXPECT_EQ(doc->props.entries[3].value.bits, 0x80000000u);
    EXPECT_EQ(frame(0, 0).props.entries[0].value.bits, 0x7fc00abcu);
    // 1e-40 is below the smallest normal float, so arithmetic that flushes such values to zero
    // would lose it.
    EXPECT_EQ(frame(0, 1).props.entries[0].value.bits, float_bits(1e-40f));
}

TEST_F(sprite_reader, version_2_frames_take_the_file_palette_with_the_game_alpha_rule)
{
    // A full palette has an entry 255, the transparent one; a palette of 3 has none and must keep
    // its length.
    for (int colours : {256, 3}) {
        SCOPED_TRACE(colours);
        sprite_desc desc;
        desc.version = 2;
        for (int i = 0; i < colours; ++i)
            desc.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i ^ 0x5a), 7});
        desc.entries = {single_entry(sprite_frame(4, 2, 0, 0, 0)),
                        single_entry(sprite_frame(4, 1, 0, 0, 9))};
        // Brings each index within the palette, for example 9 to 0 with 3 colours. An index past
        // the end would make the reader pad the palette, which is the subject of another test.
        for (sprite_entry_desc &entry : desc.entries)
            for (uint8_t &p : entry.frames[0].pixels)
                p = static_cast<uint8_t>(p % colours);
        ASSERT_EQ(load(build_sprite(desc)), 1);

        EXPECT_EQ(names_of(doc->props),
                  (std::vector<std::string>{"Radius", "Synchronous", "Orientation", "Beamlength",
                                            "Version"}));
        EXPECT_EQ(doc->props.entries[4].type, PROP_INTEGER);
        EXPECT_EQ(prop_get_int(&doc->props, "Version"), 2);

        std::vector<uint8_t> expected;
        // Alpha goes by position and not by colour: entry 255 is transparent and the others are
        // opaque, so with 3 colours all are opaque.
        for (int i = 0; i < colours; ++i)
            expected.insert(expected.end(),
                            {desc.palette[i].r, desc.palette[i].g, desc.palette[i].b,
                             static_cast<uint8_t>(i == 255 ? 0 : 255)});
        for (int f = 0; f < 2; ++f) {
            expect_image(0, f, desc.entries[f].frames[0], ZARN_PIXEL_INDEX);
            EXPECT_EQ(bound_palette(), expected);
        }
        // The next round loads into the same document, so this one's groups and properties have to
        // go first.
        anim_destroy(doc.get());
    }
}

// DevIL converts indices without checking them against the palette, so a
// frame that uses indices past the end of a short palette must not keep it.
TEST_F(sprite_reader, indices_past_a_short_palette_get_it_padded_to_256)
{
    sprite_desc desc;
    desc.version = 2;
    desc.palette = {{10, 20, 30}, {40, 50, 60}};
    // Both frames share a file palette of two colours: this one stays within it and the next uses
    // 200 and 255. The choice to pad is therefore made frame by frame.
    sprite_frame_desc inside{0, 0, 4, 1, {0, 1, 1, 0}};
    sprite_frame_desc past{0, 0, 4, 1, {0, 1, 200, 255}};
    desc.entries = {single_entry(inside), single_entry(past)};
    ASSERT_EQ(load(build_sprite(desc)), 1);

    expect_image(0, 0, inside, ZARN_PIXEL_INDEX);
    EXPECT_EQ(bound_palette(), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    expect_image(0, 1, past, ZARN_PIXEL_INDEX);
    std::vector<uint8_t> padded = {10, 20, 30, 255, 40, 50, 60, 255};
    // The added entries are black and follow the same alpha rule, so entry 200 is opaque and entry
    // 255 is transparent.
    for (int i = 2; i < 256; ++i)
        padded.insert(padded.end(), {0, 0, 0, static_cast<uint8_t>(i == 255 ? 0 : 255)});
    EXPECT_EQ(bound_palette(), padded);
    // Converts the frame still bound from above. The pixels 0, 1, 200 and 255 become the two file
    // colours, opaque black and transparent black.
    ASSERT_EQ(zarn_api.convert(ZARN_PIXEL_RGBA), 1);
    EXPECT_EQ(image_bytes(),
              (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255, 0, 0, 0, 0}));
}

// A version-2 file may list no colours at all; its frames must still get a
// palette of their own, not the blank image's one-entry palette.
TEST_F(sprite_reader, an_empty_version_2_palette_gives_the_padded_one)
{
    sprite_desc desc;
    desc.version = 2;
    sprite_frame_desc frame{0, 0, 4, 1, {0, 1, 2, 255}};
    desc.entries = {single_entry(frame)};
    ASSERT_EQ(load(build_sprite(desc)), 1);
    expect_image(0, 0, frame, ZARN_PIXEL_INDEX);
    // The count shows that the palette was really replaced: a one-entry palette would leave the
    // indices 1, 2 and 255 without a colour.
    EXPECT_EQ(zarn_api.get_palette_count(), 256);
    ASSERT_EQ(zarn_api.convert(ZARN_PIXEL_RGBA), 1);
    EXPECT_EQ(image_bytes(), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0}));
}

// A group stored with 0 frames holds the rest of the file: the bytes left
// after its count, divided by the header's width × height + 12.
TEST_F(sprite_reader, group_stored_with_count_0_takes_its_count_from_the_bytes_left)
{
    struct estimate_case {
        const char *name;
        int32_t header_width, header_height;
        int32_t frame_width, frame_height;
        int frames_stored;
        int expected;
    };
    // The other divisors work out like this. 16 × 16 + 12 = 268 is more than the 4 + 16 + 4 = 24
    // bytes left, giving 0. -3 × 4 + 12 is 0 and -5 × 4 + 12 is -8, and both must give an empty
    // group instead of a division by zero or a negative count. In the last case each frame needs
    // at least 4 bytes of interval and 16 of frame header, so 42 bytes can hold 2.
    const estimate_case cases[] = {
        // 2 × 4 + 2 × (16 + 6) = 52 bytes left, ÷ 18: the two frames stored.
        {"two frames of the header's size", 3, 2, 3, 2, 2, 2},
        {"too little left for one frame of the header's size", 16, 16, 2, 2, 1, 0},
        {"header size making the divisor 0", -3, 4, 1, 1, 1, 0},
        {"negative header size", -5, 4, 1, 1, 1, 0},
        // 42 bytes ÷ 12 would be 3; only 2 frames and intervals fit in 42.
        {"header size 0, bounded by what the bytes could hold", 0, 0, 1, 1, 2, 2},
    };
    for (const estimate_case &c : cases) {
        SCOPED_TRACE(c.name);
        int w = c.frame_width, h = c.frame_height;
        sprite_entry_desc group = group_entry({}, {});
        // The file says 0 although intervals and frames follow; the loop below appends them
        // without touching this count.
        group.count = 0;
        for (int j = 0; j < c.frames_stored; ++j) {
            group.intervals.push_back(0.25f * (j + 1));
            // The origin (-j, j) is read back as (j, j), and the changing last argument gives each
            // frame different pixels, so a mix-up of frames would show.
            group.frames.push_back(sprite_frame(w, h, -j, j, static_cast<uint8_t>(10 + j)));
        }
        sprite_desc desc;
        desc.max_width = c.header_width;
        desc.max_height = c.header_height;
        // The group has to be the last entry, since it claims whatever is left in the file.
        desc.entries = {single_entry(sprite_frame(w, h)), group};
        ASSERT_EQ(load(build_sprite(desc)), 1);
        ASSERT_EQ(doc->group_count, 2);
        ASSERT_EQ(doc->groups[1].frame_count, c.expected);
        for (int j = 0; j < c.expected; ++j) {
            EXPECT_EQ(frame(1, j).props.entries[0].value.bits, float_bits(0.25f * (j + 1)));
            expect_origin(1, j, j, j);
            expect_image(1, j, group.frames[j], ZARN_PIXEL_INDEX);
        }
        // An estimate of 0 still makes a group, but one without a frame array.
        if (c.expected == 0) {
            EXPECT_EQ(doc->groups[1].frames, nullptr);
        }
        anim_destroy(doc.get());
    }
}

TEST_F(sprite_reader, sprite32_keeps_rgba_pixels_and_empty_groups)
{
    // Two empty groups take 8 bytes each: 3 entries in 40 bytes still load.
    sprite_entry_desc empty = group_entry({}, {});
    sprite_desc desc;
    desc.version = 32;
    desc.entries = {empty, empty, single_entry(sprite_frame(1, 1, 3, 4, 5, 4))};
    std::vector<uint8_t> bytes = build_sprite(desc);
    // The header takes 36 bytes. The entries take 8 + 8 + 24, the last being a 4-byte type, a
    // 16-byte frame header and one RGBA pixel. A check that asked for a whole frame's bytes per
    // entry would wrongly refuse this file.
    ASSERT_EQ(bytes.size(), 36u + 40u);
    ASSERT_EQ(load(bytes, spr32_load), 1);
    ASSERT_EQ(doc->group_count, 3);
    // The count of 0 is kept as it is, with the empty groups holding their places so that the
    // frame lands in group 2.
    EXPECT_EQ(doc->groups[0].frame_count, 0);
    EXPECT_EQ(doc->groups[1].frame_count, 0);
    ASSERT_EQ(doc->groups[2].frame_count, 1);
    expect_image(2, 0, desc.entries[2].frames[0], ZARN_PIXEL_RGBA);
    expect_origin(2, 0, -3, 4);
    // The Version property belongs to version 2 sprites; prop_find gives 0 for a name that is not
    // in the list.
    EXPECT_EQ(prop_find(&doc->props, "Version"), 0);
    anim_destroy(doc.get());

    sprite_desc flat;
    flat.version = 32;
    flat.entries = {single_entry(sprite_frame(3, 2, 0, 0, 1, 4)),
                    single_entry(sprite_frame(2, 5, 0, 0, 2, 4))};
    ASSERT_EQ(load(build_sprite(flat), spr32_load), 1);
    ASSERT_EQ(doc->group_count, 1);
    EXPECT_STREQ(doc->groups[0].name, "[no group]");
    expect_image(0, 0, flat.entries[0].frames[0], ZARN_PIXEL_RGBA);
    expect_image(0, 1, flat.entries[1].frames[0], ZARN_PIXEL_RGBA);
}

TEST_F(sprite_reader, each_handler_takes_only_its_versions)
{
    struct version_case {
        int32_t version;
        load_fn loader;
        int expected;
    };
    // Each loader is also given versions that the other one takes, and numbers next to the
    // accepted ones, such as 3 and 33.
    const version_case cases[] = {{1, spr_load, 1},   {2, spr_load, 1},   {32, spr_load, 0},
                                  {3, spr_load, 0},   {0, spr_load, 0},   {32, spr32_load, 1},
                                  {1, spr32_load, 0}, {2, spr32_load, 0}, {33, spr32_load, 0}};
    for (const version_case &c : cases) {
        SCOPED_TRACE(c.version);
        sprite_desc desc;
        desc.version = c.version;
        desc.palette = {{1, 2, 3}};
        // Version 32 stores four bytes per pixel. Matching the frame to the version leaves the
        // version number as the one reason for a refusal.
        desc.entries = {single_entry(sprite_frame(1, 1, 0, 0, 0, c.version == 32 ? 4 : 1))};
        EXPECT_EQ(load(build_sprite(desc), c.loader), c.expected);
        if (c.expected == 0) {
            expect_empty();
        }
        anim_destroy(doc.get());
    }
    EXPECT_TRUE(desk->boxes.empty());
}

TEST_F(sprite_reader, anything_but_a_sprite_header_is_declined_silently)
{
    sprite_desc desc;
    desc.entries = {single_entry(sprite_frame(4, 4))};
    std::vector<uint8_t> valid = build_sprite(desc);
    std::vector<uint8_t> lower_magic = valid;
    lower_magic[0] = 'i';
    // An empty file, a header one byte short of its 36, and a complete sprite whose first letter
    // has the wrong case.
    const std::vector<std::vector<uint8_t>> files = {
        {}, {valid.begin(), valid.begin() + 35}, lower_magic};
    for (load_fn loader : {spr_load, spr32_load})
        for (const std::vector<uint8_t> &bytes : files) {
            EXPECT_EQ(load(bytes, loader), 0);
            expect_empty();
        }
    // Calls the loader directly, because load() would create the file first.
    EXPECT_EQ(spr_load(dir.file("missing.spr").c_str(), doc.get()), 0);
    EXPECT_TRUE(desk->boxes.empty());
}

TEST_F(sprite_reader, no_entries_is_reported_and_leaves_the_document_empty)
{
    struct empty_case {
        int32_t version;
        int32_t entries;
        load_fn loader;
    };
    const empty_case cases[] = {{1, 0, spr_load},
                                {1, -1, spr_load},
                                {2, 0, spr_load},
                                {32, 0, spr32_load},
                                {32, INT_MIN, spr32_load}};
    for (const empty_case &c : cases) {
        SCOPED_TRACE(c.version);
        // The warnings are compared as a complete list below, so those of the previous round must
        // be gone.
        desk->boxes.clear();
        sprite_desc desc;
        desc.version = c.version;
        desc.palette = {{1, 2, 3}, {4, 5, 6}};
        // Replaces the count in the header while the entry is still written, so the file has frame
        // data that its header denies.
        desc.entry_count = c.entries;
        desc.entries = {single_entry(sprite_frame(1, 1, 0, 0, 0, c.version == 32 ? 4 : 1))};
        EXPECT_EQ(load(build_sprite(desc), c.loader), 0);
        expect_empty();
        // Exactly one warning is expected. A wrong version or a truncated file fails without any
        // box, but here the user is told why nothing opened.
        EXPECT_EQ(desk->warnings(), std::vector<std::string>{"Sprite contains no frames"});
    }
}

// Reading goes on after the refused frame's two size fields; the frame keeps
// the empty image it was given, and an 8-bit frame still gets its palette.
TEST_F(sprite_reader, refused_frame_size_keeps_an_empty_image_and_reading_goes_on)
{
    // Covers zero, negative and one above the limit of 16384, for width and height in turn where
    // it matters.
    const int32_t refused_sizes[][2] = {{0, 2}, {-1, 2}, {2, -4}, {16385, 1}, {1, 16385}};
    for (bool grouped : {false, true})
        for (int bytes_per_pixel : {1, 4})
            for (const auto &size : refused_sizes) {
                SCOPED_TRACE(::testing::Message()
                             << (grouped ? "grouped " : "flat ") << bytes_per_pixel << ": "
                             << size[0] << "x" << size[1]);
                sprite_frame_desc first = sprite_frame(2, 2, 0, 0, 1, bytes_per_pixel);
                // Has no pixels at all, so the next frame starts right after its size fields. A
                // reader that skipped width × height bytes would lose its place and spoil the last
                // frame.
                sprite_frame_desc refused{-9, 11, size[0], size[1], {}};
                sprite_frame_desc last = sprite_frame(3, 1, 0, 0, 2, bytes_per_pixel);
                sprite_desc desc;
                desc.version = bytes_per_pixel == 4 ? 32 : 1;
                desc.max_width = 4;
                desc.max_height = 4;
                if (grouped)
                    desc.entries = {single_entry(first),
                                    group_entry({0.5f, 0.5f}, {refused, last})};
                else
                    desc.entries = {single_entry(first), single_entry(refused), single_entry(last)};
                ASSERT_EQ(load(build_sprite(desc), bytes_per_pixel == 4 ? spr32_load : spr_load),
                          1);
                // group and frame of the refused frame and of the one after it
                const int at[2][2] = {{grouped ? 1 : 0, grouped ? 0 : 1},
                                      {grouped ? 1 : 0, grouped ? 1 : 2}};
                ASSERT_EQ(doc->group_count, grouped ? 2 : 1);
                ASSERT_EQ(doc->groups[at[1][0]].frame_count, at[1][1] + 1);
                // The origin was read before the size was refused and is kept, with X negated as
                // usual.
                expect_origin(at[0][0], at[0][1], 9, 11);
                anim_bind_frame(doc.get(), at[0][0], at[0][1]);
                // The empty image is a single indexed pixel, also in a sprite whose other frames
                // are RGBA.
                EXPECT_EQ(zarn_api.get_width(), 1);
                EXPECT_EQ(zarn_api.get_height(), 1);
                EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
                if (bytes_per_pixel == 1) {
                    EXPECT_EQ(bound_palette(), palette_bytes(game_palette(), 256));
                }
                int format = bytes_per_pixel == 4 ? ZARN_PIXEL_RGBA : ZARN_PIXEL_INDEX;
                // The frames on both sides of the refused one must be intact, which proves that
                // reading went on at the right byte.
                expect_image(0, 0, first, format);
                expect_image(at[1][0], at[1][1], last, format);
                anim_destroy(doc.get());
            }
}

TEST_F(sprite_reader, sides_up_to_16384_are_accepted)
{
    for (int bytes_per_pixel : {1, 4}) {
        SCOPED_TRACE(bytes_per_pixel);
        // The other side is 1, which keeps the files small while each dimension in turn reaches
        // the largest accepted value.
        sprite_frame_desc wide = sprite_frame(16384, 1, 0, 0, 1, bytes_per_pixel);
        sprite_frame_desc tall = sprite_frame(1, 16384, 0, 0, 2, bytes_per_pixel);
        sprite_desc desc;
        desc.version = bytes_per_pixel == 4 ? 32 : 1;
        desc.entries = {single_entry(wide), single_entry(tall)};
        ASSERT_EQ(load(build_sprite(desc), bytes_per_pixel == 4 ? spr32_load : spr_load), 1);
        int format = bytes_per_pixel == 4 ? ZARN_PIXEL_RGBA : ZARN_PIXEL_INDEX;
        expect_image(0, 0, wide, format);
        expect_image(0, 1, tall, format);
        anim_destroy(doc.get());
    }
}

TEST_F(sprite_reader, every_truncation_fails_with_the_document_empty)
{
    // Three files that between them go through single and grouped entries, a file palette and RGBA
    // frames, so the cuts below fall inside each kind of field.
    sprite_desc grouped;
    grouped.entries = {single_entry(sprite_frame(2, 2, 1, 1)),
                       group_entry({0.1f, 0.2f}, {sprite_frame(2, 1), sprite_frame(1, 2)})};
    sprite_desc paletted;
    paletted.version = 2;
    paletted.palette = {{1, 2, 3}, {4, 5, 6}};
    paletted.entries = {single_entry(sprite_frame(2, 2)), single_entry(sprite_frame(1, 1))};
    sprite_desc sprite32;
    sprite32.version = 32;
    sprite32.entries = {group_entry(
        {0.1f, 0.2f}, {sprite_frame(1, 2, 0, 0, 1, 4), sprite_frame(2, 1, 0, 0, 2, 4)})};

    const std::pair<sprite_desc, load_fn> files[] = {
        {grouped, spr_load}, {paletted, spr_load}, {sprite32, spr32_load}};
    for (const auto &[desc, loader] : files) {
        std::vector<uint8_t> bytes = build_sprite(desc);
        // The complete file must load first; otherwise the failures below could come from
        // something other than the cut.
        ASSERT_EQ(load(bytes, loader), 1);
        anim_destroy(doc.get());
        // Starts at 36 because a shorter file has no whole header, which is tested separately. The
        // last size tried is one byte short of the complete file.
        for (size_t size = 36; size < bytes.size(); ++size) {
            SCOPED_TRACE(size);
            EXPECT_EQ(load({bytes.begin(), bytes.begin() + static_cast<long>(size)}, loader), 0);
            // A cut late in the file comes after whole frames have gone by, and these must not
            // stay in the document.
            expect_empty();
        }
    }
    EXPECT_TRUE(desk->boxes.empty());
}

TEST_F(sprite_reader, hostile_counts_and_sizes_fail_cleanly)
{
    struct hostile_case {
        const char *name;
        sprite_desc desc;
        load_fn loader;
    };
    auto with = [](int32_t version, std::vector<sprite_entry_desc> entries) {
        sprite_desc desc;
        desc.version = version;
        desc.entries = std::move(entries);
        return desc;
    };
    sprite_entry_desc huge_group = group_entry({0.1f}, {sprite_frame(1, 1)});
    // The count promises 2^31 - 1 frames where one is stored, so it has to be checked against the
    // bytes left before memory is reserved for it.
    huge_group.count = INT32_MAX;
    sprite_entry_desc negative_group = huge_group;
    negative_group.count = -1;
    sprite_entry_desc huge_group32 = group_entry({0.1f}, {sprite_frame(1, 1, 0, 0, 1, 4)});
    huge_group32.count = INT32_MAX;
    // Claims 64 × 64 = 4096 pixels and stores 10.
    sprite_frame_desc short_frame = sprite_frame(64, 64);
    short_frame.pixels.resize(10);
    // Both sides are within the accepted limit, so the size alone is no reason to refuse it. It
    // claims 268,435,456 bytes with 4 stored, and has to fail on the bytes left.
    sprite_frame_desc largest_frame{0, 0, 16384, 16384, {1, 2, 3, 4}};
    sprite_frame_desc short_frame32 = sprite_frame(16, 16, 0, 0, 1, 4);
    // Leaves 256 bytes of the 1024 that are needed: enough at one byte per pixel, so the check has
    // to count four.
    short_frame32.pixels.resize(16 * 16);

    std::vector<hostile_case> cases = {
        {"entry count 2^31 - 1", with(1, {single_entry(sprite_frame(1, 1))}), spr_load},
        {"group of 2^31 - 1 frames", with(1, {huge_group}), spr_load},
        {"negative group count", with(1, {negative_group}), spr_load},
        {"frame larger than the file", with(1, {single_entry(short_frame)}), spr_load},
        {"largest frame size, 4 pixels", with(1, {single_entry(largest_frame)}), spr_load},
        {"palette count past the end", with(2, {single_entry(sprite_frame(1, 1))}), spr_load},
        {"negative palette count", with(2, {single_entry(sprite_frame(1, 1))}), spr_load},
        {"sprite32 group of 2^31 - 1 frames", with(32, {huge_group32}), spr32_load},
        {"sprite32 frame larger than the file", with(32, {single_entry(short_frame32)}),
         spr32_load},
        {"grouped entry count 2^31 - 1", with(32, {huge_group32}), spr32_load},
    };
    // These lines change cases by their position in the list above, so adding or moving a case
    // means adjusting the indices.
    cases[0].desc.entry_count = INT32_MAX;
    cases[5].desc.palette = {{1, 2, 3}};
    cases[5].desc.palette_count = 300;
    cases[6].desc.palette = {{1, 2, 3}};
    cases[6].desc.palette_count = -1;
    // Gives the group its true count again, so that the entry count set next is the one wrong
    // number in this file.
    cases[9].desc.entries[0].count = 1;
    cases[9].desc.entry_count = INT32_MAX;
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(build_sprite(c.desc), c.loader), 0);
        expect_empty();
    }
    EXPECT_TRUE(desk->boxes.empty());
}

// Refused frames carry no pixels, so 20 bytes each would make a document of
// millions of images from a small file; past 65,536 frames the load fails.
TEST_F(sprite_reader, more_frames_than_any_sprite_has_fail_the_load)
{
    sprite_frame_desc refused{0, 0, 0, 1, {}};
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped);
        sprite_desc desc;
        if (grouped) {
            // Each group of 40,000 is below the limit and the two together, 80,000, are above it,
            // so the count has to run over the whole document.
            std::vector<sprite_frame_desc> frames(40000, refused);
            desc.entries = {group_entry(std::vector<float>(40000, 0.1f), frames),
                            group_entry(std::vector<float>(40000, 0.1f), frames)};
        } else {
            // One more than the 65,536 frames allowed, with each frame as an entry of its own.
            desc.entries.assign(65537, single_entry(refused));
        }
        EXPECT_EQ(load(build_sprite(desc)), 0);
        expect_empty();
    }
}

TEST(sprite_scan, finds_groups_and_returns_to_where_it_started)
{
    struct scan_case {
        const char *name;
        std::vector<sprite_entry_desc> entries;
        int32_t entry_count;
        int bytes_per_pixel;
        sprite_layout expected;
    };
    // Keeps 3 of its 16 pixels, so its header is complete and the data ends inside the pixels.
    sprite_frame_desc cut = sprite_frame(4, 4);
    cut.pixels.resize(3);
    const scan_case cases[] = {
        {"single frames",
         {single_entry(sprite_frame(2, 2)), single_entry(sprite_frame(3, 3))},
         2,
         1,
         sprite_layout::flat},
        {"a group after a frame",
         {single_entry(sprite_frame(2, 2)), group_entry({0.1f}, {sprite_frame(1, 1)})},
         2,
         1,
         sprite_layout::grouped},
        {"rgba frames", {single_entry(sprite_frame(2, 2, 0, 0, 1, 4))}, 1, 4, sprite_layout::flat},
        {"a frame cut short", {single_entry(cut)}, 1, 1, sprite_layout::truncated},
        {"fewer entries than counted",
         {single_entry(sprite_frame(2, 2))},
         2,
         1,
         sprite_layout::truncated},
        // The scan stops at the first group; what follows is checked as it is read.
        {"the first group ends the scan",
         {single_entry(sprite_frame(1, 1)), group_entry({}, {})},
         5,
         1,
         sprite_layout::grouped},
    };
    for (const scan_case &c : cases) {
        SCOPED_TRACE(c.name);
        sprite_desc desc;
        // The header's own count plays no part here: each case hands its count straight to the
        // scan, which lets it promise more entries than are stored.
        desc.entries = c.entries;
        std::vector<uint8_t> bytes = build_sprite(desc);
        zarn::byte_reader in(bytes);
        // Steps over the 36-byte header, since the scan expects to start at the first entry.
        ASSERT_TRUE(in.skip(36));
        EXPECT_EQ(spr_scan_groups(in, c.entry_count, c.bytes_per_pixel), c.expected);
        // Holds for each outcome, truncated included: the scan only looks ahead, and the same
        // entries can then be read from the start.
        EXPECT_EQ(in.position(), 36u);
    }
}

} // namespace
