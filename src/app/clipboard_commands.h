#pragma once
// Frames and alpha channels to and from the system clipboard.
#include "app/editor.h"

#include "desktop/desktop.h"

#include <optional>

namespace zarn {

void command_cut(editor &e);
void command_copy(editor &e);
void command_paste(editor &e);
void command_paste_new_frame(editor &e);
void command_paste_alpha(editor &e);
void command_copy_alpha(editor &e);

// The image `image` as the clipboard takes it (RGBA, top row first), read
// from a copy so the frame itself is never converted.
clipboard_picture picture_of(uint32_t image);
// A new image (bound) holding `picture`: RGBA when it has alpha, else RGB.
uint32_t image_from_picture(const clipboard_picture &picture);

} // namespace zarn
