/*
 * Carries the document through edits, undo steps and saves, and pushes the outcome to the desktop.
 * record_edit hands the history the document as it stands, so it has to run before the change;
 * undo and redo exchange the document and then refresh what shows it. The refreshes form a chain:
 * refresh_group_list settles cur_group, then refresh_frame_slider settles cur_frame against that
 * group and updates the panels. edit_scope and record_edit share current_edit, which folds the
 * records of one command into one step.
 */
#include "app/document_state.h"

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/panels.h"
#include "app/preview.h"
#include "app/window_text.h"
#include "desktop/desktop.h"
#include "doc/animation.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace zarn {

namespace {

void apply_limits(editor &e)
{
    // At least one level is kept whatever the settings hold, and a negative memory limit counts as
    // 0. The cast to size_t comes before the shift to bytes, which in int would overflow from 2048
    // megabytes on.
    size_t levels = static_cast<size_t>(std::max(1, e.config.undo_levels));
    size_t megabytes = static_cast<size_t>(std::max(0, e.config.undo_memory_mb));
    e.history.set_limits(levels, megabytes << 20);
}

// After an undo or a redo: the star says whether this is the saved state.
void show_history_step(editor &e)
{
    ++e.revision;
    e.modified = !e.history.at_saved();
    e.undo_available = e.history.can_undo();
    update_title(e);
    // The restored document may have fewer groups or frames than the one on screen, so the
    // position is brought back into range before the preview and the menus read it.
    refresh_group_list(e, e.cur_group);
    preview_refresh(e);
    update_menus(e);
}

} // namespace

edit_scope::edit_scope(editor &e, std::string name) : e_(e), joined_(e.current_edit.active)
{
    // joined_ was read before this sets `active`, so an inner scope finds true and leaves the
    // outer name and `recorded` alone, as does its destructor.
    if (!joined_)
        e.current_edit = {true, false, std::move(name)};
}

edit_scope::~edit_scope()
{
    if (!joined_)
        e_.current_edit = {};
}

void record_edit(editor &e, const std::string &name)
{
    editor::edit_in_progress &edit = e.current_edit;
    // Without a scope each call records a step. Within one, three calls give a single step under
    // the first call's name; the other two only move the revision on.
    if (!edit.active || !edit.recorded) {
        apply_limits(e);
        e.history.record(e.document, name.empty() ? edit.name : name);
        edit.recorded = edit.active;
    }
    ++e.revision;
    e.modified = true;
    e.undo_available = e.history.can_undo();
    update_title(e);
    update_menus(e);
}

void mark_modified(editor &e, bool flag)
{
    if (flag) {
        record_edit(e, std::string());
        return;
    }
    ++e.revision;
    e.history.clear();
    // Another document: no selection or stroke of the last one carries over.
    e.tools = tool_session{};
    e.modified = false;
    e.undo_available = false;
    update_title(e);
    update_menus(e);
}

void mark_saved(editor &e)
{
    e.history.mark_saved();
    e.modified = false;
    update_title(e);
    update_menus(e);
}

void undo_last_edit(editor &e)
{
    if (e.history.undo(e.document))
        show_history_step(e);
}

void redo_last_edit(editor &e)
{
    if (e.history.redo(e.document))
        show_history_step(e);
}

void clear_document(editor &e)
{
    mark_modified(e, false);
    e.zoom = 1.0f;
    current_desktop().reset_preview_scroll();
    anim_destroy(&e.document);
    e.cur_group = 0;
    e.cur_frame = 0;
    preview_refresh(e);
    e.doc_file_name.clear();
    // mark_modified above set the caption while the old name and zoom were still in place, so it
    // is set again here.
    update_title(e);
    layout_main_window(e);
    refresh_group_list(e, 0);
}

bool discard_document(editor &e)
{
    if (e.modified && !current_desktop().ask_yes_no(discard_question))
        return false;
    clear_document(e);
    return true;
}

void update_title(editor &e)
{
    current_desktop().set_title(title_text(e.doc_file_name, e.modified, e.zoom));
}

void update_menus(editor &e)
{
    desktop &d = current_desktop();
    for (const command &c : command_table())
        if (c.id != 0)
            d.set_command_enabled(c.id, command_enabled(e, c));
    const std::string &undo = e.history.undo_name();
    const std::string &redo = e.history.redo_name();
    // A single '&' would mark a mnemonic in the menu, so a step name is escaped before it is
    // joined on.
    d.set_command_text(cmd::edit_undo, undo.empty() ? "Undo" : "Undo " + menu_escaped(undo));
    d.set_command_text(cmd::edit_redo, redo.empty() ? "Redo" : "Redo " + menu_escaped(redo));
    // These live in the settings, read before the window has its menus.
    d.set_command_checked(cmd::view_transparency_grid, e.config.transparency_grid != 0);
    d.set_command_checked(cmd::view_pixel_grid, e.config.pixel_grid != 0);
    d.set_command_checked(cmd::view_onion_skin, e.config.onion_skin != 0);
    d.set_command_checked(cmd::view_frames_panel, e.config.frames_panel != 0);
    d.set_command_checked(cmd::view_browser_panel, e.config.browser_panel != 0);
    d.set_command_checked(cmd::view_palette_panel, e.config.palette_panel != 0);
}

void refresh_group_list(editor &e, int wanted)
{
    std::vector<std::string> names;
    // A group without a name still takes a row, which keeps row numbers equal to group indexes.
    for (int i = 0; i < e.document.group_count && e.document.groups; ++i)
        names.emplace_back(e.document.groups[i].name ? e.document.groups[i].name : "");
    int count = static_cast<int>(names.size());
    // Out of range means the first group, not the nearest: with three groups, 3 becomes 0. With no
    // groups cur_group is 0 as well, which group_ok rejects, and the list gets -1.
    if (wanted <= 0 || wanted >= count)
        wanted = 0;
    current_desktop().set_group_list(names, count ? wanted : -1);
    e.cur_group = wanted;
    refresh_frame_slider(e);
}

void refresh_frame_slider(editor &e)
{
    int last = 0;
    if (group_ok(e))
        last = e.document.groups[e.cur_group].frame_count - 1;
    // With five frames `last` is 4, and a cur_frame of 7 goes to 0, not to 4.
    if (e.cur_frame < 0 || e.cur_frame > last)
        e.cur_frame = 0;
    current_desktop().set_frame_slider(last, e.cur_frame);
    panels_refresh(e);
}

void layout_main_window(editor &e)
{
    current_desktop().set_bars(e.toolbar_visible, e.statusbar_visible);
    preview_refresh(e);
}

const char *format_text(const char *format, ...)
{
    // One buffer per thread: the worker formats messages while the window
    // thread formats captions.
    thread_local std::vector<char> buffer(512);
    // vsnprintf returns the length without the NUL, so 511 characters fit the first buffer, while
    // 600 grow it to 601 and go round again. Each pass needs its own va_start, as the pass before
    // used up the arguments. An earlier result must not be passed in as an argument: the output
    // would overwrite it.
    for (;;) {
        va_list args;
        va_start(args, format);
        int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (needed < 0) {
            buffer[0] = '\0';
            return buffer.data();
        }
        if (static_cast<size_t>(needed) < buffer.size())
            return buffer.data();
        buffer.resize(static_cast<size_t>(needed) + 1);
    }
}

} // namespace zarn
