#include "doc/animation.h"
#include "doc/frame_image.h"
#include "doc/prop_list.h"
#include "support/images.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace zarn::testing;

namespace {

std::vector<uint8_t> extract_alpha()
{
    size_t count = static_cast<size_t>(zarn_api.get_width()) * zarn_api.get_height();
    uint8_t *alpha = image_extract_alpha();
    std::vector<uint8_t> out(alpha, alpha + count);
    std::free(alpha);
    return out;
}

TEST(frame_image, alpha_comes_from_pixels_palette_or_nowhere)
{
    uint32_t rgb = make_image(2, 1, ZARN_PIXEL_RGB, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(extract_alpha(), (std::vector<uint8_t>{255, 255}));
    zarn_api.delete_image(rgb);

    uint32_t rgba = make_image(2, 1, ZARN_PIXEL_RGBA, {10, 20, 30, 40, 1, 2, 3, 200});
    EXPECT_EQ(extract_alpha(), (std::vector<uint8_t>{40, 200}));
    zarn_api.delete_image(rgba);

    uint32_t indexed = make_image(3, 1, ZARN_PIXEL_INDEX, {1, 0, 7});
    rgba_palette palette[2] = {{0, 0, 0, 17}, {9, 9, 9, 99}};
    zarn_api.set_palette(palette, 2);
    // Index 7 lies past the palette: it has no alpha to give.
    EXPECT_EQ(extract_alpha(), (std::vector<uint8_t>{99, 17, 255}));
    zarn_api.convert_palette(ZARN_PIXEL_RGB);
    EXPECT_EQ(extract_alpha(), (std::vector<uint8_t>{255, 255, 255}));
    zarn_api.delete_image(indexed);
}

TEST(frame_image, merge_scales_the_alpha_image_to_the_target)
{
    uint32_t target = make_image(4, 2, ZARN_PIXEL_RGB, pattern_bytes(4 * 2 * 3));
    std::vector<uint8_t> before = image_bytes();
    uint32_t alpha = make_image(2, 1, ZARN_PIXEL_LUMINANCE, {0, 200});
    zarn_api.set_scale_filter(0);
    image_merge_alpha(target, alpha);

    zarn_api.bind_image(target);
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_RGBA);
    std::vector<uint8_t> after = image_bytes();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(after[i * 4 + 0], before[i * 3 + 0]);
        EXPECT_EQ(after[i * 4 + 2], before[i * 3 + 2]);
        EXPECT_EQ(after[i * 4 + 3], (i % 4) < 2 ? 0 : 200) << i;
    }
    zarn_api.bind_image(alpha);
    EXPECT_EQ(zarn_api.get_width(), 4);
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_LUMINANCE);
    zarn_api.delete_image(alpha);

    uint32_t white = make_image(1, 1, ZARN_PIXEL_RGB, {255, 255, 255});
    image_merge_alpha(target, white);
    EXPECT_EQ(extract_alpha(), std::vector<uint8_t>(8, 255));
    zarn_api.delete_image(white);
    zarn_api.delete_image(target);
}

TEST(frame_image, merge_into_an_image_that_cannot_become_rgba_changes_nothing)
{
    // An indexed image without a palette: DevIL refuses to convert it, so it
    // keeps one byte a pixel and must not be written four bytes a pixel.
    uint32_t target = zarn_api.gen_image();
    std::vector<uint8_t> indices(64 * 64, 3);
    ASSERT_TRUE(ilTexImage(64, 64, 1, 1, IL_COLOUR_INDEX, IL_UNSIGNED_BYTE, indices.data()));
    uint32_t alpha = make_image(1, 1, ZARN_PIXEL_LUMINANCE, {128});
    image_merge_alpha(target, alpha);
    zarn_api.bind_image(target);
    if (ilGetInteger(IL_IMAGE_FORMAT) == IL_COLOUR_INDEX) {
        EXPECT_EQ(image_bytes(), indices);
    }
    zarn_api.delete_image(alpha);
    zarn_api.delete_image(target);
    while (zarn_api.get_error_string()) {
    }
}

TEST(frame_image, mip_chain_replaces_the_other_frames_with_halved_copies)
{
    scoped_animation doc;
    anim_group *group = anim_append_group(doc.get(), "tex");
    group_set_frame_count(group, 5);
    anim_bind_frame(doc.get(), 0, 0);
    zarn_api.convert(ZARN_PIXEL_RGB);
    zarn_api.enlarge_canvas(64, 32);
    prop_set(&group->frames[0].props, "Keep", 1, PROP_INTEGER);
    prop_set(&group->frames[3].props, "Gone", 1, PROP_INTEGER);

    group_make_mip_chain(group, 3);
    ASSERT_EQ(group->frame_count, 4);
    const int sizes[4][2] = {{64, 32}, {32, 16}, {16, 8}, {8, 4}};
    for (int i = 0; i < 4; ++i) {
        anim_bind_frame(doc.get(), 0, i);
        EXPECT_EQ(zarn_api.get_width(), sizes[i][0]);
        EXPECT_EQ(zarn_api.get_height(), sizes[i][1]);
        EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_RGBA);
    }
    EXPECT_EQ(prop_get_int(&group->frames[0].props, "Keep"), 1);
    EXPECT_EQ(group->frames[3].props.count, 0);
}

} // namespace
