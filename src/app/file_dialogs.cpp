/*
 * Wraps the desktop's file dialogs so that each starts in the folder kept for its kind and, once a
 * file is chosen, stores that file's folder. folder_of picks the settings field for both the
 * lookup and the store, so the two cannot drift apart.
 */
#include "app/file_dialogs.h"

#include "app/file_operations.h"
#include "desktop/desktop.h"

#include <sys/stat.h>

namespace zarn {
namespace {

// Yields a pointer to a member, not a string, so one switch serves the const settings being read
// and the mutable ones being written.
std::string settings::*folder_of(folder_kind kind)
{
    switch (kind) {
    case folder_kind::palettes: return &settings::last_palette_folder;
    case folder_kind::exports: return &settings::last_export_folder;
    case folder_kind::documents: break;
    }
    return &settings::last_document_folder;
}

} // namespace

std::string dialog_start_folder(const settings &s, folder_kind kind)
{
    const std::string &folder = s.*folder_of(kind);
    struct stat info;
    // Tested at each use, as a stored folder can vanish between runs; stat follows links, so a
    // link to a folder passes.
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return folder;
}

void remember_dialog_folder(settings &s, folder_kind kind, const std::string &chosen)
{
    const size_t slash = chosen.find_last_of('/');
    // zarn.ini holds one line a key: a name with a line break in it would
    // come back as another key, so such a folder is not kept.
    if (slash == std::string::npos || chosen.find_first_of("\r\n") != std::string::npos)
        return;
    // "/maps/a.spr" keeps "/maps". For "/a.spr" the slash is at 0 and the substring would be
    // empty, which reads as no folder, so the root is written out.
    s.*folder_of(kind) = slash == 0 ? "/" : chosen.substr(0, slash);
}

std::optional<std::string> ask_open_file(settings &s, folder_kind kind, int format_kind)
{
    return ask_open_file(s, kind, dialog_filters(format_kind));
}

std::optional<std::string> ask_open_file(settings &s, folder_kind kind,
                                         const std::vector<file_filter> &filters)
{
    std::optional<std::string> name =
        current_desktop().choose_open_file(filters, dialog_start_folder(s, kind));
    if (!name || name->empty())
        return std::nullopt;
    remember_dialog_folder(s, kind, *name);
    return name;
}

std::vector<std::string> ask_open_files(settings &s, folder_kind kind, int format_kind)
{
    std::vector<std::string> names = current_desktop().choose_open_files(
        dialog_filters(format_kind), dialog_start_folder(s, kind));
    // The first name's folder stands for the whole selection.
    if (!names.empty())
        remember_dialog_folder(s, kind, names.front());
    return names;
}

std::optional<std::string> ask_save_file(settings &s, folder_kind kind, int format_kind)
{
    std::optional<std::string> name = current_desktop().choose_save_file(
        dialog_filters(format_kind), dialog_start_folder(s, kind));
    if (!name || name->empty())
        return std::nullopt;
    remember_dialog_folder(s, kind, *name);
    return name;
}

} // namespace zarn
