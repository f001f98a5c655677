#pragma once
// Bringing the editor up and taking it down, in order. The window system
// calls `start_up` before it creates the main window, `window_ready` once the
// window exists, and `release` after its event loop has ended.
#include "app/editor.h"

#include <string>

namespace zarn {

// The plug-ins (the program's own and the user's), DevIL, zarn.ini (beside
// the executable when it can be rewritten there, else in the user's config
// folder), the scanner check, and the game palette from palette.lmp (its
// dispatch reports a failure; the editor starts anyway). False only when
// DevIL cannot start.
bool start_up(editor &e, const std::string &program_dir);
// Settings applied to DevIL and the importer.
void apply_settings(editor &e);
// The window's first state: check marks, empty preview, layout, menus; then
// the file named on the command line (empty: none) starts opening.
void window_ready(editor &e, const std::string &command_line_file);
// After the discard question was answered: zarn.ini written back, and the
// event loop asked to end.
void shut_down(editor &e);
// After the event loop: DevIL shut down, the plug-ins unloaded.
void release(editor &e);

} // namespace zarn
