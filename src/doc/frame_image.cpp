#include "doc/frame_image.h"

#include "doc/animation.h"
#include "imaging/host_api.h"

#include <cstdlib>
#include <cstring>

using zarn::api;

uint8_t *image_extract_alpha()
{
    int width = api().get_width();
    int height = api().get_height();
    int palette_format = api().get_palette_format();
    int format = api().get_format();
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto *alpha = static_cast<uint8_t *>(std::malloc(pixels ? pixels : 1));
    if (!alpha)
        return nullptr;
    std::memset(alpha, 255, pixels);
    const uint8_t *data = api().get_data();
    if (!data)
        return alpha;
    if (format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA) {
        for (size_t i = 0; i < pixels; ++i)
            alpha[i] = data[i * 4 + 3];
    } else if (format == ZARN_PIXEL_INDEX &&
               (palette_format == ZARN_PIXEL_RGBA || palette_format == ZARN_PIXEL_BGRA)) {
        const uint8_t *palette = api().get_palette();
        int count = api().get_palette_count();
        if (palette) {
            // An index past the palette's end has no entry to take alpha from.
            for (size_t i = 0; i < pixels; ++i)
                if (data[i] < count)
                    alpha[i] = palette[data[i] * 4 + 3];
        }
    }
    return alpha;
}

void image_merge_alpha(uint32_t target, uint32_t alpha)
{
    api().bind_image(target);
    int width = api().get_width();
    int height = api().get_height();
    // Four bytes a pixel are written below: only an image that really became RGBA.
    bool rgba = api().convert(ZARN_PIXEL_RGBA) && api().get_format() == ZARN_PIXEL_RGBA;
    uint8_t *pixels = rgba ? api().get_data() : nullptr;

    api().bind_image(alpha);
    api().scale(width, height);
    api().convert(ZARN_PIXEL_LUMINANCE);
    const uint8_t *grey = api().get_data();
    // Only use the alpha image if scaling really gave it the target's size.
    bool usable = grey && pixels && api().get_width() == width && api().get_height() == height;

    api().bind_image(target);
    if (!usable)
        return;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // `pixels` is the target's own buffer, so the alpha lands in place; handing
    // it back through set_data would copy the buffer onto itself.
    for (size_t i = 0; i < count; ++i)
        pixels[i * 4 + 3] = grey[i];
}

void group_make_mip_chain(anim_group *group, int levels)
{
    while (group->frame_count > 1)
        group_delete_frame(group, 1);
    uint32_t base = group->frames[0].image;
    api().bind_image(base);
    api().convert(ZARN_PIXEL_RGBA);
    int width = api().get_width();
    int height = api().get_height();
    api().set_scale_filter(3); // box filter: each level averages the one above
    for (int i = 1; i <= levels; ++i) {
        int j = group_append_frame(group);
        if (j < 0)
            break;
        api().bind_image(group->frames[j].image);
        api().copy_image(base);
        api().scale(width >> i, height >> i);
    }
    api().bind_image(base);
}
