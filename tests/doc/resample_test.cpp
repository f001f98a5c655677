/*
 * Checks resizing and quarter turns of the bound DevIL image. A test makes an image, which becomes
 * the bound one, calls image_resample or image_rotate_quarters, then reads the result back through
 * zarn_api and deletes the image. Because these calls act on whichever image is bound, the order
 * of creating, binding and capturing matters throughout. Filter codes run from 0, which only picks
 * existing pixels, to 8, and expected values come from small images whose result can be worked out
 * by hand.
 */
#include "doc/resample.h"
#include "support/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace zarn::testing;

namespace {

// Everything of the bound image that resampling or turning may change.
struct image_state {
    int width, height, format;
    std::vector<uint8_t> pixels;
    int palette_format;
    std::vector<uint8_t> palette;

    // Compares member by member, so one EXPECT_EQ covers size, format, pixels and palette
    // together.
    bool operator==(const image_state &) const = default;
};

// Copies everything out of the bound image, so the snapshot stays valid after the image is
// resized, turned or deleted. An image without a palette leaves the palette vector empty.
image_state capture()
{
    image_state s;
    s.format = zarn_api.get_format();
    s.width = zarn_api.get_width();
    s.height = zarn_api.get_height();
    s.pixels = image_bytes();
    // Read before the palette bytes, because this format decides how many bytes each entry takes.
    s.palette_format = zarn_api.get_palette_format();
    const uint8_t *palette = zarn_api.get_palette();
    if (palette)
        s.palette.assign(palette, palette + zarn_api.get_palette_count() *
                                                zarn::bytes_per_pixel(s.palette_format));
    return s;
}

// A paletted image holding `indices`, its palette `count` entries in `palette_format`.
uint32_t make_paletted(int width, int height, const std::vector<uint8_t> &indices, int count,
                       int palette_format)
{
    uint32_t image = make_image(width, height, ZARN_PIXEL_INDEX, indices);
    std::vector<rgba_palette> palette;
    // Green falls by one per entry, so no two entries are alike and a reordered palette would
    // show. Values wrap to a byte: entry 63 has red 630, stored as 118.
    for (int i = 0; i < count; ++i)
        palette.push_back({static_cast<uint8_t>(10 * i), static_cast<uint8_t>(255 - i),
                           static_cast<uint8_t>(3 * i + 1), static_cast<uint8_t>(128 + i)});
    zarn_api.set_palette(palette.data(), count);
    // The entries are supplied as RGBA, so another palette layout can only be reached by
    // converting afterwards.
    if (palette_format != ZARN_PIXEL_RGBA)
        zarn_api.convert_palette(palette_format);
    return image;
}

// A luminance image `width` × `height` whose value depends on the column only.
uint32_t make_columns(int width, int height, uint8_t (*value)(int column))
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(value(x));
    return make_image(width, height, ZARN_PIXEL_LUMINANCE, pixels);
}

// Codes that must blend neighbouring pixels when shrinking, as opposed to code 0, which picks
// single pixels.
const int filtered_codes[] = {3, 4, 5, 6, 7, 8};

TEST(resample, refusals_leave_the_image_unchanged)
{
    struct refusal {
        int width, height, code;
    };
    // Covers zero and negative sides, a side of 32769, and codes just outside 0 to 8 with a good
    // size. The 30000 by 30000 cases have smaller sides but hold 900 million pixels, 3.6 billion
    // bytes in RGBA, so the total needs its own limit.
    const refusal cases[] = {
        {0, 4, 0},     {4, 0, 7},         {-1, 4, 0},        {4, -1, 2}, {32769, 4, 0},
        {4, 32769, 8}, {30000, 30000, 0}, {30000, 30000, 7}, {4, 4, -1}, {4, 4, 9},
    };
    uint32_t image = make_image(3, 2, ZARN_PIXEL_RGBA, pattern_bytes(3 * 2 * 4));
    image_state before = capture();
    for (const refusal &r : cases) {
        EXPECT_FALSE(image_resample(r.width, r.height, r.code))
            << r.width << "x" << r.height << " code " << r.code;
        // A refusal has to come before anything is modified, so the image is compared after each
        // case and not just at the end.
        EXPECT_EQ(capture(), before) << r.width << "x" << r.height << " code " << r.code;
    }
    zarn_api.delete_image(image);
}

TEST(resample, largest_side_is_accepted)
{
    uint32_t image = make_image(2, 2, ZARN_PIXEL_LUMINANCE, {1, 2, 3, 4});
    // One row of one-byte pixels reaches the longest side while the image stays small.
    ASSERT_TRUE(image_resample(largest_side, 1, 0));
    EXPECT_EQ(zarn_api.get_width(), largest_side);
    EXPECT_EQ(zarn_api.get_height(), 1);
    zarn_api.delete_image(image);
}

TEST(resample, nearest_keeps_exact_values)
{
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint32_t image = make_image(2, 2, ZARN_PIXEL_RGB, source);
    ASSERT_TRUE(image_resample(4, 6, 0));
    std::vector<uint8_t> grown = image_bytes();
    ASSERT_EQ(grown.size(), 4u * 6 * 3);
    // Both factors are whole, 2 across and 3 down, so each source pixel becomes a 2 by 3 block.
    // Output pixel (3,4), for example, comes from source pixel (1,1), whose bytes are 10, 11, 12.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(grown[(y * 4 + x) * 3 + c], source[((y / 3) * 2 + x / 2) * 3 + c])
                    << x << "," << y;

    // Back down by an uneven ratio: still only the source's own pixels.
    ASSERT_TRUE(image_resample(3, 1, 0));
    std::vector<uint8_t> shrunk = image_bytes();
    ASSERT_EQ(shrunk.size(), 3u * 3);
    for (int x = 0; x < 3; ++x) {
        std::vector<uint8_t> pixel(shrunk.begin() + x * 3, shrunk.begin() + x * 3 + 3);
        bool found = false;
        // Whole RGB triples are compared, so a pixel mixing channels of two source pixels fails
        // even though every byte occurs in the source.
        for (int i = 0; i < 4; ++i)
            found |= std::equal(pixel.begin(), pixel.end(), source.begin() + i * 3);
        EXPECT_TRUE(found) << x;
    }
    zarn_api.delete_image(image);
}

TEST(resample, paletted_keeps_its_palette_and_uses_only_its_indices)
{
    // Only 2, 5 and 9 occur, while the palette has 12 entries. Averaging 5 and 9 would give 7, a
    // valid entry with an unrelated colour, so an index that was never in the source reveals
    // blending.
    const std::vector<uint8_t> indices = {2, 5, 9, 5, 9, 2, 9, 2, 5, 2, 2, 9};
    const std::set<uint8_t> used(indices.begin(), indices.end());
    struct sizes {
        int width, height;
    };
    // From 4 by 3, the first size grows both sides and the second shrinks the width alone.
    // Blending codes are included because they too must not mix indices.
    for (int palette_format : {ZARN_PIXEL_RGB, ZARN_PIXEL_BGR, ZARN_PIXEL_RGBA, ZARN_PIXEL_BGRA})
        for (sizes s : {sizes{7, 5}, sizes{2, 3}})
            for (int code : {0, 2, 7, 8}) {
                uint32_t image = make_paletted(4, 3, indices, 12, palette_format);
                // Taken after the palette has been converted, so the comparison also catches a
                // resample that turns the palette back to RGBA.
                image_state before = capture();
                ASSERT_TRUE(image_resample(s.width, s.height, code));
                image_state after = capture();
                SCOPED_TRACE(::testing::Message()
                             << "palette " << palette_format << " size " << s.width << "x"
                             << s.height << " code " << code);
                EXPECT_EQ(after.format, ZARN_PIXEL_INDEX);
                EXPECT_EQ(after.width, s.width);
                EXPECT_EQ(after.height, s.height);
                EXPECT_EQ(after.palette_format, before.palette_format);
                EXPECT_EQ(after.palette, before.palette);
                for (uint8_t index : after.pixels)
                    EXPECT_TRUE(used.count(index)) << int(index);
                zarn_api.delete_image(image);
            }
}

TEST(resample, shrinking_stripes_blends_them_for_every_filter)
{
    // Without a capture the lambda converts to the plain function pointer make_columns takes.
    auto stripes = [](int x) -> uint8_t { return x % 2 ? 255 : 0; };
    uint32_t image = make_columns(16, 4, stripes);
    ASSERT_TRUE(image_resample(8, 2, 0));
    // Code 0 picks one source column per output column, so greys cannot appear.
    for (uint8_t value : image_bytes())
        EXPECT_TRUE(value == 0 || value == 255) << int(value);
    zarn_api.delete_image(image);

    for (int code : filtered_codes) {
        image = make_columns(16, 4, stripes);
        // Halving the width puts one black and one white column under each output column, so the
        // average is 127.5. A filter that was not widened for shrinking could land on one stripe
        // and give an extreme instead.
        ASSERT_TRUE(image_resample(8, 2, code));
        std::vector<uint8_t> out = image_bytes();
        // The edges repeat their outer pixel, so only the inner columns are even blends.
        for (int y = 0; y < 2; ++y)
            for (int x = 2; x < 6; ++x)
                EXPECT_NEAR(out[y * 8 + x], 128, 2) << "code " << code << " at " << x;
        zarn_api.delete_image(image);
    }
}

TEST(resample, shrinking_keeps_a_thin_line_that_sampling_would_miss)
{
    // Shrinking by 4 samples around columns 1.5, 5.5, 9.5, 13.5: column 4 lies
    // between samples and only a kernel widened by the reduction reaches it.
    // A grey ground keeps negative lobes from being clipped, so the line's
    // excess over the ground survives as about a quarter of itself.
    auto line = [](int x) -> uint8_t { return x == 4 ? 255 : 99; };
    for (int code : filtered_codes) {
        uint32_t image = make_columns(16, 1, line);
        ASSERT_TRUE(image_resample(4, 1, code));
        std::vector<uint8_t> out = image_bytes();
        // Kept signed, because a filter with negative lobes may push some columns below the ground
        // of 99.
        int excess = 0;
        for (uint8_t value : out)
            excess += value - 99;
        // The line stands 156 above the ground, and shrinking by 4 spreads that over a quarter of
        // the columns, leaving a total of about 39. The margin of 4 allows for rounding in four
        // output bytes and for differences between filters.
        EXPECT_NEAR(excess, (255 - 99) / 4, 4) << "code " << code;
        // Output column 1 covers source columns 4 to 7, so the line has to show there.
        EXPECT_GT(out[1], 99) << "code " << code;
        zarn_api.delete_image(image);
    }
}

TEST(resample, ringing_at_an_edge_is_clamped)
{
    // Lanczos3 and Mitchell overshoot beside a sharp edge; the overshoot must
    // stop at black and white rather than wrap round to the other end.
    auto edge = [](int x) -> uint8_t { return x < 4 ? 0 : 255; };
    for (int code : {7, 8}) {
        uint32_t image = make_columns(8, 1, edge);
        ASSERT_TRUE(image_resample(32, 1, code));
        std::vector<uint8_t> out = image_bytes();
        // Growing by 4 puts the edge between output columns 15 and 16. Columns 12 to 19 are left
        // out as the transition; outside them an undershoot that wrapped would read near 255 on
        // the dark side, or an overshoot near 0 on the bright side.
        for (int x = 0; x < 12; ++x)
            EXPECT_LT(out[x], 32) << "code " << code << " at " << x;
        for (int x = 20; x < 32; ++x)
            EXPECT_GT(out[x], 223) << "code " << code << " at " << x;
        zarn_api.delete_image(image);
    }
}

TEST(resample, a_flat_colour_stays_flat)
{
    struct shape {
        int from_width, from_height, to_width, to_height;
    };
    // The three shapes grow both sides, shrink both sides, and shrink the width while growing the
    // height, so each direction gets its own scaling.
    const shape shapes[] = {{5, 3, 13, 7}, {13, 7, 4, 3}, {9, 2, 3, 11}};
    const uint8_t colour[] = {200, 17, 90, 128};
    for (int format : {ZARN_PIXEL_LUMINANCE, ZARN_PIXEL_BGR, ZARN_PIXEL_RGBA})
        for (const shape &s : shapes)
            for (int code = 0; code <= 8; ++code) {
                int bpp = zarn::bytes_per_pixel(format);
                std::vector<uint8_t> pixels;
                // Only the first bpp bytes of the colour are used, for example 200 alone for
                // luminance.
                for (int i = 0; i < s.from_width * s.from_height; ++i)
                    pixels.insert(pixels.end(), colour, colour + bpp);
                uint32_t image = make_image(s.from_width, s.from_height, format, pixels);
                ASSERT_TRUE(image_resample(s.to_width, s.to_height, code));
                std::vector<uint8_t> out = image_bytes();
                ASSERT_EQ(out.size(), static_cast<size_t>(s.to_width) * s.to_height * bpp);
                // No tolerance here: the filter weights must add up to exactly one after rounding,
                // at the borders too, or a flat area would drift in brightness.
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(out[i], colour[i % bpp])
                        << "format " << format << " code " << code << " to " << s.to_width << "x"
                        << s.to_height << " byte " << i;
                zarn_api.delete_image(image);
            }
}

TEST(resample, growing_gives_the_size_and_keeps_the_format)
{
    for (int format :
         {ZARN_PIXEL_LUMINANCE, ZARN_PIXEL_RGB, ZARN_PIXEL_BGR, ZARN_PIXEL_RGBA, ZARN_PIXEL_BGRA})
        for (int code = 0; code <= 8; ++code) {
            int bpp = zarn::bytes_per_pixel(format);
            uint32_t image = make_image(3, 2, format, pattern_bytes(3 * 2 * bpp));
            ASSERT_TRUE(image_resample(7, 5, code)) << format << " " << code;
            EXPECT_EQ(zarn_api.get_format(), format) << code;
            EXPECT_EQ(zarn_api.get_width(), 7) << format << " " << code;
            EXPECT_EQ(zarn_api.get_height(), 5) << format << " " << code;
            // Rows are packed without padding, so RGB gives 7 × 5 × 3 = 105 bytes.
            EXPECT_EQ(image_bytes().size(), 7u * 5 * bpp);
            zarn_api.delete_image(image);
        }
}

TEST(resample, the_image_keeps_its_name)
{
    uint32_t image = make_image(3, 2, ZARN_PIXEL_RGB, pattern_bytes(3 * 2 * 3));
    uint32_t other = make_image(2, 2, ZARN_PIXEL_RGB, pattern_bytes(2 * 2 * 3, 9));
    // Creating the second image left that one bound, so the first must be bound again before
    // resizing.
    zarn_api.bind_image(image);
    ASSERT_TRUE(image_resample(5, 1, 7));
    std::vector<uint8_t> resized = image_bytes();
    zarn_api.bind_image(other);
    // The other image still has its own width, so the resize touched only the image that was
    // bound.
    EXPECT_EQ(zarn_api.get_width(), 2);
    zarn_api.bind_image(image);
    EXPECT_EQ(zarn_api.get_width(), 5);
    EXPECT_EQ(zarn_api.get_height(), 1);
    // Reading the pixels after binding away and back shows the result is stored under the original
    // name.
    EXPECT_EQ(image_bytes(), resized);
    zarn_api.delete_image(other);
    zarn_api.delete_image(image);
}

// ---- quarter turns ---------------------------------------------------------

// The 3×2 image
//   a b c
//   d e f
// turned clockwise, as DevIL turns a square image by +90°.
struct turned_layout {
    int turns, width, height;
    const char *labels;
};
// Labels are read row by row, so "daebfc" at 2 by 3 is the rows da, eb, fc. Turns count modulo 4,
// also when negative: -1 gives the layout of 3, and 6 that of 2.
const turned_layout layouts[] = {
    {1, 2, 3, "daebfc"}, {2, 3, 2, "fedcba"},  {3, 2, 3, "cfbead"},
    {4, 3, 2, "abcdef"}, {-1, 2, 3, "cfbead"}, {6, 3, 2, "fedcba"},
};

// The bytes of the labelled pixels, `bpp` distinct bytes for each label.
std::vector<uint8_t> labelled(const char *labels, int bpp)
{
    // Labels are 10 apart and a pixel has at most 4 bytes, so no value repeats: a gives 1 to 4 and
    // f gives 51 to 54. A swapped channel therefore shows as clearly as a misplaced pixel.
    std::vector<uint8_t> out;
    for (const char *l = labels; *l; ++l)
        for (int c = 0; c < bpp; ++c)
            out.push_back(static_cast<uint8_t>((*l - 'a') * 10 + c + 1));
    return out;
}

TEST(quarter_turns, a_three_by_two_image_lands_in_place)
{
    for (int format : {ZARN_PIXEL_INDEX, ZARN_PIXEL_RGB, ZARN_PIXEL_RGBA})
        for (const turned_layout &t : layouts) {
            int bpp = zarn::bytes_per_pixel(format);
            std::vector<uint8_t> source = labelled("abcdef", bpp);
            // With one byte per pixel the labels serve as indices up to 51, which fit the 64-entry
            // palette.
            uint32_t image = format == ZARN_PIXEL_INDEX
                                 ? make_paletted(3, 2, source, 64, ZARN_PIXEL_RGB)
                                 : make_image(3, 2, format, source);
            image_state before = capture();
            ASSERT_TRUE(image_rotate_quarters(t.turns));
            image_state after = capture();
            SCOPED_TRACE(::testing::Message() << "format " << format << " turns " << t.turns);
            EXPECT_EQ(after.format, format);
            EXPECT_EQ(after.width, t.width);
            EXPECT_EQ(after.height, t.height);
            EXPECT_EQ(after.pixels, labelled(t.labels, bpp));
            EXPECT_EQ(after.palette_format, before.palette_format);
            EXPECT_EQ(after.palette, before.palette);
            zarn_api.delete_image(image);
        }
}

TEST(quarter_turns, none_changes_nothing)
{
    uint32_t image = make_image(3, 2, ZARN_PIXEL_RGB, pattern_bytes(3 * 2 * 3));
    image_state before = capture();
    // Whole turns still report success, even though there is nothing to do.
    for (int turns : {0, 4, -4, 8}) {
        EXPECT_TRUE(image_rotate_quarters(turns));
        EXPECT_EQ(capture(), before) << turns;
    }
    zarn_api.delete_image(image);
}

TEST(quarter_turns, turn_the_way_devil_turns_a_square_image)
{
    for (int format : {ZARN_PIXEL_LUMINANCE, ZARN_PIXEL_RGB, ZARN_PIXEL_RGBA}) {
        int bpp = zarn::bytes_per_pixel(format);
        std::vector<uint8_t> pixels = pattern_bytes(4 * 4 * bpp);
        uint32_t by_devil = make_image(4, 4, format, pixels);
        ASSERT_TRUE(zarn_api.rotate(90.0f));
        // Captured before the next image is made, since that one becomes the bound image.
        image_state expected = capture();
        uint32_t turned = make_image(4, 4, format, pixels);
        ASSERT_TRUE(image_rotate_quarters(1));
        EXPECT_EQ(capture(), expected) << format;
        // Guards the comparison above: if neither call turned anything, the two results would
        // match as well.
        ASSERT_NE(expected.pixels, pixels);
        zarn_api.delete_image(turned);
        zarn_api.delete_image(by_devil);
    }
}

TEST(quarter_turns, the_image_keeps_its_name)
{
    uint32_t image = make_paletted(3, 2, labelled("abcdef", 1), 64, ZARN_PIXEL_RGBA);
    uint32_t other = make_image(1, 1, ZARN_PIXEL_RGB, {1, 2, 3});
    zarn_api.bind_image(image);
    ASSERT_TRUE(image_rotate_quarters(1));
    zarn_api.bind_image(other);
    // Leaving the image and coming back makes the checks read what is stored under its name.
    zarn_api.bind_image(image);
    EXPECT_EQ(zarn_api.get_width(), 2);
    EXPECT_EQ(zarn_api.get_height(), 3);
    EXPECT_EQ(image_bytes(), labelled("daebfc", 1));
    zarn_api.delete_image(other);
    zarn_api.delete_image(image);
}

} // namespace
