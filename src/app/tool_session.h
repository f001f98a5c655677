#pragma once
// What the painting tools keep between one pointer event and the next: the
// stroke being drawn (its button, its last point, whether its undo step is
// recorded yet), the shape a Line or Rectangle drag shows, and the
// rectangle selection with the block floating over it after a paste.
#include "doc/pixel_buffer.h"
#include "doc/selection.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zarn {

// Pixels of a rectangle of a frame as they were, to be put back.
struct saved_area {
    pixel_rect area;
    std::vector<uint8_t> bytes;
};

struct tool_session {
    bool pressed = false;
    bool right = false;   // the button of the stroke: the background colour
    bool picking = false; // the eyedropper, or Alt held at the press
    bool recorded = false;
    uint32_t image = 0; // the frame's image the stroke paints on
    int start_x = 0, start_y = 0, last_x = 0, last_y = 0;
    // Where Pencil or Eraser last painted on `painted_image`: Shift+click
    // draws a line from there.
    std::optional<std::pair<int, int>> last_painted;
    uint32_t painted_image = 0;
    // What a Line or Rectangle drag covered, as it was before the shape.
    std::optional<saved_area> shape;

    // The selection, on frame `selection_frame` of group `selection_group`.
    std::optional<pixel_rect> selection;
    int selection_group = -1, selection_frame = -1;
    std::optional<floating_selection> floating;
    bool moving_float = false;
    int grab_x = 0, grab_y = 0;
};

} // namespace zarn
