#include "app/clipboard_commands.h"

#include "app/document_state.h"
#include "app/image_commands.h"
#include "app/preview.h"
#include "app/selection_tool.h"
#include "doc/animation.h"
#include "doc/frame_image.h"
#include "doc/prop_list.h"
#include "imaging/host_api.h"

#include <cstdlib>

namespace zarn {
clipboard_picture picture_of(uint32_t image)
{
    clipboard_picture p;
    uint32_t copy = zarn_api.gen_image();
    if (zarn_api.copy_image(image) && zarn_api.convert(ZARN_PIXEL_RGBA)) {
        p.width = zarn_api.get_width();
        p.height = zarn_api.get_height();
        size_t bytes = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4;
        const uint8_t *data = zarn_api.get_data();
        if (data) {
            p.rgba.assign(data, data + bytes);
            for (size_t i = 3; i < bytes && !p.has_alpha; i += 4)
                p.has_alpha = p.rgba[i] != 255;
        }
    }
    zarn_api.delete_image(copy);
    return p;
}

uint32_t image_from_picture(const clipboard_picture &picture)
{
    uint32_t image = zarn_api.gen_image();
    size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    if (picture.has_alpha) {
        zarn_api.convert(ZARN_PIXEL_RGBA);
        zarn_api.enlarge_canvas(picture.width, picture.height);
        zarn_api.set_data(picture.rgba.data());
    } else {
        std::vector<uint8_t> rgb(count * 3);
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = picture.rgba[i * 4 + c];
        zarn_api.convert(ZARN_PIXEL_RGB);
        zarn_api.enlarge_canvas(picture.width, picture.height);
        zarn_api.set_data(rgb.data());
    }
    return image;
}

void command_cut(editor &e)
{
    if (!frame_guard(e) || selection_cut(e))
        return;
    // Only a frame that reached the clipboard is removed.
    if (!current_desktop().put_clipboard_picture(picture_of(current_frame(e)->image)))
        return;
    mark_modified(e, true);
    group_delete_frame(&e.document.groups[e.cur_group], e.cur_frame);
    refresh_frame_slider(e);
    preview_refresh(e);
    update_menus(e);
}

void command_copy(editor &e)
{
    if (frame_guard(e) && !selection_copy(e))
        current_desktop().put_clipboard_picture(picture_of(current_frame(e)->image));
}

namespace {

// Makes frame `image` a copy of `picture`, keeping its name.
void paste_into(uint32_t image, const clipboard_picture &picture)
{
    uint32_t pasted = image_from_picture(picture);
    zarn_api.bind_image(image);
    zarn_api.copy_image(pasted);
    zarn_api.delete_image(pasted);
}

anim_group &group_for_paste(editor &e)
{
    if (!group_ok(e)) {
        anim_append_group(&e.document, no_group_name);
        e.cur_group = e.document.group_count - 1;
    }
    return e.document.groups[e.cur_group];
}

} // namespace

void command_paste(editor &e)
{
    if (selection_paste(e))
        return;
    std::optional<clipboard_picture> picture = current_desktop().clipboard_image();
    if (!picture)
        return;
    // The undo step first: the group and frame made for the paste are part
    // of the edit.
    mark_modified(e, true);
    anim_group &group = group_for_paste(e);
    if (!group.frames || group.frame_count == 0) {
        group_set_frame_count(&group, 1);
        e.cur_frame = 0;
    }
    paste_into(e.document.groups[e.cur_group].frames[e.cur_frame].image, *picture);
    preview_refresh(e);
    refresh_group_list(e, e.cur_group);
    update_menus(e);
}

void command_paste_new_frame(editor &e)
{
    std::optional<clipboard_picture> picture = current_desktop().clipboard_image();
    if (!picture)
        return;
    mark_modified(e, true);
    anim_group &group = group_for_paste(e);
    int index = group_append_frame(&group);
    if (index < 0)
        return;
    e.cur_frame = index;
    anim_frame &frame = e.document.groups[e.cur_group].frames[index];
    paste_into(frame.image, *picture);
    prop_set(&frame.props, "Origin X", picture->width >> 1, 0);
    prop_set(&frame.props, "Origin Y", picture->height >> 1, 0);
    refresh_group_list(e, e.cur_group);
    preview_refresh(e);
    update_menus(e);
}

void command_paste_alpha(editor &e)
{
    if (!frame_guard(e))
        return;
    std::optional<clipboard_picture> picture = current_desktop().clipboard_image();
    if (!picture || !confirm_rgba(e))
        return;
    mark_modified(e, true);
    uint32_t alpha = image_from_picture(*picture);
    image_merge_alpha(current_frame(e)->image, alpha);
    zarn_api.delete_image(alpha);
    preview_refresh(e);
}

void command_copy_alpha(editor &e)
{
    if (!frame_guard(e))
        return;
    uint32_t copy = zarn_api.gen_image();
    zarn_api.copy_image(current_frame(e)->image);
    clipboard_picture p;
    p.width = zarn_api.get_width();
    p.height = zarn_api.get_height();
    uint8_t *alpha = image_extract_alpha();
    zarn_api.delete_image(copy);
    if (!alpha)
        return;
    size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    p.rgba.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        p.rgba[i * 4] = p.rgba[i * 4 + 1] = p.rgba[i * 4 + 2] = alpha[i];
        p.rgba[i * 4 + 3] = 255;
    }
    std::free(alpha);
    current_desktop().put_clipboard_picture(p);
}

} // namespace zarn
