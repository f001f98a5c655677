#pragma once
// What the preview shows: a fresh copy of the current frame, through the
// trial filter and the alpha view when they are on, made ready for the
// screen. The document's own images are never changed here.
#include "app/editor.h"

#include "desktop/desktop.h"
#include "doc/pixel_buffer.h"
#include "ui/preview_geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace zarn {

// The current frame as the preview shows it; null when there is none.
std::shared_ptr<preview_picture> build_preview_picture(editor &e);
// Rebuilds the picture and the status text ("Frame 2 of 4"); while busy it
// is postponed until the worker ends, and the window keeps its picture.
void preview_refresh(editor &e);
// A tool painted `area` (frame pixels) of the current frame: the picture
// shown takes the frame's new pixels there, in place, and only that part of
// the window is drawn again; a picture that cannot be patched (the alpha
// view, a trial filter, another frame's picture) is rebuilt instead.
void preview_patch(editor &e, const pixel_rect &area);
// "Frame 2 of 4", "Current group contains no frames." or "Ready.".
std::string normal_status_text(const editor &e);
// The zoom step that fits the picture on screen in the preview's view: 1
// without one or while the view's size is unknown.
float fitting_zoom(const editor &e);
// The pointer moved onto frame pixel `pixel` of the picture shown, or off
// it (none): the status bar shows what is under it, or its text again.
void preview_pointer_moved(editor &e, std::optional<image_point> pixel);
void preview_set_origin_mode(editor &e, bool on);
// A click in origin mode on image pixel (x, y) of the current frame.
void set_frame_origin(editor &e, int x, int y);

} // namespace zarn
