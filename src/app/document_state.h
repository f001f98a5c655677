#pragma once
// Keeping the document, its undo history and the screen consistent:
// recording an edit, undoing and redoing it, discarding the document, and
// the refreshes of the caption, the menus, the group selector and the frame
// slider.
#include "app/editor.h"

#include <string>

namespace zarn {

inline constexpr const char *discard_question =
    "Current animation has been modified without being saved, continue anyway?";

// 1: the document as it is becomes an undo step, named after the command
// running (see record_edit), and it counts as changed; 0: the history is
// dropped and the document counts as saved. Both refresh the caption and the
// menus. Every edit calls it with 1 first, before it changes anything.
void mark_modified(editor &e, bool flag);
// The same as mark_modified(e, true) for an edit that names itself ("Place
// Origin"); an empty name takes the running command's. A command records
// one step: the calls after its first keep that step.
void record_edit(editor &e, const std::string &name);
// After a save that wrote everything: the document as it is is the saved one.
void mark_saved(editor &e);
void undo_last_edit(editor &e);
void redo_last_edit(editor &e);

// For its lifetime, the edits recorded are one step called `name` (an
// empty one: unnamed). run_command opens one for every command; one opened
// inside another (a command run by a command) is part of the outer one.
class edit_scope {
  public:
    edit_scope(editor &e, std::string name);
    edit_scope(const edit_scope &) = delete;
    edit_scope &operator=(const edit_scope &) = delete;
    ~edit_scope();

  private:
    editor &e_;
    bool joined_;
};
// Empties the document, after asking when it has changes: false (and
// nothing changed) unless the answer is Yes.
bool discard_document(editor &e);
// The same once the question has been answered Yes (or was not needed).
void clear_document(editor &e);

void update_title(editor &e);
void update_menus(editor &e);
void refresh_group_list(editor &e, int wanted);
void refresh_frame_slider(editor &e);
// The bars shown or hidden as the view flags say; the window lays itself out.
void layout_main_window(editor &e);

// printf-style; the text lives in a buffer of the calling thread until it
// formats again.
const char *format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace zarn
