#include "doc/image_ref.h"

#include "support/images.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace zarn::testing;

namespace {

bool exists(uint32_t id) { return ilIsImage(id) == IL_TRUE; }

TEST(image_ref, deletes_its_image_unless_released)
{
    uint32_t id = 0;
    {
        image_ref image = image_ref::create(3, 2, ZARN_PIXEL_RGBA);
        ASSERT_TRUE(image);
        id = image.id();
        EXPECT_TRUE(exists(id));
    }
    EXPECT_FALSE(exists(id));

    uint32_t kept = 0;
    {
        image_ref image = image_ref::create(3, 2, ZARN_PIXEL_INDEX);
        kept = image.release();
        EXPECT_FALSE(image);
    }
    EXPECT_TRUE(exists(kept));
    zarn_api.delete_image(kept);

    // Deleting the bound image leaves DevIL's default image bound, not a
    // name that no longer stands for anything.
    image_ref bound = image_ref::create(1, 1, ZARN_PIXEL_RGB);
    zarn_api.bind_image(bound.id());
    bound.reset();
    EXPECT_EQ(zarn::bound_image(), 0u);
}

TEST(image_ref, moves_ownership)
{
    image_ref a = image_ref::create(2, 2, ZARN_PIXEL_RGB);
    const uint32_t first = a.id();
    image_ref b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.id(), first);

    image_ref c = image_ref::create(1, 1, ZARN_PIXEL_RGB);
    const uint32_t second = c.id();
    c = std::move(b); // c's own image goes
    EXPECT_FALSE(exists(second));
    EXPECT_TRUE(exists(first));
    c.reset();
    EXPECT_FALSE(exists(first));
    EXPECT_EQ(c.width(), 0);
    EXPECT_TRUE(c.pixels().empty());
}

TEST(image_ref, adopts_a_frame_image_and_copies_one)
{
    const uint32_t frame = make_image(2, 1, ZARN_PIXEL_RGB, {1, 2, 3, 4, 5, 6});
    {
        image_ref copy = image_ref::copy_of(frame);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.id(), frame);
        const pixel_buffer p = copy.pixels();
        ASSERT_FALSE(p.empty());
        p.data[0] = 99; // the copy's own bytes
    }
    zarn_api.bind_image(frame);
    EXPECT_EQ(image_bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    {
        image_ref owner(frame);
    }
    EXPECT_FALSE(exists(frame));
}

TEST(image_view, reads_and_writes_the_frame_in_place)
{
    const uint32_t frame = make_image(3, 2, ZARN_PIXEL_RGBA, pattern_bytes(3 * 2 * 4));
    const std::vector<uint8_t> bytes = image_bytes();
    image_view view(frame);
    EXPECT_EQ(view.width(), 3);
    EXPECT_EQ(view.height(), 2);
    EXPECT_EQ(view.format(), ZARN_PIXEL_RGBA);
    const pixel_buffer p = view.pixels();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.bytes_per_pixel, 4);
    EXPECT_EQ(p.stride, 12u);
    // Top row first: the first bytes are the top row's, as get_data gives them.
    EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + 24), bytes);
    p.at(2, 1)[0] = 42;
    zarn_api.bind_image(frame);
    EXPECT_EQ(image_bytes()[(1 * 3 + 2) * 4], 42);
    zarn_api.delete_image(frame);

    EXPECT_FALSE(image_view());
    EXPECT_TRUE(image_view().pixels().empty());
    EXPECT_EQ(image_view().palette().count, 0);
}

TEST(image_view, leaves_the_bound_image_bound)
{
    const uint32_t mine = make_image(1, 1, ZARN_PIXEL_RGB, {1, 2, 3});
    const uint32_t other = make_image(4, 4, ZARN_PIXEL_INDEX, pattern_bytes(16));
    zarn_api.bind_image(mine);
    image_view view(other);
    EXPECT_EQ(view.width(), 4);
    EXPECT_EQ(view.format(), ZARN_PIXEL_INDEX);
    EXPECT_FALSE(view.pixels().empty());
    view.palette();
    {
        image_ref made = image_ref::create(5, 5, ZARN_PIXEL_INDEX);
        image_ref copied = image_ref::copy_of(other);
        EXPECT_EQ(zarn::bound_image(), mine);
    }
    EXPECT_EQ(zarn::bound_image(), mine);
    EXPECT_EQ(zarn_api.get_width(), 1);
    zarn_api.delete_image(other);
    zarn_api.delete_image(mine);
}

TEST(image_ref, create_refuses_what_it_cannot_make)
{
    EXPECT_FALSE(image_ref::create(0, 4, ZARN_PIXEL_RGBA));
    EXPECT_FALSE(image_ref::create(4, -1, ZARN_PIXEL_RGBA));
    EXPECT_FALSE(image_ref::create(4, 4, 12));
    EXPECT_FALSE(image_ref::copy_of(0));
    image_ref blank = image_ref::create(2, 3, ZARN_PIXEL_BGR);
    const pixel_buffer p = blank.pixels();
    ASSERT_EQ(p.bytes_per_pixel, 3);
    EXPECT_EQ(p.height, 3);
    EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + 18), std::vector<uint8_t>(18, 0));
}

class palette_layout : public ::testing::TestWithParam<int> {};

// DevIL keeps a palette in the layout it was read or converted to; the
// handle reads every one as RGBA entries.
TEST_P(palette_layout, reads_as_rgba_entries)
{
    const int layout = GetParam();
    const uint32_t id = make_image(2, 1, ZARN_PIXEL_INDEX, {0, 2});
    const rgba_palette entries[3] = {{10, 20, 30, 0}, {40, 50, 60, 128}, {70, 80, 90, 255}};
    zarn_api.set_palette(entries, 3);
    ASSERT_NE(zarn_api.convert_palette(layout), 0);
    ASSERT_EQ(zarn_api.get_palette_format(), layout);
    const bool alpha = layout == ZARN_PIXEL_RGBA || layout == ZARN_PIXEL_BGRA;
    image_ref image(id);
    const image_palette p = image.palette();
    ASSERT_EQ(p.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.entries[i].red, entries[i].red) << i;
        EXPECT_EQ(p.entries[i].green, entries[i].green) << i;
        EXPECT_EQ(p.entries[i].blue, entries[i].blue) << i;
        EXPECT_EQ(p.entries[i].alpha, alpha ? entries[i].alpha : 255) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(devil_layouts, palette_layout,
                         ::testing::Values(ZARN_PIXEL_RGB, ZARN_PIXEL_BGR, ZARN_PIXEL_RGBA,
                                           ZARN_PIXEL_BGRA));

TEST(image_ref, converts_its_own_image)
{
    const uint32_t frame = make_image(2, 1, ZARN_PIXEL_BGR, {1, 2, 3, 4, 5, 6});
    image_ref copy = image_ref::copy_of(frame);
    ASSERT_TRUE(copy.convert(ZARN_PIXEL_RGBA));
    const pixel_buffer p = copy.pixels();
    ASSERT_EQ(p.bytes_per_pixel, 4);
    EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + 8),
              (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
    EXPECT_EQ(zarn::bound_image(), frame);
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_BGR);
    EXPECT_FALSE(copy.convert(12));
    EXPECT_FALSE(image_ref().convert(ZARN_PIXEL_RGBA));
    zarn_api.delete_image(frame);
}

TEST(image_ref, a_true_colour_image_has_no_palette)
{
    image_ref image = image_ref::create(2, 2, ZARN_PIXEL_RGBA);
    EXPECT_EQ(image.palette().count, 0);
}

} // namespace
