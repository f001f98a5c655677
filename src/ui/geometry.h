#pragma once
// Rectangles in pixels, as the window system lays them out.
namespace zarn {

struct rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const rect &) const = default;
};

} // namespace zarn
