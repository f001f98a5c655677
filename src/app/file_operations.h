#pragma once
// Opening and saving the document on the file worker, the file dialogs'
// type lists, and files dropped on the window.
#include "app/editor.h"

#include "desktop/desktop.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

// The type list of the format table for a handler kind (FORMAT_LOAD,
// FORMAT_SAVE, …): "All pictures" ("All palettes") with every pattern first,
// then the Quake formats, the plug-ins' (Half-Life's), the common formats,
// and "All Files" last.
std::vector<file_filter> dialog_filters(int kind);

// The open dialog's type list: the readers', and the archives that can be
// browsed into.
inline constexpr const char *archive_filter_name = "Quake Archive (*.pak, *.pk3)";
inline constexpr const char *archive_patterns = "*.pak;*.pk3;";
std::vector<file_filter> open_dialog_filters();

// Open: the dialog, then the worker. False when cancelled or busy.
bool open_document(editor &e);
// Opens `name`; when it is an archive, its browser first asks for the entry
// to open. False when cancelled, or the archive could not be read (said).
bool open_named(editor &e, const std::string &name);
// Starts the worker on `name`: the discard question (asked from the worker),
// the load into a fresh document, then on the window thread the swap and
// every refresh. A failed load changes nothing: the dispatch has said why.
void start_open(editor &e, const std::string &name);

// Save (`save_as` false, and a name known) writes without a dialog; Save As
// always asks. The worker writes a deep copy taken here, so the document on
// screen never changes; only a save that succeeded clears the star and, for
// Save As, takes the new name. When the chosen format cannot hold the whole
// document, the user is asked first; a save of less than the document leaves
// its name and star. False when cancelled, refused or busy.
bool save_document(editor &e, bool save_as);
// A save on the window thread of another document (an export): the name is
// asked for when empty; the document's own name is not touched. 0 when
// cancelled, else 1 (the dispatch has reported a failure).
int save_synchronously(const std::string &name, animation *doc);

// The open dialog, then `use` with the chosen file's first frame while the
// current frame still exists; the scratch document is emptied on every
// path. False when cancelled or when nothing usable loaded.
bool import_first_frame(editor &e, const std::function<void(uint32_t image)> &use);
// A copy of `image` saved alone, as one "[no group]" frame without
// properties, through the save dialog; `prepare` (may be empty) works on the
// bound copy first and may call the export off.
void export_image(editor &e, uint32_t image, const std::function<bool()> &prepare);

// Files dropped on the window, in drop order: one opens (an archive through
// its browser), several append to the current group.
void drop_files(editor &e, const std::vector<std::string> &names);
// Appends the frames of each file's first group to the current group (made
// "[no group]" when there is none), as one undo step taken just before the
// first frame; the last frame appended becomes current. A file that fails
// is skipped, or ends the list with `stop_at_failure`. False when no frame
// came.
bool append_files(editor &e, const std::vector<std::string> &names, bool stop_at_failure);

} // namespace zarn
