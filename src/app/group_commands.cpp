#include "app/group_commands.h"

#include "app/document_state.h"
#include "app/preview.h"
#include "desktop/desktop.h"
#include "doc/animation.h"
#include "ui/dialog_host.h"
#include "ui/group_name_dialog.h"

#include <cstdlib>
#include <cstring>

namespace zarn {
namespace {

bool group_guard(const editor &e) { return group_ok(e) && !e.busy(); }

void move_group(editor &e, int to, const char *refusal)
{
    if (!group_guard(e) || e.document.group_count < 2)
        return;
    if (to < 0 || to >= e.document.group_count) {
        current_desktop().show_warning(refusal);
        return;
    }
    mark_modified(e, true);
    anim_swap_groups(&e.document, e.cur_group, to);
    e.cur_group = to;
    refresh_group_list(e, e.cur_group);
}

} // namespace

void command_group_rename(editor &e)
{
    if (!group_guard(e))
        return;
    anim_group &group = e.document.groups[e.cur_group];
    group_name_dialog dialog(group.name ? group.name : "");
    if (current_dialogs().run(dialog)) {
        mark_modified(e, true);
        char *name = strdup(dialog.text().c_str());
        if (name) {
            anim_group &renamed = e.document.groups[e.cur_group];
            std::free(renamed.name);
            renamed.name = name;
        }
    }
    refresh_group_list(e, e.cur_group);
}

void command_group_add(editor &e)
{
    if (e.busy())
        return;
    group_name_dialog dialog(format_text("Group %i", e.document.group_count));
    if (current_dialogs().run(dialog)) {
        mark_modified(e, true);
        anim_append_group(&e.document, dialog.text().c_str());
    }
    // Not selected: the current group stays, unless there was none.
    refresh_group_list(e, e.cur_group);
    preview_refresh(e);
    update_menus(e);
}

void command_group_duplicate(editor &e)
{
    if (!group_guard(e))
        return;
    mark_modified(e, true);
    anim_copy_group(&e.document, e.cur_group, &e.document);
    refresh_group_list(e, e.cur_group);
    update_menus(e);
}

void command_group_delete(editor &e)
{
    if (!group_guard(e))
        return;
    const char *name = e.document.groups[e.cur_group].name;
    if (!current_desktop().ask_yes_no(format_text("Delete the group \"%s\"?", name ? name : "")))
        return;
    mark_modified(e, true);
    anim_delete_group(&e.document, e.cur_group, &e.cur_group, &e.cur_frame);
    refresh_group_list(e, e.cur_group);
    preview_refresh(e);
    update_menus(e);
}

void command_group_move_up(editor &e) { move_group(e, e.cur_group - 1, group_at_top_message); }

void command_group_move_down(editor &e) { move_group(e, e.cur_group + 1, group_at_bottom_message); }

} // namespace zarn
