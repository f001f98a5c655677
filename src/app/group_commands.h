#pragma once
// The Groups menu: rename, add, duplicate, delete, move up and down.
#include "app/editor.h"

namespace zarn {

void command_group_rename(editor &e);
void command_group_add(editor &e);
void command_group_duplicate(editor &e);
void command_group_delete(editor &e);
void command_group_move_up(editor &e);
void command_group_move_down(editor &e);

inline constexpr const char *group_at_top_message = "Selected group is already at the top";
inline constexpr const char *group_at_bottom_message = "Selected group is already at the bottom";

} // namespace zarn
