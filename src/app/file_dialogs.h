#pragma once
// The file dialogs as the commands ask for them: each kind of file starts in
// the folder its last dialog ended in (kept in the settings), with the type
// list of the handler kind it is for.
#include "app/settings.h"
#include "desktop/desktop.h"

#include <optional>
#include <string>
#include <vector>

namespace zarn {

enum class folder_kind { documents, palettes, exports };

// The remembered folder of `kind`, or empty when there is none or it is no
// longer a folder (the dialog then starts where the desktop chooses).
std::string dialog_start_folder(const settings &s, folder_kind kind);
// Keeps the folder of `chosen` (a file's path) for the next dialog of `kind`.
void remember_dialog_folder(settings &s, folder_kind kind, const std::string &chosen);

// `format_kind` is FORMAT_LOAD, FORMAT_SAVE, FORMAT_LOAD_PALETTE or
// FORMAT_SAVE_PALETTE. None or empty: cancelled, nothing remembered.
std::optional<std::string> ask_open_file(settings &s, folder_kind kind, int format_kind);
// With a type list of the caller's own (Open's, which adds the archives).
std::optional<std::string> ask_open_file(settings &s, folder_kind kind,
                                         const std::vector<file_filter> &filters);
std::vector<std::string> ask_open_files(settings &s, folder_kind kind, int format_kind);
std::optional<std::string> ask_save_file(settings &s, folder_kind kind, int format_kind);

} // namespace zarn
