#include "app/file_operations.h"

#include "app/document_state.h"
#include "app/file_dialogs.h"
#include "app/panels.h"
#include "app/preview.h"
#include "doc/animation.h"
#include "files/dispatch.h"
#include "files/format_table.h"
#include "files/save_capacity.h"
#include "formats/archive/archive.h"
#include "formats/archive/archive_path.h"
#include "formats/handler_failure.h"
#include "imaging/host_api.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zarn {

namespace {

// Where a type stands in the dialogs' list: the game's own formats, then
// what the plug-ins add (Half-Life's), then the common formats.
enum class filter_group { quake, plugin, common };

filter_group group_of(const file_filter &f)
{
    for (int i = 0; i < format_table_rows; ++i)
        if (f.description == format_table[i].description && f.patterns == format_table[i].pattern)
            return i < quake_format_rows ? filter_group::quake : filter_group::common;
    return filter_group::plugin;
}

} // namespace

std::vector<file_filter> dialog_filters(int kind)
{
    std::vector<file_filter> filters;
    char *text = format_filter(kind);
    if (!text)
        return filters;
    // Pairs of NUL-ended strings (description, patterns), ended by an empty one.
    for (const char *p = text; *p;) {
        file_filter f;
        f.description = p;
        p += f.description.size() + 1;
        f.patterns = p;
        p += f.patterns.size() + 1;
        // "*.*" means every file on Windows; here that is "*".
        if (f.patterns == "*.*")
            f.patterns = "*";
        filters.push_back(std::move(f));
    }
    std::free(text);
    if (filters.size() < 2)
        return filters;
    // The combined entry comes first and is preselected, so every file the
    // program can read shows at once: a PNG to import or a mod's WAD3 is not
    // hidden behind a Quake-only choice; the groups follow for narrowing.
    filters.front().description = kind == FORMAT_LOAD_PALETTE || kind == FORMAT_SAVE_PALETTE
                                      ? "All palettes"
                                      : "All pictures";
    std::stable_sort(
        filters.begin() + 1, filters.end() - 1,
        [](const file_filter &a, const file_filter &b) { return group_of(a) < group_of(b); });
    return filters;
}

std::vector<file_filter> open_dialog_filters()
{
    std::vector<file_filter> filters = dialog_filters(FORMAT_LOAD);
    if (filters.empty())
        return filters;
    filters.front().patterns += archive_patterns;
    filters.insert(filters.end() - 1, file_filter{archive_filter_name, archive_patterns});
    return filters;
}

namespace {

bool is_archive_file(const std::string &name)
{
    struct stat info;
    return has_archive_extension(name) && !locate_in_archive(name) &&
           ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool browse_archive(editor &e, const std::string &archive_name)
{
    std::string why;
    std::unique_ptr<archive> a = open_archive(archive_name, why);
    if (!a) {
        current_desktop().show_warning(failure_message(archive_name, false, why));
        return false;
    }
    std::vector<archive_item> items;
    items.reserve(a->entries().size());
    for (const archive_entry &entry : a->entries())
        items.push_back({entry.name, entry.size});
    a.reset(); // the browser may stay open for long; the file need not
    std::optional<std::string> chosen = current_desktop().choose_archive_entry(archive_name, items);
    if (!chosen || chosen->empty())
        return false;
    start_open(e, archive_name + "/" + *chosen);
    return true;
}

} // namespace

bool open_named(editor &e, const std::string &name)
{
    if (is_archive_file(name))
        return browse_archive(e, name);
    start_open(e, name);
    return true;
}

bool open_document(editor &e)
{
    if (e.busy())
        return false;
    std::optional<std::string> name =
        ask_open_file(e.config, folder_kind::documents, open_dialog_filters());
    if (!name)
        return false;
    return open_named(e, *name);
}

void start_open(editor &e, const std::string &name)
{
    if (e.busy())
        return;
    bool ask = e.modified;
    // Shared between the two halves; the window thread reads them only after
    // the worker has been joined.
    auto declined = std::make_shared<bool>(false);
    auto loaded = std::make_shared<bool>(false);
    // What the reader loaded blank, noted on the worker's own thread.
    auto damaged = std::make_shared<std::vector<std::string>>();
    anim_clear(&e.loading);
    e.worker.start(
        [&e, name, ask, declined, loaded, damaged] {
            if (ask && !current_desktop().ask_yes_no(discard_question)) {
                *declined = true;
                return;
            }
            *loaded = format_load(name.c_str(), &e.loading) != 0;
            if (*loaded)
                *damaged = last_load_damage();
        },
        [&e, name, declined, loaded, damaged] {
            // The progress display first: the refreshes then say which frame shows.
            current_desktop().set_progress(0, 0);
            if (*loaded) {
                ++e.document_settling;
                // Only pictures built from here on are reused: the old
                // document's must go with it.
                e.shown_group = -1;
                clear_document(e);
                e.document = e.loading;
                ++e.revision;
                anim_clear(&e.loading);
                e.doc_file_name = name;
                preview_refresh(e);
                // The fit is measured on the picture just built; the caption
                // then shows the zoom it opened at.
                if (e.config.fit_on_open) {
                    e.zoom = fitting_zoom(e);
                    current_desktop().set_preview_zoom(e.zoom);
                }
                update_title(e);
                layout_main_window(e);
                refresh_group_list(e, 0);
                --e.document_settling;
                panels_refresh(e);
            } else {
                // The dispatch has said why; the document on screen, its
                // name, its star and its undo step stay as they were.
                anim_destroy(&e.loading);
                anim_clear(&e.loading);
                preview_refresh(e);
            }
            update_menus(e);
            if (e.refresh_pending)
                preview_refresh(e);
            // Said once the document is on screen, so the user sees which
            // textures came in blank.
            if (!damaged->empty())
                current_desktop().show_warning(damage_message(name, *damaged));
        });
    // Greyed while the worker owns the document.
    update_menus(e);
}

bool save_document(editor &e, bool save_as)
{
    if (e.busy() || !document_has_frame(e.document))
        return false;
    std::string name = save_as ? std::string() : e.doc_file_name;
    // A document read from an archive is saved elsewhere: Save is Save As.
    if (!name.empty() && locate_in_archive(name))
        name.clear();
    if (name.empty()) {
        std::optional<std::string> chosen =
            ask_save_file(e.config, folder_kind::documents, FORMAT_SAVE);
        if (!chosen)
            return false;
        name = *chosen;
    }
    if (std::optional<archive_location> inside = locate_in_archive(name)) {
        current_desktop().show_warning(failure_message(name, true, archive_save_refusal(*inside)));
        return false;
    }
    // Asked before anything is written: No leaves no file, and the document
    // keeps its name and its star.
    save_losses losses = what_a_save_leaves_out(name.c_str(), &e.document);
    if (losses.lossy() && !current_desktop().ask_yes_no(losses.question))
        return false;
    // The writers reduce frames to the palette in place: they get a copy.
    anim_destroy(&e.saving);
    anim_copy(&e.document, &e.saving);
    drop_leading_empty_groups(&e.saving);
    auto saved = std::make_shared<bool>(false);
    e.worker.start([&e, name, saved] { *saved = format_save(name.c_str(), &e.saving) != 0; },
                   [&e, name, saved, losses] {
                       anim_destroy(&e.saving);
                       current_desktop().set_progress(0, 0);
                       if (*saved && !losses.lossy()) {
                           e.doc_file_name = name;
                           mark_saved(e);
                       }
                       update_menus(e);
                       // The file holds less than the document: like an
                       // export, the save leaves the document's name and
                       // star, so closing still asks.
                       bool partial = *saved && losses.lossy();
                       if (e.refresh_pending || !partial)
                           preview_refresh(e);
                       if (partial)
                           current_desktop().set_status_text(losses.left_out);
                   });
    update_menus(e);
    return true;
}

int save_synchronously(const std::string &name, animation *doc)
{
    std::string target = name;
    if (target.empty()) {
        std::optional<std::string> chosen =
            current_desktop().choose_save_file(dialog_filters(FORMAT_SAVE), {});
        if (!chosen || chosen->empty())
            return 0;
        target = *chosen;
    }
    format_save(target.c_str(), doc);
    current_desktop().set_progress(0, 0);
    return 1;
}

void drop_files(editor &e, const std::vector<std::string> &names)
{
    if (e.busy() || names.empty() || current_desktop().modal_open())
        return;
    if (names.size() < 2) {
        open_named(e, names.front());
        return;
    }
    edit_scope edit(e, "Import Dropped Files");
    append_files(e, names, false);
}

bool append_files(editor &e, const std::vector<std::string> &names, bool stop_at_failure)
{
    bool changed = false;
    for (const std::string &name : names) {
        anim_clear(&e.scratch);
        bool loaded = format_load(name.c_str(), &e.scratch) != 0;
        if (loaded && has_first_frame(e.scratch)) {
            // The undo step and the group come once, just before the first
            // frame arrives: files that yield nothing change nothing.
            if (!changed) {
                mark_modified(e, true);
                if (!group_ok(e)) {
                    anim_append_group(&e.document, no_group_name);
                    e.cur_group = e.document.group_count - 1;
                }
                changed = true;
            }
            group_append_copies(&e.document.groups[e.cur_group], &e.scratch.groups[0]);
        }
        anim_destroy(&e.scratch);
        if (!loaded && stop_at_failure)
            break;
    }
    // The loads ran here, on the window thread: a WAD's progress stays otherwise.
    current_desktop().set_progress(0, 0);
    if (!changed)
        return false;
    e.cur_frame = e.document.groups[e.cur_group].frame_count - 1;
    refresh_group_list(e, e.cur_group);
    preview_refresh(e);
    update_menus(e);
    return true;
}

bool import_first_frame(editor &e, const std::function<void(uint32_t image)> &use)
{
    std::optional<std::string> name = ask_open_file(e.config, folder_kind::documents, FORMAT_LOAD);
    if (!name)
        return false;
    anim_clear(&e.scratch);
    bool used = format_load(name->c_str(), &e.scratch) && has_first_frame(e.scratch) && frame_ok(e);
    if (used)
        use(e.scratch.groups[0].frames[0].image);
    anim_destroy(&e.scratch);
    current_desktop().set_progress(0, 0);
    return used;
}

void export_image(editor &e, uint32_t image, const std::function<bool()> &prepare)
{
    anim_clear(&e.scratch);
    if (anim_group *group = anim_append_group(&e.scratch, no_group_name)) {
        group_set_frame_count(group, 1);
        zarn_api.bind_image(group->frames[0].image);
        zarn_api.copy_image(image);
        // The document keeps its name and its star: this writes another file.
        if (!prepare || prepare()) {
            if (std::optional<std::string> name =
                    ask_save_file(e.config, folder_kind::exports, FORMAT_SAVE))
                save_synchronously(*name, &e.scratch);
        }
    }
    anim_destroy(&e.scratch);
}

} // namespace zarn
