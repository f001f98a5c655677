#include "app/browser_panel.h"

#include "app/document_state.h"
#include "app/preview.h"
#include "imaging/host_api.h"

namespace zarn {

std::vector<browser_entry> browser_entries(editor &e)
{
    std::vector<browser_entry> entries;
    if (e.busy() || !e.document.groups)
        return entries;
    entries.reserve(static_cast<size_t>(e.document.group_count));
    for (int i = 0; i < e.document.group_count; ++i) {
        const anim_group &g = e.document.groups[i];
        browser_entry entry;
        entry.name = g.name ? g.name : "";
        if (g.frame_count > 0 && g.frames) {
            zarn_api.bind_image(g.frames[0].image);
            entry.width = zarn_api.get_width();
            entry.height = zarn_api.get_height();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void select_group(editor &e, int index)
{
    if (e.busy() || index < 0 || index >= e.document.group_count)
        return;
    // Through the selector's own refresh, so it shows the group too.
    refresh_group_list(e, index);
    preview_refresh(e);
    update_menus(e);
}

} // namespace zarn
