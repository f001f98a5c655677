#pragma once
// The Image menu: alpha channels from and to files, the colour depth of
// the whole document, the filters with and without the Adjust dialog, the
// transforms and Resize.
#include "app/editor.h"

namespace zarn {

inline constexpr const char *rgba_question =
    "The current image will need to be converted to 32bpp RGBA to proceed. Continue?";

// True when the current frame is RGBA already or the user agreed to its
// conversion; its format is read from a copy, so asking changes nothing.
bool confirm_rgba(editor &e);

void command_import_alpha(editor &e);
void command_export_alpha(editor &e);
void command_depth_paletted(editor &e);
void command_depth_grayscale(editor &e);
void command_depth_rgb(editor &e);
void command_depth_rgba(editor &e);

void command_alienify(editor &e);
void command_edge_detect(editor &e);
void command_emboss(editor &e);
void command_negative(editor &e);
void command_flip(editor &e);
void command_mirror(editor &e);

void command_contrast(editor &e);
void command_blur_average(editor &e);
void command_blur_gaussian(editor &e);
void command_noisify(editor &e);
void command_pixelize(editor &e);
void command_sharpen(editor &e);
void command_gamma(editor &e);
void command_rotate(editor &e);

void command_resize(editor &e);

// The bound image turned by `degrees`: quarter turns exactly, other angles
// by DevIL.
void rotate_bound_image(float degrees);

} // namespace zarn
