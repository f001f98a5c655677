/*
 * Checks a fill that repaints, in place, the area of equal pixels joined by their sides, and
 * returns the rectangle it changed. Small pictures drawn as text cover the typical shapes, and
 * separate tests cover calls that change nothing and pixels of four bytes. A noisy picture is then
 * filled from several points and compared with a plain queue-based fill written here. Last comes a
 * large frame of one colour, as the biggest single area.
 */
#include "doc/flood_fill.h"

#include "doc/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace zarn::testing;

namespace {

struct fill_case {
    const char *name;
    std::vector<std::string> before;
    int x, y;
    char value;
    std::vector<std::string> after;
    // Left, top, width and height of the changed area. In "inside_a_border" the pixels (2,2) to
    // (3,3) are filled, which gives {2, 2, 2, 2}. It is a bounding box, so it may enclose pixels
    // that were not touched.
    pixel_rect touched;
};

class flood_fill_picture : public ::testing::TestWithParam<fill_case> {};

TEST_P(flood_fill_picture, fills_what_touches_the_point_by_a_side)
{
    const fill_case &t = GetParam();
    canvas c(t.before);
    // The fill paints the canvas through the buffer, so the returned rectangle and the picture are
    // checked one after the other.
    EXPECT_EQ(flood_fill(c.buffer(), t.x, t.y, pixel_value::index(canvas::index_of(t.value))),
              t.touched);
    EXPECT_EQ(c.rows(), t.after);
}

// The case names become part of the test names, for which GoogleTest accepts only letters, digits
// and underscores. In the spiral's result the neighbouring literals "222222" and "1" have no comma
// between them and form one row of seven characters.
INSTANTIATE_TEST_SUITE_P(
    shapes, flood_fill_picture,
    ::testing::Values(fill_case{"inside_a_border",
                                {"......", ".1111.", ".1..1.", ".1..1.", ".1111.", "......"},
                                2,
                                2,
                                '2',
                                {"......", ".1111.", ".1221.", ".1221.", ".1111.", "......"},
                                {2, 2, 2, 2}},
                      fill_case{"outside_a_border",
                                {"......", ".1111.", ".1..1.", ".1111.", "......"},
                                0,
                                0,
                                '3',
                                {"333333", "311113", "31..13", "311113", "333333"},
                                {0, 0, 6, 5}},
                      fill_case{"the_border_itself",
                                {"......", ".1111.", ".1..1.", ".1111.", "......"},
                                1,
                                1,
                                '#',
                                {"......", ".####.", ".#..#.", ".####.", "......"},
                                {1, 1, 4, 3}},
                      // A diagonal wall is closed: no fill slips between two corners.
                      fill_case{"diagonal_wall",
                                {"..1...", ".1....", "1.....", "......"},
                                0,
                                0,
                                '2',
                                {"221...", "21....", "1.....", "......"},
                                {0, 0, 2, 2}},
                      // Only the same index is filled: 2 next to 1 is a wall too.
                      fill_case{"other_indices_are_walls",
                                {"11211", "12121", "11111"},
                                0,
                                0,
                                '5',
                                {"55255", "52525", "55555"},
                                {0, 0, 5, 3}},
                      // Runs that turn back on themselves (a comb) are all reached.
                      fill_case{"comb",
                                {".1.1.1.", ".1.1.1.", ".1.1.1.", "......."},
                                0,
                                0,
                                '4',
                                {"4141414", "4141414", "4141414", "4444444"},
                                {0, 0, 7, 4}},
                      fill_case{"spiral",
                                {"1111111", "......1", ".1111.1", ".1..1.1", ".1.11.1", ".1....1",
                                 ".111111"},
                                3,
                                3,
                                '2',
                                {"1111111",
                                 "222222"
                                 "1",
                                 "2111121", "2122121", "2121121", "2122221", "2111111"},
                                {0, 1, 6, 6}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(flood_fill, the_same_value_or_a_point_outside_changes_nothing)
{
    canvas c({"..", ".1"});
    // Pixel (0,0) already has index 0, so there is nothing to change. The next calls start one
    // past the right edge, above the top edge and in a buffer without pixels. Each must return an
    // empty rectangle.
    EXPECT_TRUE(flood_fill(c.buffer(), 0, 0, pixel_value::index(0)).empty());
    EXPECT_TRUE(flood_fill(c.buffer(), 2, 0, pixel_value::index(3)).empty());
    EXPECT_TRUE(flood_fill(c.buffer(), 0, -1, pixel_value::index(3)).empty());
    EXPECT_TRUE(flood_fill(pixel_buffer{}, 0, 0, pixel_value::index(3)).empty());
    EXPECT_EQ(c.rows(), (std::vector<std::string>{"..", ".1"}));
}

TEST(flood_fill, rgba_pixels_match_on_all_four_bytes)
{
    canvas c(4, 1, 4);
    // Same colour, but the third pixel differs in alpha only.
    c.bytes = {9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 0, 9, 9, 9, 255};
    // The third pixel differs from the start in its alpha byte and so acts as a wall. The fourth
    // matches again but cannot be reached, which leaves an area two pixels wide.
    EXPECT_EQ(flood_fill(c.buffer(), 0, 0, pixel_value::rgba(1, 2, 3, 4)),
              (pixel_rect{0, 0, 2, 1}));
    EXPECT_EQ(c.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 9, 9, 9, 0, 9, 9, 9, 255}));
}

// Against a plain breadth-first fill on a noisy picture of few indices,
// whose areas have every shape.
TEST(flood_fill, agrees_with_a_simple_fill_on_noise)
{
    const int side = 64;
    canvas c(side, side);
    // A fixed seed gives the same picture on every run, so a failure can be repeated.
    uint32_t x = 7;
    for (uint8_t &b : c.bytes) {
        x = x * 1103515245u + 12345u;
        // Takes the upper bits, because the low bits of such a generator repeat after short
        // periods. About one pixel in three becomes 1.
        b = (x >> 16) % 3 == 0 ? 1 : 0;
    }
    for (int seed_y : {0, 17, 40})
        for (int seed_x : {0, 33, 63}) {
            canvas expected = c;
            const uint8_t target = *c.at(seed_x, seed_y), value = 7;
            std::vector<std::pair<int, int>> queue{{seed_x, seed_y}};
            // The start is painted before the loop, and each neighbour as soon as it is queued, so
            // no pixel is queued twice. This works because 7 does not occur in the picture, which
            // holds only 0 and 1.
            expected.bytes[static_cast<size_t>(seed_y) * side + seed_x] = value;
            for (size_t i = 0; i < queue.size(); ++i) {
                // A copy and not a reference, since push_back below may move the queue's storage.
                const auto [px, py] = queue[i];
                const int around[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
                for (const auto &n : around) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= side || n[1] >= side)
                        continue;
                    uint8_t &p = expected.bytes[static_cast<size_t>(n[1]) * side + n[0]];
                    if (p == target) {
                        p = value;
                        queue.push_back({n[0], n[1]});
                    }
                }
            }
            // Starts from the unfilled picture again, so the nine starting points do not affect
            // one another.
            canvas filled = c;
            flood_fill(filled.buffer(), seed_x, seed_y, pixel_value::index(value));
            EXPECT_EQ(filled.bytes, expected.bytes) << seed_x << ", " << seed_y;
        }
}

// A large single-colour frame: one area of 16 million pixels, with no
// recursion or queue to outgrow.
TEST(flood_fill, fills_a_4096_square_frame_of_one_colour)
{
    for (int bpp : {1, 4}) {
        canvas c(4096, 4096, bpp);
        const pixel_value v = pixel_value::rgba(200, 100, 50, 25);
        EXPECT_EQ(flood_fill(c.buffer(), 2000, 3000, v), (pixel_rect{0, 0, 4096, 4096}));
        // Counts the wrong bytes and checks once at the end, as an expectation for each of up to
        // 67,108,864 bytes would be slow and could flood the output. With one byte per pixel i %
        // bpp is always 0, so only the first byte of the value, 200, is compared.
        size_t wrong = 0;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            wrong += c.bytes[i] != v.bytes[i % bpp];
        EXPECT_EQ(wrong, 0u) << bpp;
    }
}

} // namespace
