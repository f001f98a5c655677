#include "doc/image_ref.h"

#include "imaging/host_api.h"

#include <cstring>
#include <utility>

using zarn::api;

namespace {

// Binds `id` for the guard's life, then binds back what was bound before.
class binding {
  public:
    explicit binding(uint32_t id) : previous_(zarn::bound_image())
    {
        if (id != previous_)
            api().bind_image(id);
        bound_ = id;
    }
    ~binding()
    {
        if (bound_ != previous_)
            api().bind_image(previous_);
    }
    binding(const binding &) = delete;
    binding &operator=(const binding &) = delete;

  private:
    uint32_t previous_;
    uint32_t bound_;
};

// One entry of a palette of `format` (RGB, BGR, RGBA or BGRA) as RGBA.
rgba_palette entry_of(const uint8_t *entry, int format)
{
    rgba_palette e{entry[0], entry[1], entry[2], 255};
    if (format == ZARN_PIXEL_BGR || format == ZARN_PIXEL_BGRA)
        std::swap(e.red, e.blue);
    if (format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA)
        e.alpha = entry[3];
    return e;
}

} // namespace

int image_view::width() const
{
    if (!id_)
        return 0;
    binding b(id_);
    return api().get_width();
}

int image_view::height() const
{
    if (!id_)
        return 0;
    binding b(id_);
    return api().get_height();
}

int image_view::format() const
{
    if (!id_)
        return 0;
    binding b(id_);
    return api().get_format();
}

image_palette image_view::palette() const
{
    image_palette p;
    if (!id_)
        return p;
    binding b(id_);
    const uint8_t *entries = api().get_palette();
    const int format = api().get_palette_format();
    const int size = zarn::bytes_per_pixel(format);
    const int count = api().get_palette_count();
    if (!entries || count <= 0 || (size != 3 && size != 4))
        return p;
    p.count = count < 256 ? count : 256;
    for (int i = 0; i < p.count; ++i)
        p.entries[i] = entry_of(entries + i * size, format);
    return p;
}

pixel_buffer image_view::pixels() const
{
    pixel_buffer buffer;
    if (!id_)
        return buffer;
    binding b(id_);
    // Format first: asking it may convert the image and move its data.
    const int format = api().get_format();
    buffer.width = api().get_width();
    buffer.height = api().get_height();
    buffer.bytes_per_pixel = zarn::bytes_per_pixel(format);
    buffer.data = api().get_data();
    buffer.stride = static_cast<size_t>(buffer.width > 0 ? buffer.width : 0) *
                    static_cast<size_t>(buffer.bytes_per_pixel);
    if (buffer.empty())
        return {};
    return buffer;
}

image_ref image_ref::create(int width, int height, int format)
{
    if (width <= 0 || height <= 0 || !zarn::is_pixel_format(format))
        return {};
    const uint32_t previous = zarn::bound_image();
    image_ref image(api().gen_image());
    const bool made = image.id_ && api().convert(format) && api().enlarge_canvas(width, height) &&
                      api().get_format() == format && api().get_width() == width &&
                      api().get_height() == height;
    uint8_t *data = made ? api().get_data() : nullptr;
    if (data)
        std::memset(data, 0,
                    static_cast<size_t>(width) * static_cast<size_t>(height) *
                        static_cast<size_t>(zarn::bytes_per_pixel(format)));
    api().bind_image(previous);
    if (!data)
        image.reset();
    return image;
}

image_ref image_ref::copy_of(uint32_t source)
{
    if (!source)
        return {};
    const uint32_t previous = zarn::bound_image();
    image_ref image(api().gen_image());
    const bool copied = image.id_ && api().copy_image(source);
    api().bind_image(previous);
    if (!copied)
        image.reset();
    return image;
}

bool image_ref::convert(int format)
{
    if (!id_ || !zarn::is_pixel_format(format))
        return false;
    binding b(id_);
    return api().convert(format) && api().get_format() == format;
}

void image_ref::reset(uint32_t id)
{
    if (id_ && id_ != id) {
        const uint32_t previous = zarn::bound_image();
        api().delete_image(id_);
        // DevIL binds its default image 0 in place of a deleted bound image;
        // any other stays bound, as deleting by name leaves it.
        if (previous != id_ && zarn::bound_image() != previous)
            api().bind_image(previous);
    }
    id_ = id;
}
