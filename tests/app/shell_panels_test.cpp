// What the frame strip and the texture browser copy out of the document for
// a thumbnail.
#include "app/panels.h"
#include "doc/animation.h"
#include "imaging/host_api.h"
#include "support/images.h"
#include "support/scripted_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

class shell_panels : public ::testing::Test {
  protected:
    // A group of one frame of `format` holding `pixels`, with `palette` when
    // 8-bit, kept in DevIL as `palette_layout`.
    anim_frame &add_frame(int width, int height, int format, const std::vector<uint8_t> &pixels,
                          const std::vector<rgba_palette> &palette = {},
                          int palette_layout = ZARN_PIXEL_RGBA)
    {
        anim_group *group = anim_append_group(&e.document, "A");
        group_set_frame_count(group, 1);
        zarn_api.bind_image(group->frames[0].image);
        zarn_api.convert(format);
        zarn_api.enlarge_canvas(width, height);
        zarn_api.set_data(pixels.data());
        if (!palette.empty()) {
            zarn_api.set_palette(palette.data(), static_cast<int>(palette.size()));
            zarn_api.convert_palette(palette_layout);
        }
        return group->frames[0];
    }

    desktop_scope desk;
    editor e;
};

TEST_F(shell_panels, an_indexed_frame_gives_its_indices_and_palette_as_they_are)
{
    const std::vector<rgba_palette> palette = {{10, 20, 30, 255}, {40, 50, 60, 0}};
    for (int layout : {ZARN_PIXEL_RGBA, ZARN_PIXEL_BGR}) {
        const int group = e.document.group_count;
        anim_frame &frame = add_frame(3, 2, ZARN_PIXEL_INDEX, {0, 1, 0, 1, 1, 7}, palette, layout);
        const auto s = frame_thumbnail_source(e, group, 0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width, 3);
        EXPECT_EQ(s->height, 2);
        EXPECT_EQ(s->indices, (std::vector<uint8_t>{0, 1, 0, 1, 1, 7}));
        const bool alpha = layout == ZARN_PIXEL_RGBA;
        EXPECT_EQ(s->palette,
                  (std::vector<uint32_t>{0xFF0A141Eu, alpha ? 0x0028323Cu : 0xFF28323Cu}));
        EXPECT_EQ(s->palette_transparent, alpha);
        EXPECT_TRUE(s->colours.empty());
        // Nothing of the frame was converted.
        zarn_api.bind_image(frame.image);
        EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
        EXPECT_EQ(zarn_api.get_palette_format(), layout);
    }
}

TEST_F(shell_panels, a_true_colour_frame_gives_its_colours_and_keeps_its_format)
{
    anim_frame &rgb = add_frame(2, 1, ZARN_PIXEL_RGB, {1, 2, 3, 4, 5, 6});
    anim_frame &bgra = add_frame(2, 1, ZARN_PIXEL_BGRA, {1, 2, 3, 4, 5, 6, 7, 8});
    const auto a = frame_thumbnail_source(e, 0, 0);
    const auto b = frame_thumbnail_source(e, 1, 0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->colours, (std::vector<uint32_t>{0xFF010203u, 0xFF040506u}));
    EXPECT_EQ(b->colours, (std::vector<uint32_t>{0x04030201u, 0x08070605u}));
    EXPECT_TRUE(a->indices.empty());
    zarn_api.bind_image(rgb.image);
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_RGB);
    zarn_api.bind_image(bgra.image);
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_BGRA);
}

// A frame far larger than any thumbnail is sampled down on its way out, so
// a thumbnail of a huge picture never costs a copy of it; each column and
// row of the source is one of the frame's, spread evenly over it.
TEST_F(shell_panels, a_large_frame_is_sampled_down_to_a_source_of_512_on_its_longer_side)
{
    const int width = 2100, height = 20;
    std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
    std::vector<uint8_t> rgba(indices.size() * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + static_cast<size_t>(x);
            indices[i] = static_cast<uint8_t>(x + y);
            const uint8_t pixel[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8),
                                      static_cast<uint8_t>(y), 200};
            std::copy(pixel, pixel + 4, rgba.begin() + static_cast<ptrdiff_t>(i * 4));
        }
    std::vector<rgba_palette> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), 0, 0, 255};
    add_frame(width, height, ZARN_PIXEL_INDEX, indices, palette);
    add_frame(width, height, ZARN_PIXEL_RGBA, rgba);
    for (int group : {0, 1}) {
        const auto s = frame_thumbnail_source(e, group, 0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width, 512);
        EXPECT_EQ(s->height, 20 * 512 / 2100);
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x) {
                const int fx = x * width / s->width, fy = y * height / s->height;
                const size_t i = static_cast<size_t>(y) * s->width + static_cast<size_t>(x);
                if (group == 0)
                    ASSERT_EQ(s->indices.at(i), static_cast<uint8_t>(fx + fy)) << x << "," << y;
                else
                    ASSERT_EQ(s->colours.at(i), 200u << 24 | uint32_t{static_cast<uint8_t>(fx)} << 16 |
                                                    uint32_t{static_cast<uint8_t>(fx >> 8)} << 8 |
                                                    static_cast<uint8_t>(fy))
                        << x << "," << y;
            }
    }
}

// The strip asks for thumbnails between other work on the window thread:
// whichever image that work had bound stays bound.
TEST_F(shell_panels, reading_a_frame_leaves_the_bound_image_bound)
{
    add_frame(2, 2, ZARN_PIXEL_INDEX, {0, 1, 1, 0}, {{1, 2, 3, 255}, {4, 5, 6, 255}});
    add_frame(2, 2, ZARN_PIXEL_RGB, pattern_bytes(12));
    const uint32_t other = make_image(5, 1, ZARN_PIXEL_RGB, pattern_bytes(15));
    for (int group : {0, 1}) {
        ASSERT_TRUE(frame_thumbnail_source(e, group, 0));
        EXPECT_EQ(bound_image(), other);
        EXPECT_EQ(zarn_api.get_width(), 5);
    }
    zarn_api.delete_image(other);
}

TEST_F(shell_panels, no_source_for_a_frame_that_is_not_there)
{
    add_frame(1, 1, ZARN_PIXEL_RGB, {1, 2, 3});
    EXPECT_FALSE(frame_thumbnail_source(e, 1, 0));
    EXPECT_FALSE(frame_thumbnail_source(e, 0, 1));
    EXPECT_FALSE(frame_thumbnail_source(e, -1, 0));
}

} // namespace
