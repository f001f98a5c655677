#pragma once
// The painting tools on the current frame: the pointer's presses, moves and
// releases over the preview become strokes, fills, lines, rectangles, picks
// and selections; and the Tools menu's commands. A frame is painted in its
// own values (indices on an 8-bit frame, RGBA bytes on a 32-bit one), never
// matched or converted; each gesture that changes something is one undo
// step, recorded at its first write.
#include "app/editor.h"
#include "desktop/desktop.h"
#include "doc/image_ref.h"
#include "doc/pixel_buffer.h"

#include <optional>

namespace zarn {

// Chooses `tool`; choosing the tool in hand again puts it down (none). A
// tool and origin placing exclude each other.
void choose_tool(editor &e, paint_tool tool);
// Tells the window the tool, brush size and colours (paint_changed) and
// checks the Tools items.
void paint_state_changed(editor &e);

void tool_press(editor &e, const pointer_event &p);
void tool_move(editor &e, const pointer_event &p);
void tool_release(editor &e, const pointer_event &p);

// The current frame's own bytes, its format and palette, as the tools
// write them; none while busy, without a frame, or when its bytes cannot
// be reached.
struct frame_pixels {
    pixel_buffer buffer;
    int format = 0;
    image_palette palette;
};
std::optional<frame_pixels> current_pixels(editor &e);

// What the Eraser writes on `f`: its see-through value, else the background.
pixel_value eraser_of(editor &e, const frame_pixels &f);

// The foreground (or background) as a value of the current frame's
// format; none when the frame is of a format painting does not write
// (grayscale), or there is no frame.
std::optional<pixel_value> paint_value(editor &e, bool background);

void command_tool_pencil(editor &e);
void command_tool_eraser(editor &e);
void command_tool_eyedropper(editor &e);
void command_tool_fill(editor &e);
void command_tool_line(editor &e);
void command_tool_rectangle(editor &e);
void command_tool_select(editor &e);
void command_larger_brush(editor &e);
void command_smaller_brush(editor &e);
// Escape: the floating selection dropped unpasted, else the selection
// cleared, else the tool put down. Enter: the floating selection pasted.
void command_tool_cancel(editor &e);
void command_tool_commit(editor &e);

} // namespace zarn
