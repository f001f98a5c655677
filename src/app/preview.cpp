#include "app/preview.h"

#include "app/command_ids.h"
#include "app/document_state.h"
#include "doc/animation.h"
#include "doc/frame_image.h"
#include "doc/prop_list.h"
#include "imaging/host_api.h"

#include <cstdlib>

namespace zarn {
namespace {

constexpr uint32_t opaque = 0xFF000000u;

} // namespace

std::shared_ptr<preview_picture> build_preview_picture(editor &e)
{
    anim_frame *frame = current_frame(e);
    if (!frame)
        return nullptr;
    uint32_t scratch = zarn_api.gen_image();
    std::shared_ptr<preview_picture> picture;
    if (zarn_api.copy_image(frame->image)) {
        if (e.preview_filter)
            e.preview_filter();
        auto p = std::make_shared<preview_picture>();
        p->width = zarn_api.get_width();
        p->height = zarn_api.get_height();
        size_t count = static_cast<size_t>(p->width) * static_cast<size_t>(p->height);
        p->pixels.resize(count);
        if (e.alpha_view) {
            // The alpha as grey levels; 255 (white) where the frame has none.
            uint8_t *alpha = image_extract_alpha();
            if (alpha) {
                for (size_t i = 0; i < count; ++i)
                    p->pixels[i] = opaque | alpha[i] * 0x010101u;
                std::free(alpha);
            }
        } else if (zarn_api.convert(32)) {
            // Drawn opaque: the screen shows the colours, the alpha view the alpha.
            const uint8_t *rgba = zarn_api.get_data();
            for (size_t i = 0; rgba && i < count; ++i, rgba += 4)
                p->pixels[i] = opaque | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
        }
        p->origin_x = prop_get_int(&frame->props, "Origin X");
        p->origin_y = prop_get_int(&frame->props, "Origin Y");
        picture = std::move(p);
    }
    zarn_api.delete_image(scratch);
    return picture;
}

void preview_refresh(editor &e)
{
    desktop &d = current_desktop();
    d.set_preview_zoom(e.zoom);
    if (e.busy()) {
        // The worker owns DevIL and the document until it ends.
        e.refresh_pending = true;
        return;
    }
    e.refresh_pending = false;
    auto picture = build_preview_picture(e);
    d.show_preview(picture);
    if (frame_ok(e))
        d.set_status_text(format_text("Frame %i of %i", e.cur_frame + 1,
                                      e.document.groups[e.cur_group].frame_count));
    else
        d.set_status_text(e.document.group_count > 0 ? "Current group contains no frames."
                                                     : "Ready.");
}

void preview_set_origin_mode(editor &e, bool on)
{
    e.origin_mode = on;
    current_desktop().set_origin_mode(on);
    current_desktop().set_command_checked(cmd::origin_mode, on);
    preview_refresh(e);
}

void set_frame_origin(editor &e, int x, int y)
{
    if (e.busy() || !frame_ok(e))
        return;
    mark_modified(e, true);
    anim_frame *frame = current_frame(e);
    prop_set(&frame->props, "Origin X", x, 0);
    prop_set(&frame->props, "Origin Y", y, 0);
    current_desktop().set_preview_origin(x, y);
}

} // namespace zarn
