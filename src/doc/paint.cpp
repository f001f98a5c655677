#include "doc/paint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// `value`'s bytes repeated along `count` pixels starting at `p`.
void fill_span(uint8_t *p, int count, int bytes_per_pixel, const pixel_value &value)
{
    if (bytes_per_pixel == 1) {
        std::memset(p, value.bytes[0], static_cast<size_t>(count));
        return;
    }
    const size_t size = static_cast<size_t>(bytes_per_pixel);
    for (int i = 0; i < count; ++i, p += size)
        std::memcpy(p, value.bytes, size);
}

} // namespace

pixel_rect brush_rect(int x, int y, int size)
{
    size = std::clamp(size, min_brush_size, max_brush_size);
    return {x - size / 2, y - size / 2, size, size};
}

pixel_rect fill_rect(const pixel_buffer &buffer, const pixel_rect &area, pixel_value value)
{
    const pixel_rect r = clipped(area, buffer);
    for (int y = r.y; y < r.bottom(); ++y)
        fill_span(buffer.at(r.x, y), r.width, buffer.bytes_per_pixel, value);
    return r;
}

pixel_rect stamp_brush(const pixel_buffer &buffer, int x, int y, int size, pixel_value value)
{
    return fill_rect(buffer, brush_rect(x, y, size), value);
}

pixel_rect draw_line(const pixel_buffer &buffer, int x0, int y0, int x1, int y1, int size,
                     pixel_value value)
{
    // Every point is walked, outside the buffer too, so that the part inside
    // is exactly the line's; beyond any image's reach the walk would only be
    // long (and its arithmetic could overflow).
    constexpr int reach = 1 << 24;
    for (int c : {x0, y0, x1, y1})
        if (c < -reach || c > reach)
            return {};
    if (buffer.empty())
        return {};
    size = std::clamp(size, min_brush_size, max_brush_size);
    const int lean = size / 2;
    // The stamps along a line overlap almost entirely, so instead of writing
    // each one, every row gathers the columns its stamps cover (one span, as
    // the line never turns back) and is written once.
    const int first_row = std::max(std::min(y0, y1) - lean, 0);
    const int last_row = std::min(std::max(y0, y1) - lean + size - 1, buffer.height - 1);
    if (first_row > last_row)
        return {};
    struct span {
        int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
    };
    std::vector<span> rows(static_cast<size_t>(last_row - first_row + 1));
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (int x = x0, y = y0;;) {
        const int top = std::max(y - lean, first_row),
                  bottom = std::min(y - lean + size - 1, last_row);
        for (int row = top; row <= bottom; ++row) {
            span &r = rows[static_cast<size_t>(row - first_row)];
            r.left = std::min(r.left, x - lean);
            r.right = std::max(r.right, x - lean + size - 1);
        }
        if (x == x1 && y == y1)
            break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
    pixel_rect touched;
    for (int row = first_row; row <= last_row; ++row) {
        const span &r = rows[static_cast<size_t>(row - first_row)];
        const int left = std::max(r.left, 0), right = std::min(r.right, buffer.width - 1);
        if (left > right)
            continue;
        fill_span(buffer.at(left, row), right - left + 1, buffer.bytes_per_pixel, value);
        touched = united(touched, {left, row, right - left + 1, 1});
    }
    return touched;
}

void square_end(int x0, int y0, int &x1, int &y1)
{
    const int side = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    x1 = x1 < x0 ? x0 - side : x0 + side;
    y1 = y1 < y0 ? y0 - side : y0 + side;
}

pixel_rect draw_rectangle(const pixel_buffer &buffer, int x0, int y0, int x1, int y1, int size,
                          bool filled, bool square, pixel_value value)
{
    if (square)
        square_end(x0, y0, x1, y1);
    const int left = std::min(x0, x1), right = std::max(x0, x1);
    const int top = std::min(y0, y1), bottom = std::max(y0, y1);
    if (filled)
        return fill_rect(
            buffer, united(brush_rect(left, top, size), brush_rect(right, bottom, size)), value);
    pixel_rect touched = draw_line(buffer, left, top, right, top, size, value);
    touched = united(touched, draw_line(buffer, left, bottom, right, bottom, size, value));
    touched = united(touched, draw_line(buffer, left, top, left, bottom, size, value));
    return united(touched, draw_line(buffer, right, top, right, bottom, size, value));
}

std::optional<pixel_value> pick_value(const pixel_buffer &buffer, int x, int y)
{
    if (!buffer.contains(x, y))
        return std::nullopt;
    return value_at(buffer, x, y);
}

pixel_value eraser_value(int format, const rgba_palette *palette, int count, pixel_value background)
{
    if (format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA)
        return pixel_value::rgba(0, 0, 0, 0);
    if (format != ZARN_PIXEL_INDEX || !palette)
        return background;
    count = std::min(count, 256);
    if (count == 256 && palette[255].alpha == 0)
        return pixel_value::index(255);
    for (int i = 0; i < count; ++i)
        if (palette[i].alpha == 0)
            return pixel_value::index(static_cast<uint8_t>(i));
    return background;
}
