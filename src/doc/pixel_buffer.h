#pragma once
// A frame's pixels as painting sees them: a plain buffer, top row first, of
// one to four bytes a pixel, with no imaging call behind it; the value one
// pixel holds; and the rectangle an operation touched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct pixel_buffer {
    uint8_t *data = nullptr;
    int width = 0, height = 0, bytes_per_pixel = 0;
    size_t stride = 0; // bytes from one row to the next

    // Also what no operation can paint on: other than one to four bytes a
    // pixel, or rows shorter than their pixels.
    bool empty() const
    {
        return !data || width <= 0 || height <= 0 || bytes_per_pixel <= 0 || bytes_per_pixel > 4 ||
               stride < static_cast<size_t>(width) * static_cast<size_t>(bytes_per_pixel);
    }
    bool contains(int x, int y) const
    {
        return !empty() && x >= 0 && y >= 0 && x < width && y < height;
    }
    uint8_t *at(int x, int y) const
    {
        return data + static_cast<size_t>(y) * stride +
               static_cast<size_t>(x) * static_cast<size_t>(bytes_per_pixel);
    }
};

// What one pixel holds, byte for byte as the buffer stores it: an index in
// bytes[0] on an 8-bit frame, red, green, blue and alpha on an RGBA one. A
// value is written as it is: painting never matches colours.
struct pixel_value {
    uint8_t bytes[4] = {};

    static pixel_value index(uint8_t i) { return {{i, 0, 0, 0}}; }
    static pixel_value rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {{r, g, b, a}}; }
    friend bool operator==(const pixel_value &, const pixel_value &) = default;
};

// The value at (x, y) of a buffer of `bytes_per_pixel`; the bytes past it stay 0.
inline pixel_value value_at(const pixel_buffer &buffer, int x, int y)
{
    pixel_value v;
    std::memcpy(v.bytes, buffer.at(x, y), static_cast<size_t>(buffer.bytes_per_pixel));
    return v;
}

// A rectangle of pixels; empty when it has no width or no height.
struct pixel_rect {
    int x = 0, y = 0, width = 0, height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; } // one past the last column
    int bottom() const { return y + height; }
    bool contains(int px, int py) const
    {
        return px >= x && py >= y && px < right() && py < bottom();
    }
    friend bool operator==(const pixel_rect &, const pixel_rect &) = default;

    // The rectangle from corner (x0, y0) to corner (x1, y1), both included.
    static pixel_rect of_corners(int x0, int y0, int x1, int y1)
    {
        return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
    }
};

// The smallest rectangle holding both; an empty one adds nothing.
inline pixel_rect united(const pixel_rect &a, const pixel_rect &b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

// What two rectangles share; empty (all zero) when nothing.
inline pixel_rect intersected(const pixel_rect &a, const pixel_rect &b)
{
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const int r = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
    if (r <= x || bottom <= y)
        return {};
    return {x, y, r - x, bottom - y};
}

// `r` clipped to the buffer.
inline pixel_rect clipped(const pixel_rect &r, const pixel_buffer &buffer)
{
    if (buffer.empty())
        return {};
    return intersected(r, {0, 0, buffer.width, buffer.height});
}
