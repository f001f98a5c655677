#include "doc/flood_fill.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A pixel to fill from, and the span of the row it was found from (`from`
// rows away), which is filled already and needs no second look.
struct seed {
    int x, y;
    int from;
    int parent_left, parent_right;
};

// A pixel of `size` bytes as one word, so a comparison is one instruction.
template <int size> uint32_t load(const uint8_t *p)
{
    uint32_t word = 0;
    std::memcpy(&word, p, size);
    return word;
}

template <int size> void store(uint8_t *p, uint32_t word) { std::memcpy(p, &word, size); }

template <int size>
pixel_rect fill(const pixel_buffer &buffer, int x, int y, const pixel_value &value)
{
    const uint32_t target = load<size>(buffer.at(x, y));
    const uint32_t replacement = load<size>(value.bytes);
    if (target == replacement)
        return {};
    int left = x, right = x, top = y, bottom = y;
    std::vector<seed> stack;
    stack.reserve(64);
    stack.push_back({x, y, 0, 0, -1});
    while (!stack.empty()) {
        const seed s = stack.back();
        stack.pop_back();
        uint8_t *row = buffer.at(0, s.y);
        if (load<size>(row + s.x * size) != target)
            continue; // filled since it was pushed
        int lx = s.x, rx = s.x;
        while (lx > 0 && load<size>(row + (lx - 1) * size) == target)
            --lx;
        while (rx + 1 < buffer.width && load<size>(row + (rx + 1) * size) == target)
            ++rx;
        if constexpr (size == 1)
            std::memset(row + lx, static_cast<int>(replacement), static_cast<size_t>(rx - lx + 1));
        else
            for (int i = lx; i <= rx; ++i)
                store<size>(row + i * size, replacement);
        left = std::min(left, lx);
        right = std::max(right, rx);
        top = std::min(top, s.y);
        bottom = std::max(bottom, s.y);
        // One seed for each run of the target's value beside the span, on the
        // rows above and below: only pixels sharing a side with it.
        auto seed_runs = [&](int ny, int first, int last) {
            const uint8_t *next = buffer.at(0, ny);
            bool in_run = false;
            for (int i = first; i <= last; ++i) {
                const bool match = load<size>(next + i * size) == target;
                if (match && !in_run)
                    stack.push_back({i, ny, ny - s.y, lx, rx});
                in_run = match;
            }
        };
        for (int direction : {-1, 1}) {
            const int ny = s.y + direction;
            if (ny < 0 || ny >= buffer.height)
                continue;
            if (s.from != 0 && ny == s.y - s.from) {
                // The row this span was found from: only past its span.
                seed_runs(ny, lx, std::min(rx, s.parent_left - 1));
                seed_runs(ny, std::max(lx, s.parent_right + 1), rx);
            } else {
                seed_runs(ny, lx, rx);
            }
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace

pixel_rect flood_fill(const pixel_buffer &buffer, int x, int y, pixel_value value)
{
    if (!buffer.contains(x, y))
        return {};
    switch (buffer.bytes_per_pixel) {
    case 1: return fill<1>(buffer, x, y, value);
    case 2: return fill<2>(buffer, x, y, value);
    case 3: return fill<3>(buffer, x, y, value);
    case 4: return fill<4>(buffer, x, y, value);
    default: return {};
    }
}
