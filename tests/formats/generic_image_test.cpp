/*
 * Exercises reading picture files into a document, writing a document's first frame back to a
 * file, and filling a GIF frame's transparent pixels from the frame before. Each test builds its
 * input bytes by hand or through the support helpers, runs one of those operations, and compares
 * pixels, properties and directory contents with worked-out values. The host table zarn_api acts
 * on whichever image is currently bound, so binding has to come before any query, conversion or
 * data call. Conversions change the bound image itself, which is why the order of steps matters in
 * the helpers. Tests that provoke failures empty the error queue before they end.
 */
#include "formats/generic/generic_image.h"

#include "doc/animation.h"
#include "doc/prop_list.h"
#include "support/file_size_limit.h"
#include "support/image_files.h"
#include "support/images.h"
#include "support/temp_dir.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

// The GIF tests expect indices back rather than these colours, so a loaded frame must still be
// paletted to pass.
const std::vector<rgb> four_colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
constexpr uint8_t clear = 3; // the transparent index of the GIFs below

// The frame's pixels as R,G,B (or as indices for a paletted frame).
std::vector<uint8_t> frame_pixels(const animation *doc, int group, int frame)
{
    // Binding comes first because the calls below, and image_bytes, take no image argument and use
    // the bound one.
    anim_bind_frame(doc, group, frame);
    // The conversion is made in the document's own image despite the const pointer: a BGRA frame
    // is RGB afterwards. Paletted frames are left alone, so their result has one byte per pixel
    // instead of three.
    if (zarn_api.get_format() != ZARN_PIXEL_INDEX)
        zarn_api.convert(ZARN_PIXEL_RGB);
    return image_bytes();
}

const prop_entry *entry(const prop_list *props, const char *name)
{
    // prop_find counts from 1, so position 1 is entries[0]; zero or less means there is no such
    // property, and the caller gets null.
    int at = prop_find(props, name);
    return at > 0 ? &props->entries[at - 1] : nullptr;
}

// Restores the setting whatever a test does with it.
struct gif_hack_scope {
    // The member initialiser runs before the constructor's body, so this holds the value from
    // before the change. The destructor puts it back even when a failed ASSERT leaves the test
    // early.
    int saved = generic_settings().gif_hack;
    explicit gif_hack_scope(int value) { generic_settings().gif_hack = value; }
    ~gif_hack_scope() { generic_settings().gif_hack = saved; }
};

TEST(generic_load, a_picture_becomes_one_frame_with_a_centred_origin)
{
    temp_dir dir;
    const std::vector<uint8_t> rgb = pattern_bytes(7 * 5 * 3);
    ASSERT_TRUE(write_image_file(dir.file("seven.png"), 7, 5, ZARN_PIXEL_RGB, rgb));

    scoped_animation doc;
    ASSERT_EQ(generic_load(dir.file("seven.png").c_str(), doc.get()), 1);
    ASSERT_EQ(doc->group_count, 1);
    EXPECT_STREQ(doc->groups[0].name, "[no group]");
    ASSERT_EQ(doc->groups[0].frame_count, 1);
    const prop_list *props = &doc->groups[0].frames[0].props;
    const prop_entry *x = entry(props, "Origin X"), *y = entry(props, "Origin Y");
    const prop_entry *duration = entry(props, "Duration");
    // Stops here if a property is absent, since entry gives null and the checks below dereference
    // all three.
    ASSERT_TRUE(x && y && duration);
    EXPECT_EQ(x->type, PROP_INTEGER);
    // The centre is the side halved and rounded down: 7 / 2 = 3 here and 5 / 2 = 2 for Y.
    EXPECT_EQ(x->value.i, 3);
    EXPECT_EQ(y->type, PROP_INTEGER);
    EXPECT_EQ(y->value.i, 2);
    EXPECT_EQ(duration->type, PROP_FLOAT);
    // Comparing the bits accepts only +0.0; a -0.0 would compare equal as a float but has its sign
    // bit set.
    EXPECT_EQ(duration->value.bits, 0u);
    EXPECT_EQ(frame_pixels(doc.get(), 0, 0), rgb);
}

TEST(generic_load, bottom_up_files_give_their_top_row_first)
{
    // 2 × 3 with every pixel different, so any flip or swap shows.
    const std::vector<uint8_t> rgb = {10, 11, 12, 20, 21, 22, 30, 31, 32,
                                      40, 41, 42, 50, 51, 52, 60, 61, 62};
    // Both files are built from the same top-first pixels, so one expected array serves for both.
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } files[] = {{"rows.bmp", bmp3_bottom_up(2, 3, rgb)}, {"rows.tga", tga_bottom_left(2, 3, rgb)}};
    temp_dir dir;
    for (const auto &f : files) {
        write_bytes(dir.file(f.name), f.bytes);
        scoped_animation doc;
        ASSERT_EQ(generic_load(dir.file(f.name).c_str(), doc.get()), 1) << f.name;
        EXPECT_EQ(frame_pixels(doc.get(), 0, 0), rgb) << f.name;
    }
}

TEST(generic_load, every_image_of_a_bottom_up_multi_image_file_is_top_row_first)
{
    // The differing second arguments give the two images different pixels, so a reader that
    // returned the first image twice would fail on frame 1.
    std::vector<std::vector<uint8_t>> bgra = {pattern_bytes(2 * 2 * 4, 1),
                                              pattern_bytes(2 * 2 * 4, 90)};
    for (auto &image : bgra)
        for (size_t alpha = 3; alpha < image.size(); alpha += 4)
            image[alpha] = 255; // an icon's alpha decides whether its mask is used
    temp_dir dir;
    write_bytes(dir.file("two.ico"), ico_bottom_up(2, 2, bgra));
    scoped_animation doc;
    ASSERT_EQ(generic_load(dir.file("two.ico").c_str(), doc.get()), 1);
    ASSERT_EQ(doc->groups[0].frame_count, 2);
    for (int f = 0; f < 2; ++f) {
        anim_bind_frame(doc.get(), 0, f);
        // Brings the frame to the byte order of the source arrays, so alpha is compared along with
        // the colours.
        zarn_api.convert(ZARN_PIXEL_BGRA);
        EXPECT_EQ(image_bytes(), bgra[static_cast<size_t>(f)]) << "frame " << f;
    }
}

TEST(generic_load, an_animated_gif_gives_one_frame_per_image_with_its_delay)
{
    temp_dir dir;
    std::vector<gif_frame> frames;
    // Frame i is filled with index i alone, which lets the pixel check below tell the four frames
    // apart.
    for (uint8_t i = 0; i < 4; ++i)
        frames.push_back({std::vector<uint8_t>(8, i), 10});
    write_bytes(dir.file("four.gif"), animated_gif(4, 2, four_colours, -1, frames));

    scoped_animation doc;
    ASSERT_EQ(generic_load(dir.file("four.gif").c_str(), doc.get()), 1);
    ASSERT_EQ(doc->group_count, 1);
    ASSERT_EQ(doc->groups[0].frame_count, 4);
    for (int f = 0; f < 4; ++f) {
        const prop_list *props = &doc->groups[0].frames[f].props;
        // GIF delays count hundredths of a second, so 10 becomes 0.1 s; 0x3dcccccd is the float
        // nearest to 0.1, and the match must be exact.
        EXPECT_EQ(float_bits(prop_get_float(props, "Duration")), 0x3dcccccdu) << f;
        EXPECT_EQ(prop_get_int(props, "Origin X"), 2);
        EXPECT_EQ(prop_get_int(props, "Origin Y"), 1);
        // Each frame is its own image, not the first one four times.
        EXPECT_EQ(frame_pixels(doc.get(), 0, f), std::vector<uint8_t>(8, static_cast<uint8_t>(f)));
    }
}

TEST(generic_load, gif_hack_fills_transparent_pixels_from_the_frame_before)
{
    // Frame 0 keeps its own transparent pixel (nothing comes before it);
    // frame 2 is all transparent, so with the hack it shows frame 1 as
    // already filled: the accumulated picture.
    const std::vector<gif_frame> frames = {
        {{0, 1, 2, clear, 1, 1, 1, 1}, 10},
        {{clear, clear, 0, 0, 2, clear, 2, clear}, 10},
        {std::vector<uint8_t>(8, clear), 10},
    };
    // With the hack, frame 1 has index 3 at positions 0, 1, 5 and 7, which take 0, 1, 1 and 1 from
    // frame 0. Frame 2 then copies that result. Filling it from frame 1 as stored would leave 3s
    // at those positions, so frames must be filled in order, each from its already filled
    // predecessor.
    struct {
        int gif_hack;
        std::vector<std::vector<uint8_t>> expected;
    } cases[] = {
        {1, {{0, 1, 2, clear, 1, 1, 1, 1}, {0, 1, 0, 0, 2, 1, 2, 1}, {0, 1, 0, 0, 2, 1, 2, 1}}},
        {0, {frames[0].indices, frames[1].indices, frames[2].indices}},
    };
    temp_dir dir;
    // Disposal 0 ("not specified"): DevIL then keeps each frame as stored.
    write_bytes(dir.file("anim.gif"), animated_gif(4, 2, four_colours, clear, frames, 0));
    for (const auto &c : cases) {
        // Set before the load because the filling happens while the file is read; the scope ends
        // with each case, so the next one starts from the saved setting.
        gif_hack_scope hack(c.gif_hack);
        scoped_animation doc;
        ASSERT_EQ(generic_load(dir.file("anim.gif").c_str(), doc.get()), 1);
        ASSERT_EQ(doc->groups[0].frame_count, 3);
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(frame_pixels(doc.get(), 0, f), c.expected[static_cast<size_t>(f)])
                << "GifHack " << c.gif_hack << ", frame " << f;
    }
}

TEST(generic_load, a_file_it_cannot_read_leaves_the_document_empty)
{
    temp_dir dir;
    // Only the first four of the eight signature bytes are right, and the file ends before any
    // chunk.
    write_bytes(dir.file("broken.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
    std::vector<uint8_t> gif =
        animated_gif(4, 2, four_colours, -1, {{std::vector<uint8_t>(8, 1), 10}});
    // The GIF header and screen descriptor take 6 + 7 = 13 bytes, leaving 7 of the 12 that four
    // colours need.
    gif.resize(20); // the header and half the palette
    write_bytes(dir.file("cut.gif"), gif);
    // The first and last names are never written, so they stand for files that do not exist, with
    // and without an extension to go by.
    for (const char *name : {"missing.png", "broken.png", "cut.gif", "no_extension"}) {
        scoped_animation doc;
        EXPECT_EQ(generic_load(dir.file(name).c_str(), doc.get()), 0) << name;
        EXPECT_EQ(doc->group_count, 0) << name;
        EXPECT_EQ(doc->groups, nullptr) << name;
    }
    // Takes out the errors these failed loads queued, until null says none are left, so that they
    // do not surface in a later test.
    while (zarn_api.get_error_string()) {
    }
}

// Owns a 2 × 2 paletted image with four white entries, of which at most one is transparent; a
// negative index makes them all opaque. The destructor deletes the image by name, so an object
// must not be copied, or the name would be deleted twice.
struct indexed_image {
    uint32_t name;
    indexed_image(const std::vector<uint8_t> &indices, int transparent)
    {
        // Four entries of four RGBA bytes, all 255. The alpha of entry n is byte n * 4 + 3, so
        // transparent index 2 clears byte 11.
        std::vector<uint8_t> palette(4 * 4, 255);
        if (transparent >= 0)
            palette[static_cast<size_t>(transparent) * 4 + 3] = 0;
        // make_image leaves the new image bound, and set_palette relies on that: the other order
        // would give the palette to some other image.
        name = make_image(2, 2, ZARN_PIXEL_INDEX, indices);
        zarn_api.set_palette(reinterpret_cast<const rgba_palette *>(palette.data()), 4);
    }
    ~indexed_image() { zarn_api.delete_image(name); }
    std::vector<uint8_t> bytes() const
    {
        // Binds again because images made or filled since then may have changed what is bound.
        zarn_api.bind_image(name);
        return image_bytes();
    }
};

TEST(gif_fill_transparent, replaces_only_the_transparent_index)
{
    indexed_image previous({0, 1, 2, 3}, -1);
    indexed_image current({2, 2, 1, 0}, 2);
    // Index 2 is transparent in the current image, so positions 0 and 1 take the previous image's
    // 0 and 1, while the 1 and 0 after them stay.
    gif_fill_transparent(previous.name, current.name, 4);
    EXPECT_EQ(current.bytes(), (std::vector<uint8_t>{0, 1, 1, 0}));
    EXPECT_EQ(previous.bytes(), (std::vector<uint8_t>{0, 1, 2, 3}));

    // The same pixels without a transparent entry: index 2 is now an ordinary colour and must
    // survive.
    indexed_image opaque({2, 2, 1, 0}, -1);
    gif_fill_transparent(previous.name, opaque.name, 4);
    EXPECT_EQ(opaque.bytes(), (std::vector<uint8_t>{2, 2, 1, 0}));
}

TEST(gif_fill_transparent, never_reaches_past_either_image)
{
    // A count larger than the images, or an image that is not one index
    // byte per pixel: nothing is touched (and nothing is read out of bounds).
    indexed_image previous({0, 1, 2, 3}, -1);
    indexed_image current({2, 2, 1, 0}, 2);
    // About a million pixels are asked for where each image has four. The whole call is refused,
    // not cut down to size: a fill of the first four would have given 0, 1, 1, 0.
    gif_fill_transparent(previous.name, current.name, 1 << 20);
    EXPECT_EQ(current.bytes(), (std::vector<uint8_t>{2, 2, 1, 0}));

    uint32_t rgb = make_image(2, 2, ZARN_PIXEL_RGB, pattern_bytes(12));
    // The RGB image holds 12 bytes, more than the 4 asked for, so a length check alone would let
    // it through; its format has to be looked at too.
    gif_fill_transparent(rgb, current.name, 4);
    EXPECT_EQ(current.bytes(), (std::vector<uint8_t>{2, 2, 1, 0}));
    zarn_api.delete_image(rgb);
}

TEST(find_transparent_index, is_the_first_entry_with_zero_alpha)
{
    // Every pixel is index 0 while the transparent entry is 1, so the answer can only come from
    // the palette.
    indexed_image second({0, 0, 0, 0}, 1);
    zarn_api.bind_image(second.name);
    EXPECT_EQ(find_transparent_index(), 1);
    indexed_image none({0, 0, 0, 0}, -1);
    zarn_api.bind_image(none.name);
    EXPECT_EQ(find_transparent_index(), -1);
    // No bind is needed after make_image. An image without a palette gives -1, the same answer as
    // a palette with no transparent entry.
    uint32_t rgb = make_image(2, 2, ZARN_PIXEL_RGB, pattern_bytes(12));
    EXPECT_EQ(find_transparent_index(), -1);
    zarn_api.delete_image(rgb);
}

// A document of `groups` groups of two 3 × 2 RGB frames, every frame's
// pixels different.
void fill_document(animation *doc, int groups)
{
    for (int g = 0; g < groups; ++g) {
        anim_group *group = anim_append_group(doc, ("Group " + std::to_string(g)).c_str());
        group_set_frame_count(group, 2);
        for (int f = 0; f < 2; ++f) {
            // set_data is given no length, so the format and the canvas must be set first: 3 × 2
            // pixels of 3 bytes make the 18 it is handed.
            zarn_api.bind_image(group->frames[f].image);
            zarn_api.convert(ZARN_PIXEL_RGB);
            zarn_api.enlarge_canvas(3, 2);
            zarn_api.set_data(pattern_bytes(18, static_cast<uint8_t>(g * 40 + f * 20 + 1)).data());
        }
    }
}

TEST(generic_save, writes_frame_zero_of_group_zero_over_an_existing_file)
{
    temp_dir dir;
    const std::string target = dir.file("out.png");
    write_bytes(target, {'o', 'l', 'd'});
    scoped_animation doc;
    fill_document(doc.get(), 3);

    ASSERT_EQ(generic_save(target.c_str(), doc.get()), 1);
    // The target must be the only name in the folder, so nothing used on the way to writing it may
    // stay behind.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.png"});
    scoped_animation back;
    ASSERT_EQ(generic_load(target.c_str(), back.get()), 1);
    ASSERT_EQ(back->groups[0].frame_count, 1);
    EXPECT_EQ(frame_pixels(back.get(), 0, 0), frame_pixels(doc.get(), 0, 0));
}

// The row a file stores first, read from the file's own header, must be the
// image's bottom row for a bottom-up file and its top row for a top-down one.
TEST(generic_save, bottom_up_formats_are_written_the_right_way_up)
{
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // BMP and TGA store true colour as blue, green, red, so each pixel of the two rows above
    // appears here with its bytes reversed.
    const std::vector<uint8_t> top_bgr = {3, 2, 1, 6, 5, 4}, bottom_bgr = {9, 8, 7, 12, 11, 10};
    // Through the host table, as readers make frames; and straight through
    // DevIL, as code outside the table can, which marks the image as
    // bottom-up although its rows are top first like every image's.
    const bool through_devil[] = {false, true};
    for (bool direct : through_devil) {
        SCOPED_TRACE(direct ? "made with ilTexImage" : "made through the host table");
        temp_dir dir;
        scoped_animation doc;
        anim_group *group = anim_append_group(doc.get(), "[no group]");
        group_set_frame_count(group, 1);
        zarn_api.bind_image(group->frames[0].image);
        if (direct) {
            // Acts on the image just bound through the host table, since both share DevIL's
            // binding. The 3 is bytes per pixel, and the cast is there because the parameter is
            // not const.
            ilTexImage(2, 2, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, const_cast<uint8_t *>(rgb.data()));
        } else {
            zarn_api.convert(ZARN_PIXEL_RGB);
            zarn_api.enlarge_canvas(2, 2);
            zarn_api.set_data(rgb.data());
        }

        ASSERT_EQ(generic_save(dir.file("out.bmp").c_str(), doc.get()), 1);
        std::vector<uint8_t> bmp = read_bytes(dir.file("out.bmp"));
        // 54 bytes are the 14-byte file header and the 40-byte info header. Rows are padded to
        // four bytes, so two rows of 6 take 2 × 8 = 16.
        ASSERT_GE(bmp.size(), 54u + 16u);
        const uint32_t offset = bmp[10] | bmp[11] << 8;
        int32_t height;
        // The height is signed: positive means the bottom row is stored first, negative the top
        // row. It is copied out because a byte buffer promises no alignment for an int32_t.
        std::memcpy(&height, &bmp[22], 4);
        ASSERT_EQ(bmp[28], 24);
        ASSERT_GE(bmp.size(), offset + 6u);
        std::vector<uint8_t> first(bmp.begin() + offset, bmp.begin() + offset + 6);
        EXPECT_EQ(first, height > 0 ? bottom_bgr : top_bgr);

        ASSERT_EQ(generic_save(dir.file("out.tga").c_str(), doc.get()), 1);
        std::vector<uint8_t> tga = read_bytes(dir.file("out.tga"));
        // An 18-byte header, then an identifier as long as the first byte says, then 2 × 2 × 3 =
        // 12 bytes of pixels without padding.
        ASSERT_GE(tga.size(), 18u + tga[0] + 12u);
        ASSERT_EQ(tga[2], 2); // uncompressed true colour
        // Bit 5 of the descriptor byte is set when the first stored row is the top one.
        const bool top_first = (tga[17] & 0x20) != 0;
        std::vector<uint8_t> stored(tga.begin() + 18 + tga[0], tga.begin() + 18 + tga[0] + 6);
        EXPECT_EQ(stored, top_first ? top_bgr : bottom_bgr);

        // Reading back comes in addition to the header checks, because a writer and a reader that
        // both flipped the rows would cancel out and pass here alone.
        for (const char *name : {"out.bmp", "out.tga"}) {
            scoped_animation back;
            ASSERT_EQ(generic_load(dir.file(name).c_str(), back.get()), 1) << name;
            EXPECT_EQ(frame_pixels(back.get(), 0, 0), rgb) << name;
        }
    }
}

TEST(generic_save, a_failed_save_leaves_the_old_file_as_it_was)
{
    temp_dir dir;
    scoped_animation doc;
    fill_document(doc.get(), 1);
    const std::vector<uint8_t> old = {'o', 'l', 'd', 0, 1, 2};
    std::filesystem::create_directory(dir.path() / "folder.png");
    for (const char *name : {"keep.zzz", "keep.gif"})
        write_bytes(dir.file(name), old);
    // Taken after everything is set up, so a temporary file left by any failed save shows up as an
    // extra name.
    const std::vector<std::string> before = list_dir(dir.path());

    // No writer for the extension; a folder where the file should go; a
    // folder that does not exist.
    for (const char *name : {"keep.zzz", "keep.gif", "folder.png", "missing/new.png"}) {
        EXPECT_EQ(generic_save(dir.file(name).c_str(), doc.get()), 0) << name;
        EXPECT_EQ(list_dir(dir.path()), before) << name;
    }
    EXPECT_EQ(read_bytes(dir.file("keep.zzz")), old);
    EXPECT_EQ(read_bytes(dir.file("keep.gif")), old);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.png"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "folder.png"));
    while (zarn_api.get_error_string()) {
    }
}

TEST(generic_save, an_index_beyond_the_palette_is_written_not_a_crash)
{
    // A 4-entry palette and indices up to 15: the PNG writer must get a
    // palette that covers them; the document's own image stays as it was.
    temp_dir dir;
    scoped_animation doc;
    anim_group *group = anim_append_group(doc.get(), "[no group]");
    group_set_frame_count(group, 1);
    std::vector<uint8_t> indices(16);
    for (uint8_t i = 0; i < 16; ++i)
        indices[i] = i;
    zarn_api.bind_image(group->frames[0].image);
    zarn_api.convert(ZARN_PIXEL_INDEX);
    zarn_api.enlarge_canvas(4, 4);
    zarn_api.set_data(indices.data());
    // Four different greys, so that a palette reordered or overwritten while being extended fails
    // the comparison below.
    const rgba_palette four[4] = {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}};
    zarn_api.set_palette(four, 4);

    for (const char *name : {"indexed.png", "indexed.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(generic_save(dir.file(name).c_str(), doc.get()), 1);
        scoped_animation back;
        ASSERT_EQ(generic_load(dir.file(name).c_str(), back.get()), 1);
        anim_bind_frame(back.get(), 0, 0);
        ASSERT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
        EXPECT_EQ(image_bytes(), indices);
        zarn_api.convert_palette(ZARN_PIXEL_RGBA);
        // The file's palette may be longer than four, as it has to cover index 15, but its first
        // four entries must be the original ones.
        ASSERT_GE(zarn_api.get_palette_count(), 4);
        EXPECT_EQ(std::memcmp(zarn_api.get_palette(), four, sizeof four), 0);
    }
    // The loads above left other images bound. The count must still be 4, so the longer palette
    // may not be put on the document's own image.
    zarn_api.bind_image(group->frames[0].image);
    EXPECT_EQ(zarn_api.get_palette_count(), 4);
}

TEST(generic_save, a_document_without_a_frame_writes_nothing)
{
    temp_dir dir;
    scoped_animation empty;
    EXPECT_EQ(generic_save(dir.file("a.png").c_str(), empty.get()), 0);
    scoped_animation frameless;
    // This document has a group but no frame in it, so a check of the group count alone would not
    // be enough.
    anim_append_group(frameless.get(), "[no group]");
    EXPECT_EQ(generic_save(dir.file("b.png").c_str(), frameless.get()), 0);
    EXPECT_TRUE(list_dir(dir.path()).empty());
}

// DevIL's writers never report a short write; the save must still fail and
// keep the old file.
TEST(generic_save, a_write_error_inside_devil_keeps_the_old_file)
{
    temp_dir dir;
    scoped_animation doc;
    anim_group *group = anim_append_group(doc.get(), "[no group]");
    group_set_frame_count(group, 1);
    zarn_api.bind_image(group->frames[0].image);
    zarn_api.convert(ZARN_PIXEL_RGB);
    zarn_api.enlarge_canvas(200, 200);
    // Noise, so that no writer can squeeze it under the limit.
    std::vector<uint8_t> noise(200 * 200 * 3);
    // A fixed seed gives the same noise on every run. The shift takes bits 16 to 23, because the
    // low bits of such a generator repeat after short cycles.
    uint32_t x = 1;
    for (uint8_t &b : noise)
        b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    zarn_api.set_data(noise.data());
    const std::vector<uint8_t> old(50, 'o');
    for (const char *name : {"big.tga", "big.bmp", "big.png"}) {
        SCOPED_TRACE(name);
        write_bytes(dir.file(name), old);
        // The pixels come to 200 × 200 × 3 = 120,000 bytes against a limit of 4,096, so the write
        // runs out partway. The old file's 50 bytes fit well under it.
        EXPECT_FALSE(with_file_size_limit(
            4096, [&] { return generic_save(dir.file(name).c_str(), doc.get()) == 1; }));
        EXPECT_EQ(read_bytes(dir.file(name)), old);
    }
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"big.bmp", "big.png", "big.tga"}));
    while (zarn_api.get_error_string()) {
    }
}

// Extensions DevIL writes but ilSaveImage does not take by name, and the PCX
// writer that needs a three-byte palette, all give files that read back.
TEST(generic_save, every_writable_extension_round_trips)
{
    temp_dir dir;
    scoped_animation doc;
    anim_group *group = anim_append_group(doc.get(), "[no group]");
    group_set_frame_count(group, 1);
    zarn_api.bind_image(group->frames[0].image);
    zarn_api.convert(ZARN_PIXEL_INDEX);
    zarn_api.enlarge_canvas(8, 4);
    std::vector<uint8_t> indices(32);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(i * 3);
    zarn_api.set_data(indices.data());
    rgba_palette palette[256];
    // The blue value wraps past 127, as entry 200 gives 400 - 256 = 144, but red alone already
    // keeps all 256 entries different.
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                      static_cast<uint8_t>(i * 2), 255};
    zarn_api.set_palette(palette, 256);
    scoped_animation reference;
    // The expected colours are worked out on a copy, because converting it in place would
    // otherwise turn the document's paletted image into RGB before it is saved.
    anim_copy(doc.get(), reference.get());
    std::vector<uint8_t> expected = frame_pixels(reference.get(), 0, 0);
    // 32 bytes mean indices came back, where RGB would be 96. The copy's frame is still bound from
    // frame_pixels, so it is the one converted.
    if (expected.size() == indices.size()) {
        zarn_api.convert(ZARN_PIXEL_RGB);
        expected = image_bytes();
    }

    for (const char *name : {"a.bmp", "a.dib", "a.icb", "a.pcx", "a.png", "a.pnm", "a.tga", "a.tif",
                             "a.vda", "a.vst"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(generic_save(dir.file(name).c_str(), doc.get()), 1);
        // A palette of 256 four-byte entries is 1,024 bytes and the pixels are few, so a sound
        // file stays far below this bound.
        EXPECT_LT(std::filesystem::file_size(dir.file(name)), 10000u);
        scoped_animation back;
        // Those DevIL cannot tell by name read back as the format they are.
        std::string readable = dir.file(std::string(name) + ".check");
        std::string ext = std::strrchr(name, '.');
        // A file saved as a.icb is read back through a copy named a.icb.check.tga, and a.dib
        // through a.dib.check.bmp; other extensions are kept.
        std::string as = ext == ".dib"                                     ? ".bmp"
                         : ext == ".icb" || ext == ".vda" || ext == ".vst" ? ".tga"
                                                                           : ext;
        std::filesystem::copy_file(dir.file(name), readable + as);
        ASSERT_EQ(generic_load((readable + as).c_str(), back.get()), 1);
        anim_bind_frame(back.get(), 0, 0);
        // Some formats may return a palette and others true colour; in RGB all of them can be held
        // against one expected array.
        zarn_api.convert(ZARN_PIXEL_RGB);
        EXPECT_EQ(image_bytes(), expected);
    }
    anim_bind_frame(doc.get(), 0, 0);
    // Any palette conversion a writer needs must therefore be made on something other than the
    // document's image, which is saved ten times in this loop.
    EXPECT_EQ(zarn_api.get_palette_format(), ZARN_PIXEL_RGBA)
        << "the document's image is left as it was";
}

} // namespace
