#pragma once
// What painting works with: the tool in hand, the brush size, and the
// foreground and background colours. An 8-bit frame is painted in palette
// indices, a 32-bit one in RGBA; each keeps its own pair, so moving between
// a sprite and a true-colour picture does not turn one into the other.
#include <cstdint>

namespace zarn {

enum class paint_tool {
    none, // the preview as without painting: origin clicks, drags of the view
    pencil,
    eraser,
    eyedropper,
    fill,
    line,
    rectangle,
    select,
};

struct paint_state {
    paint_tool tool = paint_tool::none;
    int brush_size = 1; // 1..16, a square
    int foreground_index = 0;
    int background_index = 255;
    uint32_t foreground_argb = 0xFF000000u; // 0xAARRGGBB, not premultiplied
    uint32_t background_argb = 0xFFFFFFFFu;
    bool operator==(const paint_state &) const = default;
};

} // namespace zarn
