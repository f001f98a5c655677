#include "imaging/pixel_copy.h"

#include <IL/il.h>

#include <algorithm>
#include <cstring>

namespace zarn {
namespace {

struct bound_layout {
    int width, height, depth;
    unsigned format, type, origin;
    int channels, channel_bytes;
    size_t data_size;
    unsigned palette_type;
    size_t palette_size;
};

bound_layout layout_of_bound()
{
    bound_layout l{};
    l.width = ilGetInteger(IL_IMAGE_WIDTH);
    l.height = ilGetInteger(IL_IMAGE_HEIGHT);
    l.depth = ilGetInteger(IL_IMAGE_DEPTH);
    l.format = static_cast<unsigned>(ilGetInteger(IL_IMAGE_FORMAT));
    l.type = static_cast<unsigned>(ilGetInteger(IL_IMAGE_TYPE));
    l.origin = static_cast<unsigned>(ilGetInteger(IL_IMAGE_ORIGIN));
    l.channels = ilGetInteger(IL_IMAGE_CHANNELS);
    l.channel_bytes = ilGetInteger(IL_IMAGE_BPC);
    l.data_size = static_cast<size_t>(std::max(0, ilGetInteger(IL_IMAGE_SIZE_OF_DATA)));
    int colours = ilGetInteger(IL_PALETTE_NUM_COLS);
    int entry = ilGetInteger(IL_PALETTE_BPP);
    l.palette_type = static_cast<unsigned>(ilGetInteger(IL_PALETTE_TYPE));
    if (colours > 0 && entry > 0 && l.palette_type != IL_PAL_NONE && ilGetPalette())
        l.palette_size = static_cast<size_t>(colours) * static_cast<size_t>(entry);
    else
        l.palette_type = IL_PAL_NONE;
    return l;
}

} // namespace

uint32_t bound_image_name() { return static_cast<uint32_t>(ilGetInteger(IL_CUR_IMAGE)); }

pixel_copy copy_bound_image(const std::shared_ptr<const std::vector<uint8_t>> &known)
{
    bound_layout l = layout_of_bound();
    pixel_copy c;
    c.width = l.width;
    c.height = l.height;
    c.depth = l.depth;
    c.format = l.format;
    c.type = l.type;
    c.origin = l.origin;
    c.channels = l.channels;
    c.channel_bytes = l.channel_bytes;
    if (const uint8_t *data = ilGetData(); data && l.data_size)
        c.pixels.assign(data, data + l.data_size);
    c.palette_type = l.palette_type;
    if (l.palette_size) {
        const uint8_t *palette = ilGetPalette();
        if (known && known->size() == l.palette_size &&
            std::memcmp(known->data(), palette, l.palette_size) == 0)
            c.palette = known;
        else
            c.palette =
                std::make_shared<const std::vector<uint8_t>>(palette, palette + l.palette_size);
    }
    return c;
}

bool bound_image_matches(const pixel_copy &c)
{
    bound_layout l = layout_of_bound();
    if (l.width != c.width || l.height != c.height || l.depth != c.depth || l.format != c.format ||
        l.type != c.type || l.origin != c.origin || l.channels != c.channels ||
        l.channel_bytes != c.channel_bytes || l.data_size != c.pixels.size() ||
        l.palette_type != c.palette_type || l.palette_size != (c.palette ? c.palette->size() : 0))
        return false;
    if (l.data_size && std::memcmp(ilGetData(), c.pixels.data(), l.data_size) != 0)
        return false;
    return !l.palette_size || std::memcmp(ilGetPalette(), c.palette->data(), l.palette_size) == 0;
}

bool restore_bound_image(const pixel_copy &c)
{
    if (c.width <= 0 || c.height <= 0 || c.depth <= 0 || c.channels <= 0 || c.channel_bytes <= 0)
        return false;
    // DevIL reads as many bytes as the layout says.
    if (c.pixels.size() != static_cast<size_t>(c.width) * static_cast<size_t>(c.height) *
                               static_cast<size_t>(c.depth) * static_cast<size_t>(c.channels) *
                               static_cast<size_t>(c.channel_bytes))
        return false;
    if (!ilTexImage(static_cast<ILuint>(c.width), static_cast<ILuint>(c.height),
                    static_cast<ILuint>(c.depth), static_cast<ILubyte>(c.channels), c.format,
                    c.type, const_cast<uint8_t *>(c.pixels.data())))
        return false;
    ilRegisterOrigin(c.origin);
    if (c.palette && !c.palette->empty())
        ilRegisterPal(const_cast<uint8_t *>(c.palette->data()),
                      static_cast<ILuint>(c.palette->size()), c.palette_type);
    return true;
}

} // namespace zarn
