#include "app/frame_commands.h"

#include "app/document_state.h"
#include "app/file_dialogs.h"
#include "app/file_operations.h"
#include "app/frame_strip.h"
#include "app/preview.h"
#include "app/selection_tool.h"
#include "desktop/desktop.h"
#include "doc/animation.h"
#include "files/dispatch.h"
#include "files/game_palette_file.h"
#include "imaging/host_api.h"
#include "ui/dialog_host.h"

namespace zarn {
// The frames picked in the strip, or the current one.
void command_frame_delete(editor &e)
{
    // Del clears the selection while there is one.
    if (!selection_delete(e))
        delete_frames(e, selected_frames(e));
}

void command_frame_import_append(editor &e)
{
    std::vector<std::string> names = ask_open_files(e.config, folder_kind::documents, FORMAT_LOAD);
    if (names.empty())
        return;
    // The files after one that failed are not read; what came before stays.
    append_files(e, names, true);
}

void command_frame_import_replace(editor &e)
{
    if (!frame_guard(e))
        return;
    import_first_frame(e, [&e](uint32_t image) {
        mark_modified(e, true);
        // Only the image changes: the frame keeps its origin, duration and the rest.
        anim_bind_frame(&e.document, e.cur_group, e.cur_frame);
        zarn_api.copy_image(image);
        preview_refresh(e);
    });
}

void command_frame_export(editor &e)
{
    if (frame_guard(e))
        export_image(e, current_frame(e)->image, nullptr);
}

image_info current_image_info(editor &e)
{
    image_info info;
    info.game_palette = game_palette_text();
    anim_frame *frame = current_frame(e);
    if (!frame)
        return info;
    uint32_t copy = zarn_api.gen_image();
    if (zarn_api.copy_image(frame->image)) {
        info.colours_used = zarn_api.colours_used();
        info.palette_count = zarn_api.get_palette_count();
        info.format = zarn_api.get_format();
        info.height = zarn_api.get_height();
        info.width = zarn_api.get_width();
    }
    zarn_api.delete_image(copy);
    return info;
}

void command_image_information(editor &e)
{
    if (!frame_guard(e))
        return;
    image_info_dialog dialog{image_info_text(current_image_info(e))};
    current_dialogs().run(dialog);
}

} // namespace zarn
