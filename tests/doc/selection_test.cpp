/*
 * Follows a selection through its life: copy_region lifts a rectangle into a pixel_block,
 * float_block turns a block into a floating selection in the target's format, and drop_floating
 * writes that into a frame. Colour conversion belongs to the floating step, so a selection can be
 * moved and dropped repeatedly without matching again. Rectangles are clipped to the frame, and
 * the returned rectangle says what was really touched. An empty result stands for a refusal or for
 * nothing to do.
 */
#include "doc/selection.h"

#include "doc/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn::testing;

namespace {

// Entry 4 is the only one with alpha 0, so it is the transparent index in these tests.
const std::vector<rgba_palette> palette = {
    {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 0}};

// Counts its calls and gives each colour the palette's entry of the same
// red, green and blue, the transparent one for alpha 0.
struct counting_matcher {
    // The call operator is const, so the count lives outside the object and the test can read it
    // afterwards.
    int *calls;
    void operator()(const rgba_palette *entries, int count, const uint8_t *rgba, size_t pixels,
                    uint8_t *indices) const
    {
        ++*calls;
        for (size_t i = 0; i < pixels; ++i, rgba += 4) {
            // A colour with no equal in the palette falls back to index 0.
            indices[i] = 0;
            for (int e = 0; e < count; ++e)
                if (rgba[3] == 0 ? entries[e].alpha == 0
                                 : entries[e].alpha != 0 && entries[e].red == rgba[0] &&
                                       entries[e].green == rgba[1] && entries[e].blue == rgba[2])
                    indices[i] = static_cast<uint8_t>(e);
        }
    }
};

TEST(selection, copy_cut_and_paste_on_an_8_bit_frame)
{
    canvas frame({"......", ".423..", ".321..", "......"});
    pixel_block block = copy_region(frame.buffer(), ZARN_PIXEL_INDEX, palette.data(),
                                    static_cast<int>(palette.size()), {1, 1, 3, 2});
    ASSERT_EQ(block.width, 3);
    ASSERT_EQ(block.height, 2);
    EXPECT_EQ(block.format, ZARN_PIXEL_INDEX);
    EXPECT_EQ(block.pixels, (std::vector<uint8_t>{4, 2, 3, 3, 2, 1}));
    EXPECT_EQ(block.palette.size(), palette.size());

    EXPECT_EQ(clear_region(frame.buffer(), {1, 1, 3, 2}, pixel_value::index(4)),
              (pixel_rect{1, 1, 3, 2}));
    EXPECT_EQ(frame.rows(), (std::vector<std::string>{"......", ".444..", ".444..", "......"}));

    int calls = 0;
    auto floating = float_block(block, 4, 3, ZARN_PIXEL_INDEX, palette.data(),
                                static_cast<int>(palette.size()), counting_matcher{&calls});
    ASSERT_TRUE(floating);
    EXPECT_EQ(calls, 0); // 8-bit onto 8-bit: the indices as they are
    // Moved, then dropped partly over the right edge: clipped.
    floating->x = 4;
    floating->y = 0;
    // At x 4 in a frame six wide only two of the block's three columns fit, so the reported
    // rectangle is 2 wide.
    EXPECT_EQ(drop_floating(frame.buffer(), ZARN_PIXEL_INDEX, *floating), (pixel_rect{4, 0, 2, 2}));
    // Index 4, the transparent one, is written like any other on 8-bit.
    EXPECT_EQ(frame.rows(), (std::vector<std::string>{"....42", ".44432", ".444..", "......"}));
}

TEST(selection, pasted_rgba_pixels_of_alpha_0_leave_the_frame_alone)
{
    canvas frame(3, 1, 4);
    frame.bytes = {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255};
    pixel_block block;
    block.width = 3;
    block.height = 1;
    block.format = ZARN_PIXEL_RGBA;
    block.pixels = {50, 0, 0, 0, 60, 0, 0, 128, 70, 0, 0, 255};
    auto floating = float_block(block, 0, 0, ZARN_PIXEL_RGBA, nullptr, 0, {});
    ASSERT_TRUE(floating);
    EXPECT_EQ(drop_floating(frame.buffer(), ZARN_PIXEL_RGBA, *floating), (pixel_rect{0, 0, 3, 1}));
    // The pixel of alpha 128 replaces the old one outright; nothing is blended. Only alpha 0 is
    // skipped.
    EXPECT_EQ(frame.bytes, (std::vector<uint8_t>{1, 1, 1, 255, 60, 0, 0, 128, 70, 0, 0, 255}));

    // The request reaches above and to the right of the 3 by 1 frame, and is clipped to two pixels
    // starting at x 1.
    pixel_block copied = copy_region(frame.buffer(), ZARN_PIXEL_RGBA, nullptr, 0, {1, -4, 9, 9});
    EXPECT_EQ(copied.width, 2);
    EXPECT_EQ(copied.pixels, (std::vector<uint8_t>{60, 0, 0, 128, 70, 0, 0, 255}));
    EXPECT_TRUE(copied.palette.empty());
    // Clearing writes its value even when alpha is 0, unlike dropping, which treats such pixels as
    // holes.
    clear_region(frame.buffer(), {1, 0, 2, 1}, pixel_value::rgba(0, 0, 0, 0));
    EXPECT_EQ(frame.bytes, (std::vector<uint8_t>{1, 1, 1, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(selection, rgba_pasted_on_8_bit_is_matched_once)
{
    pixel_block block;
    block.width = 2;
    block.height = 2;
    block.format = ZARN_PIXEL_RGBA;
    // Red, blue, a transparent pixel and green, which match entries 1, 3, 4 and 2.
    block.pixels = {255, 0, 0, 255, 0, 0, 255, 255, 1, 2, 3, 0, 0, 255, 0, 255};
    int calls = 0;
    auto floating = float_block(block, 1, 0, ZARN_PIXEL_INDEX, palette.data(),
                                static_cast<int>(palette.size()), counting_matcher{&calls});
    ASSERT_TRUE(floating);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(floating->block.format, ZARN_PIXEL_INDEX);
    EXPECT_EQ(floating->block.pixels, (std::vector<uint8_t>{1, 3, 4, 2}));
    canvas frame({"....", "...."});
    // Simulates dragging: each position is drawn on a fresh copy, and only the last, x 1, is kept.
    // The matcher must not run again for any of them.
    for (int x : {0, 2, 1}) {
        floating->x = x;
        canvas copy = frame;
        drop_floating(copy.buffer(), ZARN_PIXEL_INDEX, *floating);
        if (x == 1)
            frame = copy;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame.rows(), (std::vector<std::string>{".13.", ".42."}));

    // Nothing to match to: no floating selection.
    EXPECT_FALSE(float_block(block, 0, 0, ZARN_PIXEL_INDEX, nullptr, 0, counting_matcher{&calls}));
    // A palette without a matcher is refused as well, since RGBA pixels cannot become indices
    // without one.
    EXPECT_FALSE(float_block(block, 0, 0, ZARN_PIXEL_INDEX, palette.data(), 5, {}));
}

TEST(selection, 8_bit_pasted_on_rgba_takes_its_own_palettes_colours)
{
    pixel_block block;
    block.width = 3;
    block.height = 1;
    block.format = ZARN_PIXEL_INDEX;
    // Index 200 lies far past the five-entry palette and must not be looked up there.
    block.pixels = {2, 4, 200};
    block.palette = palette;
    auto floating = float_block(block, 0, 0, ZARN_PIXEL_RGBA, nullptr, 0, {});
    ASSERT_TRUE(floating);
    canvas frame(3, 1, 4);
    // Filling with 77 makes untouched bytes recognisable.
    frame.bytes.assign(12, 77);
    drop_floating(frame.buffer(), ZARN_PIXEL_RGBA, *floating);
    // The transparent entry stays see-through; an index past the palette is black.
    EXPECT_EQ(frame.bytes, (std::vector<uint8_t>{0, 255, 0, 255, 77, 77, 77, 77, 0, 0, 0, 255}));

    auto bgr = float_block(block, 0, 0, ZARN_PIXEL_BGR, nullptr, 0, {});
    ASSERT_TRUE(bgr);
    // BGR has no alpha to mark a hole, so the transparent entry contributes its plain colour, 9,
    // 9, 9.
    EXPECT_EQ(bgr->block.pixels, (std::vector<uint8_t>{0, 255, 0, 9, 9, 9, 0, 0, 0}));
}

TEST(selection, refuses_what_it_cannot_hold)
{
    canvas frame(4, 4);
    // The rectangle lies wholly outside the 4 by 4 frame.
    EXPECT_TRUE(copy_region(frame.buffer(), ZARN_PIXEL_INDEX, nullptr, 0, {5, 5, 2, 2}).empty());
    // The frame has one byte per pixel, so it cannot be read as RGBA.
    EXPECT_TRUE(copy_region(frame.buffer(), ZARN_PIXEL_RGBA, nullptr, 0, {0, 0, 2, 2}).empty());
    pixel_block bad;
    bad.width = 4;
    bad.height = 4;
    bad.format = ZARN_PIXEL_INDEX;
    bad.pixels.resize(3); // fewer bytes than its size says
    EXPECT_FALSE(float_block(bad, 0, 0, ZARN_PIXEL_INDEX, palette.data(), 5, {}));
    // The byte count is now right, so the unknown format alone must cause the refusal.
    bad.pixels.resize(16);
    bad.format = 12;
    EXPECT_FALSE(float_block(bad, 0, 0, ZARN_PIXEL_INDEX, palette.data(), 5, {}));
    // Dropped onto a frame of another layout: nothing written.
    bad.format = ZARN_PIXEL_INDEX;
    auto floating = float_block(bad, 0, 0, ZARN_PIXEL_INDEX, palette.data(), 5, {});
    ASSERT_TRUE(floating);
    canvas rgba(4, 4, 4);
    EXPECT_TRUE(drop_floating(rgba.buffer(), ZARN_PIXEL_RGBA, *floating).empty());
    // Four pixels wide at x -10, the block ends left of the frame, so there is nothing to write.
    floating->x = -10;
    EXPECT_TRUE(drop_floating(frame.buffer(), ZARN_PIXEL_INDEX, *floating).empty());
}

} // namespace
