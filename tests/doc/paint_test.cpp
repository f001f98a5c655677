#include "doc/paint.h"

#include "doc/canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

const pixel_value one = pixel_value::index(1);

// Every pixel inside `r` holds `inside`, every other 0.
void expect_only(const canvas &c, const pixel_rect &r, uint8_t inside = 1)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(*c.at(x, y), r.contains(x, y) ? inside : 0) << x << ", " << y;
}

struct brush_case {
    int x, y, size;
    pixel_rect touched;
};

class paint_brush : public ::testing::TestWithParam<brush_case> {};

TEST_P(paint_brush, covers_its_square_clipped_to_the_image)
{
    const brush_case &t = GetParam();
    canvas c(6, 6);
    EXPECT_EQ(stamp_brush(c.buffer(), t.x, t.y, t.size, one), t.touched);
    expect_only(c, t.touched);
}

INSTANTIATE_TEST_SUITE_P(
    sizes_and_edges, paint_brush,
    ::testing::Values(brush_case{2, 2, 1, {2, 2, 1, 1}}, brush_case{2, 2, 2, {1, 1, 2, 2}},
                      brush_case{2, 2, 3, {1, 1, 3, 3}}, brush_case{3, 3, 4, {1, 1, 4, 4}},
                      brush_case{3, 3, 5, {1, 1, 5, 5}}, brush_case{3, 3, 16, {0, 0, 6, 6}},
                      brush_case{0, 0, 3, {0, 0, 2, 2}}, brush_case{5, 5, 2, {4, 4, 2, 2}},
                      brush_case{5, 0, 3, {4, 0, 2, 2}}, brush_case{0, 5, 4, {0, 3, 2, 3}},
                      brush_case{-1, 2, 1, {}}, brush_case{6, 6, 2, {5, 5, 1, 1}},
                      brush_case{9, 9, 4, {}},
                      // Out-of-range sizes are held to 1..16.
                      brush_case{2, 2, 0, {2, 2, 1, 1}}, brush_case{2, 2, -5, {2, 2, 1, 1}}));

TEST(paint_brush, even_sizes_lean_up_and_left)
{
    EXPECT_EQ(brush_rect(8, 8, 16), (pixel_rect{0, 0, 16, 16}));
    EXPECT_EQ(brush_rect(8, 8, 40), (pixel_rect{0, 0, 16, 16}));
    canvas c(5, 5);
    stamp_brush(c.buffer(), 2, 2, 4, one);
    EXPECT_EQ(c.rows(), (std::vector<std::string>{"1111.", "1111.", "1111.", "1111.", "....."}));
}

TEST(paint_brush, writes_the_value_byte_for_byte_on_rgba)
{
    canvas c(3, 1, 4);
    const pixel_value v = pixel_value::rgba(10, 20, 30, 0);
    stamp_brush(c.buffer(), 1, 0, 1, v);
    EXPECT_EQ(c.bytes, (std::vector<uint8_t>{0, 0, 0, 0, 10, 20, 30, 0, 0, 0, 0, 0}));
}

struct line_case {
    int x0, y0, x1, y1;
};

class paint_line : public ::testing::TestWithParam<line_case> {};

// A Bresenham line: one pixel at each step along its longer axis, never
// farther than half a pixel from the true line, both ends drawn.
TEST_P(paint_line, has_one_pixel_a_step_both_ends_included)
{
    const line_case &t = GetParam();
    canvas c(17, 17);
    const pixel_rect touched = draw_line(c.buffer(), t.x0, t.y0, t.x1, t.y1, 1, one);
    EXPECT_EQ(touched, pixel_rect::of_corners(t.x0, t.y0, t.x1, t.y1));
    EXPECT_EQ(*c.at(t.x0, t.y0), 1);
    EXPECT_EQ(*c.at(t.x1, t.y1), 1);
    const int dx = t.x1 - t.x0, dy = t.y1 - t.y0;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    int painted = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            painted += *c.at(x, y);
    EXPECT_EQ(painted, steps + 1);
    for (int i = 0; i <= steps; ++i) {
        const int major =
            (x_major ? t.x0 : t.y0) + (x_major ? (dx > 0 ? i : -i) : (dy > 0 ? i : -i));
        int found = 0, minor = 0;
        for (int m = 0; m < 17; ++m)
            if (*(x_major ? c.at(major, m) : c.at(m, major))) {
                ++found;
                minor = m;
            }
        ASSERT_EQ(found, 1) << "step " << i;
        const double ideal =
            steps == 0 ? (x_major ? t.y0 : t.x0)
                       : (x_major ? t.y0 + dy * double(i) / steps : t.x0 + dx * double(i) / steps);
        EXPECT_LE(std::abs(minor - ideal), 0.5) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(every_octant, paint_line,
                         ::testing::Values(line_case{8, 8, 16, 11}, line_case{8, 8, 11, 16},
                                           line_case{8, 8, 5, 16}, line_case{8, 8, 0, 11},
                                           line_case{8, 8, 0, 5}, line_case{8, 8, 5, 0},
                                           line_case{8, 8, 11, 0}, line_case{8, 8, 16, 5},
                                           line_case{0, 8, 16, 8}, line_case{8, 16, 8, 0},
                                           line_case{0, 0, 16, 16}, line_case{16, 0, 0, 16},
                                           line_case{4, 4, 4, 4}, line_case{1, 2, 15, 14}));

// A line of a wide brush is the brush stamped at each point of the one-pixel
// line, clipped wherever it runs off the image.
TEST(paint_line, is_the_brush_stamped_at_every_point)
{
    const line_case lines[] = {{-4, 3, 20, 9},  {5, -6, 9, 22}, {18, 18, -2, 1},
                               {3, 17, 16, 14}, {7, 2, 7, 2},   {0, 10, 19, 10}};
    for (const line_case &t : lines)
        for (int size : {1, 2, 3, 4, 7, 16}) {
            canvas thin(48, 48), stamped(16, 16), drawn(16, 16);
            // The one-pixel line, drawn on a canvas large enough to hold it.
            draw_line(thin.buffer(), t.x0 + 16, t.y0 + 16, t.x1 + 16, t.y1 + 16, 1, one);
            pixel_rect expected;
            for (int y = 0; y < thin.height; ++y)
                for (int x = 0; x < thin.width; ++x)
                    if (*thin.at(x, y))
                        expected = united(expected,
                                          stamp_brush(stamped.buffer(), x - 16, y - 16, size, one));
            EXPECT_EQ(draw_line(drawn.buffer(), t.x0, t.y0, t.x1, t.y1, size, one), expected)
                << size;
            EXPECT_EQ(drawn.rows(), stamped.rows()) << t.x0 << ", " << t.y0 << " size " << size;
        }
}

TEST(paint_line, draws_the_brush_along_the_way_and_clips)
{
    canvas a(5, 3);
    draw_line(a.buffer(), 0, 0, 4, 2, 1, one);
    EXPECT_EQ(a.rows(), (std::vector<std::string>{"1....", ".11..", "...11"}));

    canvas b(8, 4);
    EXPECT_EQ(draw_line(b.buffer(), 2, 2, 5, 2, 2, one), (pixel_rect{1, 1, 5, 2}));
    expect_only(b, {1, 1, 5, 2});

    canvas c(4, 4);
    EXPECT_EQ(draw_line(c.buffer(), -3, -3, 1, 1, 1, one), (pixel_rect{0, 0, 2, 2}));
    EXPECT_EQ(c.rows(), (std::vector<std::string>{"1...", ".1..", "....", "...."}));
    EXPECT_TRUE(draw_line(c.buffer(), -10, 8, 10, 8, 3, one).empty());
    EXPECT_TRUE(draw_line(c.buffer(), 0, 0, 1 << 30, 0, 1, one).empty());
}

struct rectangle_case {
    int x0, y0, x1, y1, size;
    bool filled, square;
    std::vector<std::string> picture;
};

class paint_rectangle : public ::testing::TestWithParam<rectangle_case> {};

TEST_P(paint_rectangle, draws_between_its_corners)
{
    const rectangle_case &t = GetParam();
    canvas c(7, 6);
    const pixel_rect touched =
        draw_rectangle(c.buffer(), t.x0, t.y0, t.x1, t.y1, t.size, t.filled, t.square, one);
    EXPECT_EQ(c.rows(), t.picture);
    // The rectangle reported is exactly what was painted.
    pixel_rect painted;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (*c.at(x, y))
                painted = united(painted, {x, y, 1, 1});
    EXPECT_EQ(touched, painted);
}

INSTANTIATE_TEST_SUITE_P(
    outline_filled_square, paint_rectangle,
    ::testing::Values(
        rectangle_case{1,
                       1,
                       5,
                       3,
                       1,
                       false,
                       false,
                       {".......", ".11111.", ".1...1.", ".11111.", ".......", "......."}},
        rectangle_case{5,
                       3,
                       1,
                       1,
                       1,
                       true,
                       false,
                       {".......", ".11111.", ".11111.", ".11111.", ".......", "......."}},
        rectangle_case{2,
                       2,
                       2,
                       2,
                       1,
                       false,
                       false,
                       {".......", ".......", "..1....", ".......", ".......", "......."}},
        // Square: the longer side decides, from the corner the drag started at.
        rectangle_case{1,
                       1,
                       4,
                       2,
                       1,
                       false,
                       true,
                       {".......", ".1111..", ".1..1..", ".1..1..", ".1111..", "......."}},
        rectangle_case{5,
                       4,
                       4,
                       1,
                       1,
                       true,
                       true,
                       {".......", "..1111.", "..1111.", "..1111.", "..1111.", "......."}},
        rectangle_case{1,
                       1,
                       4,
                       1,
                       1,
                       false,
                       true,
                       {".......", ".1111..", ".1..1..", ".1..1..", ".1111..", "......."}},
        // A wider brush widens the outline; filled, it fills all the outline covers.
        rectangle_case{2,
                       1,
                       5,
                       5,
                       2,
                       false,
                       false,
                       {".11111.", ".11111.", ".11.11.", ".11.11.", ".11111.", ".11111."}},
        rectangle_case{2,
                       1,
                       5,
                       4,
                       2,
                       true,
                       false,
                       {".11111.", ".11111.", ".11111.", ".11111.", ".11111.", "......."}},
        // Clipped at the edges.
        rectangle_case{-2,
                       3,
                       9,
                       9,
                       1,
                       false,
                       false,
                       {".......", ".......", ".......", "1111111", ".......", "......."}}));

TEST(paint_buffer, one_that_cannot_be_painted_is_left_alone)
{
    canvas c(4, 4, 1);
    pixel_buffer wide = c.buffer();
    wide.bytes_per_pixel = 5; // no value has five bytes
    wide.width = 3;
    pixel_buffer short_rows = c.buffer();
    short_rows.stride = 3;
    for (const pixel_buffer &b : {wide, short_rows}) {
        EXPECT_TRUE(b.empty());
        EXPECT_TRUE(stamp_brush(b, 1, 1, 3, one).empty());
        EXPECT_TRUE(draw_line(b, 0, 0, 3, 3, 1, one).empty());
        EXPECT_TRUE(draw_rectangle(b, 0, 0, 3, 3, 1, true, false, one).empty());
        EXPECT_EQ(pick_value(b, 1, 1), std::nullopt);
    }
    EXPECT_EQ(c.bytes, std::vector<uint8_t>(16, 0));
}

TEST(paint_eyedropper, reads_the_value_at_a_point)
{
    canvas c({"..3", "#.."});
    EXPECT_EQ(pick_value(c.buffer(), 2, 0), pixel_value::index(3));
    EXPECT_EQ(pick_value(c.buffer(), 0, 1), pixel_value::index(255));
    EXPECT_EQ(pick_value(c.buffer(), 3, 0), std::nullopt);
    EXPECT_EQ(pick_value(c.buffer(), 0, -1), std::nullopt);

    canvas rgba(2, 1, 4);
    rgba.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(pick_value(rgba.buffer(), 1, 0), pixel_value::rgba(5, 6, 7, 8));
}

struct eraser_case {
    const char *name;
    int format;
    std::vector<int> transparent; // entries of alpha 0 in a palette of `count`
    int count;
    pixel_value expected;
};

class paint_eraser : public ::testing::TestWithParam<eraser_case> {};

const pixel_value background = pixel_value::rgba(7, 7, 7, 255);

TEST_P(paint_eraser, writes_the_frames_see_through_value)
{
    const eraser_case &t = GetParam();
    std::vector<rgba_palette> palette(256, rgba_palette{50, 60, 70, 255});
    for (int i : t.transparent)
        palette[i].alpha = 0;
    EXPECT_EQ(eraser_value(t.format, t.count ? palette.data() : nullptr, t.count, background),
              t.expected);
}

INSTANTIATE_TEST_SUITE_P(
    formats, paint_eraser,
    ::testing::Values(
        eraser_case{"game_palette", ZARN_PIXEL_INDEX, {255}, 256, pixel_value::index(255)},
        eraser_case{"index_255_first", ZARN_PIXEL_INDEX, {3, 255}, 256, pixel_value::index(255)},
        eraser_case{"lowest_other", ZARN_PIXEL_INDEX, {9, 3}, 256, pixel_value::index(3)},
        eraser_case{"short_palette", ZARN_PIXEL_INDEX, {5}, 16, pixel_value::index(5)},
        eraser_case{"past_the_end", ZARN_PIXEL_INDEX, {200}, 100, background},
        eraser_case{"opaque_palette", ZARN_PIXEL_INDEX, {}, 256, background},
        eraser_case{"no_palette", ZARN_PIXEL_INDEX, {}, 0, background},
        eraser_case{"rgba", ZARN_PIXEL_RGBA, {}, 0, pixel_value::rgba(0, 0, 0, 0)},
        eraser_case{"bgra", ZARN_PIXEL_BGRA, {}, 0, pixel_value::rgba(0, 0, 0, 0)},
        eraser_case{"rgb", ZARN_PIXEL_RGB, {}, 0, background},
        eraser_case{"luminance", ZARN_PIXEL_LUMINANCE, {}, 0, background}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
