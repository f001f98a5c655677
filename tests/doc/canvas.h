/*
 * Turns rows of text into pixel buffers and back, so that a painting test can give its pictures as
 * strings. Pixels lie row after row without padding, and buffer() lends out these same bytes, so
 * code that paints through it changes the canvas in place. The text form works for one byte per
 * pixel only.
 */
#pragma once
// Small pixel buffers for the painting tests, drawn as text so a test shows
// its picture: '.' is index 0, '1'..'9' the indices 1..9, '#' index 255.
#include "doc/pixel_buffer.h"

#include <string>
#include <vector>

namespace zarn::testing {

struct canvas {
    int width = 0, height = 0, bytes_per_pixel = 1;
    std::vector<uint8_t> bytes;

    canvas(int w, int h, int bpp = 1)
        : width(w), height(h), bytes_per_pixel(bpp), bytes(static_cast<size_t>(w) * h * bpp)
    {
    }
    // The first row sets the width. No row may be shorter, as its characters are read without a
    // check.
    explicit canvas(const std::vector<std::string> &rows)
        : canvas(static_cast<int>(rows.empty() ? 0 : rows[0].size()), static_cast<int>(rows.size()))
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes[static_cast<size_t>(y) * width + x] = index_of(rows[y][x]);
    }

    // Points into bytes, so it is valid only while the canvas lives and bytes is not resized.
    pixel_buffer buffer()
    {
        return {bytes.data(), width, height, bytes_per_pixel,
                static_cast<size_t>(width) * bytes_per_pixel};
    }
    const uint8_t *at(int x, int y) const
    {
        return &bytes[(static_cast<size_t>(y) * width + x) * bytes_per_pixel];
    }

    // An 8-bit canvas as text again.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x)
                row += char_of(*at(x, y));
            out.push_back(row);
        }
        return out;
    }

    static uint8_t index_of(char c)
    {
        return c == '#' ? 255 : c >= '1' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0;
    }
    static char char_of(uint8_t i)
    {
        // Indices 10 to 254 all show as '?', which index_of would read back as 0.
        return i == 255 ? '#' : i >= 1 && i <= 9 ? static_cast<char>('0' + i) : i ? '?' : '.';
    }
};

} // namespace zarn::testing
