#pragma once
// Keeping the document, its undo copy and the screen consistent: recording
// an edit, undoing it, discarding the document, and the refreshes of the
// caption, the menus, the group selector and the frame slider.
#include "app/editor.h"

#include <string>

namespace zarn {

inline constexpr const char *discard_question =
    "Current animation has been modified without being saved, continue anyway?";

// 1: the undo copy becomes a deep copy of the document and it counts as
// changed; 0: the copy is dropped and the document counts as saved. Both
// refresh the caption and the menus. Every edit calls it with 1 first.
void mark_modified(editor &e, bool flag);
void undo_last_edit(editor &e);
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
