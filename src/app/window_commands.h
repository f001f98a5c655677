#pragma once
// The commands that concern the window itself: new, close, open, save,
// exit, undo, frame navigation and playback, zoom, the view toggles, help,
// About; and the slider, the group selector, the timer and the close box.
#include "app/editor.h"

namespace zarn {

void command_new(editor &e);
void command_open(editor &e);
void command_save(editor &e);
void command_save_as(editor &e);
void command_exit(editor &e);
void command_undo(editor &e);
void command_redo(editor &e);

void command_first(editor &e);
void command_previous(editor &e);
void command_next(editor &e);
void command_end(editor &e);
void command_play(editor &e);
void command_stop(editor &e);
// Space: plays when stopped, stops when playing.
void command_play_stop(editor &e);

void command_zoom_in(editor &e);
void command_zoom_out(editor &e);
void command_zoom_100(editor &e);
// The largest zoom step that shows the whole current frame in the view.
void command_fit_in_window(editor &e);
void command_status_bar(editor &e);
void command_tool_bar(editor &e);
void command_alpha_view(editor &e);
// The checkerboard under transparent pixels, and the pixel grid.
void command_transparency_grid(editor &e);
void command_pixel_grid(editor &e);
void command_onion_skin(editor &e);
void command_frames_panel(editor &e);
void command_browser_panel(editor &e);
void command_palette_panel(editor &e);
void command_origin_mode(editor &e);

void command_help(editor &e);
void command_about(editor &e);

// The interval a frame stays on screen: its "Duration" in seconds as
// milliseconds, computed in double; NaN, zero, negative or below a
// millisecond gives 100, huge values are clamped.
int frame_interval_ms(float duration);

void slider_moved(editor &e, int position);
void group_selected(editor &e, int index);
void timer_tick(editor &e);
// The close box and Exit: refused while busy; otherwise the program ends
// after the discard question (true when it is ending).
bool quit_application(editor &e);

inline constexpr const char *busy_message = "File Operation in progress.";
std::string about_text();

} // namespace zarn
