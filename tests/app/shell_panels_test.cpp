// What the frame strip and the texture browser copy out of the document for
// a thumbnail.
#include "app/panels.h"
#include "doc/animation.h"
#include "imaging/host_api.h"
#include "support/images.h"
#include "support/scripted_desktop.h"

#include <gtest/gtest.h>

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
