#pragma once
// The Rectangle Select tool's selection on the current frame: Copy, Cut and
// Del act on it instead of the whole frame while there is one, and a paste
// with the tool in hand floats over the frame until it is dropped.
#include "app/editor.h"
#include "desktop/desktop.h"

namespace zarn {

// The selection, when there is one on the current frame (a selection left
// on another frame, or one an undo made stale, counts as none).
std::optional<pixel_rect> current_selection(editor &e);
bool floating_active(editor &e);

// The selection tool's pointer: a drag selects, a drag inside a floating
// selection moves it, a press outside drops it.
void select_press(editor &e, const pointer_event &p);
void select_move(editor &e, const pointer_event &p);
void select_release(editor &e, const pointer_event &p);

// Each false, doing nothing, when there is no selection (the Edit command
// then does what it always did).
bool selection_copy(editor &e);
bool selection_cut(editor &e);
bool selection_delete(editor &e);
// With the Select tool in hand: the clipboard's image floats over the
// frame's top-left corner, its colours matched to an 8-bit frame's palette
// once. False when the tool is another or there is no frame.
bool selection_paste(editor &e);
// The floating selection written onto the frame, one undo step.
bool drop_selection(editor &e);
// Without a word: the floating selection thrown away, else the selection.
bool cancel_selection(editor &e);
void clear_selection(editor &e);
// The outline and the floating pixels to the window.
void show_selection_outline(editor &e);

} // namespace zarn
