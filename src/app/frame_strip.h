#pragma once
// What the frame strip shows and does: a label for each frame of the current
// group, the frames picked in it, and the edits it makes (moving and deleting
// several frames, duplicating the current one, inserting a blank one), each
// one undo step.
#include "app/editor.h"

#include <string>
#include <vector>

namespace zarn {

// "3", or "3 · 0.1 s" when the frame has a duration; `index` is 0-based.
std::string frame_strip_label(int index, const anim_frame &frame);
// The labels of the current group's frames; empty without a group.
std::vector<std::string> frame_strip_labels(const editor &e);

// Records the frames picked in the strip (any order, repeats ignored).
void set_frame_selection(editor &e, std::vector<int> frames);
// The frames a command acts on, ascending: those picked, while the group,
// the current frame and the revision are still those they were picked at
// (a Ctrl+click may leave the current frame out); otherwise the current
// frame alone; empty without one.
std::vector<int> selected_frames(const editor &e);

// Frame `frame` of the current group becomes current, as a click makes it.
void make_frame_current(editor &e, int frame);

// Moves `frames` of the current group, in their order, to stand before the
// frame now at `destination` (the frame count: to the end). The first moved
// frame becomes current and the moved ones stay picked. False, and nothing
// recorded, when the order would not change or an index is out of range.
bool move_frames(editor &e, std::vector<int> frames, int destination);

// Deletes `frames` of the current group after one question ("Remove this
// frame?" for one, "Remove these N frames?" for more).
void delete_frames(editor &e, std::vector<int> frames);
std::string remove_frames_question(size_t count);

// A copy of the current frame, or a see-through frame of its size and
// properties, inserted after it and made current.
void command_frame_duplicate(editor &e);
void command_frame_insert_blank(editor &e);

} // namespace zarn
