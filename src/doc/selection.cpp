#include "doc/selection.h"

#include "imaging/host_api.h"

#include <algorithm>
#include <cstring>

namespace {

size_t pixel_count(const pixel_block &block)
{
    return static_cast<size_t>(block.width) * static_cast<size_t>(block.height);
}

bool well_formed(const pixel_block &block)
{
    return !block.empty() && zarn::is_pixel_format(block.format) &&
           block.pixels.size() ==
               pixel_count(block) * static_cast<size_t>(zarn::bytes_per_pixel(block.format));
}

// The block's colours as RGBA, four bytes a pixel.
std::vector<uint8_t> rgba_of(const pixel_block &block)
{
    const size_t count = pixel_count(block);
    std::vector<uint8_t> rgba(count * 4, 255);
    const uint8_t *p = block.pixels.data();
    uint8_t *out = rgba.data();
    const int size = zarn::bytes_per_pixel(block.format);
    for (size_t i = 0; i < count; ++i, p += size, out += 4) {
        switch (block.format) {
        case ZARN_PIXEL_INDEX:
            if (p[0] < block.palette.size()) {
                const rgba_palette &e = block.palette[p[0]];
                out[0] = e.red, out[1] = e.green, out[2] = e.blue, out[3] = e.alpha;
            } else {
                out[0] = out[1] = out[2] = 0;
            }
            break;
        case ZARN_PIXEL_LUMINANCE: out[0] = out[1] = out[2] = p[0]; break;
        case ZARN_PIXEL_RGB:
        case ZARN_PIXEL_RGBA: std::memcpy(out, p, static_cast<size_t>(size)); break;
        case ZARN_PIXEL_BGR:
        case ZARN_PIXEL_BGRA:
            out[0] = p[2], out[1] = p[1], out[2] = p[0];
            if (size == 4)
                out[3] = p[3];
            break;
        default: break;
        }
    }
    return rgba;
}

// RGBA pixels in a true-colour or luminance `format`.
std::vector<uint8_t> colours_in(const std::vector<uint8_t> &rgba, int format)
{
    const size_t count = rgba.size() / 4;
    const int size = zarn::bytes_per_pixel(format);
    std::vector<uint8_t> out(count * static_cast<size_t>(size));
    const uint8_t *p = rgba.data();
    uint8_t *q = out.data();
    for (size_t i = 0; i < count; ++i, p += 4, q += size) {
        switch (format) {
        case ZARN_PIXEL_LUMINANCE:
            // DevIL's own weights, so a pasted colour looks as a converted one.
            q[0] = static_cast<uint8_t>((p[0] * 2126 + p[1] * 7152 + p[2] * 722 + 5000) / 10000);
            break;
        case ZARN_PIXEL_RGB:
        case ZARN_PIXEL_RGBA: std::memcpy(q, p, static_cast<size_t>(size)); break;
        case ZARN_PIXEL_BGR:
        case ZARN_PIXEL_BGRA:
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
            if (size == 4)
                q[3] = p[3];
            break;
        default: break;
        }
    }
    return out;
}

} // namespace

pixel_buffer pixel_block::buffer()
{
    if (!well_formed(*this))
        return {};
    const int size = zarn::bytes_per_pixel(format);
    return {pixels.data(), width, height, size,
            static_cast<size_t>(width) * static_cast<size_t>(size)};
}

pixel_block copy_region(const pixel_buffer &frame, int format, const rgba_palette *palette,
                        int count, const pixel_rect &area)
{
    const pixel_rect r = clipped(area, frame);
    if (r.empty() || zarn::bytes_per_pixel(format) != frame.bytes_per_pixel)
        return {};
    pixel_block block;
    block.width = r.width;
    block.height = r.height;
    block.format = format;
    const size_t row = static_cast<size_t>(r.width) * static_cast<size_t>(frame.bytes_per_pixel);
    block.pixels.resize(row * static_cast<size_t>(r.height));
    for (int y = 0; y < r.height; ++y)
        std::memcpy(block.pixels.data() + static_cast<size_t>(y) * row, frame.at(r.x, r.y + y),
                    row);
    if (format == ZARN_PIXEL_INDEX && palette && count > 0)
        block.palette.assign(palette, palette + std::min(count, 256));
    return block;
}

std::optional<floating_selection> float_block(const pixel_block &block, int x, int y, int format,
                                              const rgba_palette *palette, int count,
                                              const palette_matcher &match)
{
    if (!well_formed(block) || !zarn::is_pixel_format(format))
        return std::nullopt;
    floating_selection s;
    s.x = x;
    s.y = y;
    s.block.width = block.width;
    s.block.height = block.height;
    s.block.format = format;
    if (format == ZARN_PIXEL_INDEX) {
        if (!palette || count <= 0)
            return std::nullopt;
        s.block.palette.assign(palette, palette + std::min(count, 256));
    }
    if (block.format == format) {
        s.block.pixels = block.pixels;
    } else if (format == ZARN_PIXEL_INDEX) {
        if (!match)
            return std::nullopt;
        const std::vector<uint8_t> rgba = rgba_of(block);
        s.block.pixels.resize(pixel_count(block));
        match(s.block.palette.data(), static_cast<int>(s.block.palette.size()), rgba.data(),
              pixel_count(block), s.block.pixels.data());
    } else {
        s.block.pixels = colours_in(rgba_of(block), format);
    }
    return s;
}

pixel_rect drop_floating(const pixel_buffer &frame, int format, const floating_selection &s)
{
    const int size = zarn::bytes_per_pixel(format);
    if (!well_formed(s.block) || s.block.format != format || frame.bytes_per_pixel != size)
        return {};
    const pixel_rect r = clipped(s.bounds(), frame);
    if (r.empty())
        return {};
    const bool keep_see_through = format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA;
    const size_t block_row = static_cast<size_t>(s.block.width) * static_cast<size_t>(size);
    for (int y = r.y; y < r.bottom(); ++y) {
        const uint8_t *from = s.block.pixels.data() + static_cast<size_t>(y - s.y) * block_row +
                              static_cast<size_t>(r.x - s.x) * static_cast<size_t>(size);
        uint8_t *to = frame.at(r.x, y);
        if (!keep_see_through) {
            std::memcpy(to, from, static_cast<size_t>(r.width) * static_cast<size_t>(size));
            continue;
        }
        for (int i = 0; i < r.width; ++i, from += 4, to += 4)
            if (from[3] != 0)
                std::memcpy(to, from, 4);
    }
    return r;
}
