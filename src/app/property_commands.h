#pragma once
// Editing the file's, the current group's and the current frame's
// properties, and copying a frame's properties to other frames.
#include "app/editor.h"

#include <zarn/plugin.h>

#include <string>

namespace zarn {

// The Property Editor on a copy of `list`: only an OK that changed it
// records the edit (one undo step) and replaces the list. `list` must stay
// valid across the undo step (it lives in the document).
bool edit_property_list(editor &e, prop_list &list, const std::string &title);

void command_file_properties(editor &e);
void command_group_properties(editor &e);
void command_frame_properties(editor &e);
void command_propagate_to_group(editor &e);
void command_propagate_to_animation(editor &e);

} // namespace zarn
