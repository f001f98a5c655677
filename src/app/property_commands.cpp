#include "app/property_commands.h"

#include "app/document_state.h"
#include "app/preview.h"
#include "app/property_lists.h"
#include "doc/prop_list.h"
#include "ui/dialog_host.h"
#include "ui/property_editor.h"

namespace zarn {

bool edit_property_list(editor &e, prop_list &list, const std::string &title)
{
    std::vector<property> before = properties_of(list);
    property_editor dialog(title, before);
    if (!current_dialogs().run(dialog) || dialog.list() == before)
        return false;
    // The undo step is taken from the document as it was; `list` is the
    // document's own and stays where it is.
    mark_modified(e, true);
    assign_properties(list, dialog.list());
    return true;
}

void command_file_properties(editor &e)
{
    edit_property_list(e, e.document.props, "File Properties");
}

void command_group_properties(editor &e)
{
    anim_group *group = current_group(e);
    if (!group)
        return;
    edit_property_list(e, group->props,
                       format_text("\"%s\" Properties", group->name ? group->name : ""));
}

void command_frame_properties(editor &e)
{
    anim_frame *frame = current_frame(e);
    if (!frame)
        return;
    const char *name = e.document.groups[e.cur_group].name;
    if (edit_property_list(
            e, frame->props,
            format_text("\"%s\" Frame %i Properties", name ? name : "", e.cur_frame + 1)))
        // The origin may have moved: the crosshair follows.
        preview_refresh(e);
}

namespace {

void propagate(editor &e, bool whole_animation)
{
    anim_frame *source = current_frame(e);
    if (!source)
        return;
    mark_modified(e, true);
    source = current_frame(e);
    for (int g = 0; g < e.document.group_count; ++g) {
        if (!whole_animation && g != e.cur_group)
            continue;
        anim_group &group = e.document.groups[g];
        // Every frame, those before the current one too; copying a list onto
        // itself changes nothing.
        for (int f = 0; f < group.frame_count; ++f)
            prop_copy(&source->props, &group.frames[f].props);
    }
}

} // namespace

void command_propagate_to_group(editor &e) { propagate(e, false); }

void command_propagate_to_animation(editor &e) { propagate(e, true); }

} // namespace zarn
