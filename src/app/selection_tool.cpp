#include "app/selection_tool.h"

#include "app/document_state.h"
#include "app/paint_tools.h"
#include "app/preview.h"
#include "doc/image_ref.h"
#include "doc/paint.h"
#include "doc/selection.h"
#include "formats/quake/exact_match.h"

#include <algorithm>

namespace zarn {
namespace {

// A selection belongs to the place of the frame it was made on (an undo
// gives the frame another image, and keeps the selection), and only while
// it still lies on the frame.
bool selection_fresh(editor &e)
{
    const tool_session &s = e.tools;
    anim_frame *frame = e.busy() ? nullptr : current_frame(e);
    if (!frame || e.cur_group != s.selection_group || e.cur_frame != s.selection_frame)
        return false;
    if (s.floating)
        return true;
    const image_view view(frame->image);
    return !s.selection ||
           intersected(*s.selection, {0, 0, view.width(), view.height()}) == *s.selection;
}

void remember_place(editor &e)
{
    e.tools.selection_group = e.cur_group;
    e.tools.selection_frame = e.cur_frame;
}

uint32_t argb_of(const rgba_palette &c)
{
    return uint32_t{c.alpha} << 24 | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

// The block's pixels as RGBA bytes, as the clipboard takes them.
clipboard_picture picture_of_block(const pixel_block &block)
{
    clipboard_picture p;
    p.width = block.width;
    p.height = block.height;
    const size_t count = static_cast<size_t>(block.width) * static_cast<size_t>(block.height);
    p.rgba.resize(count * 4);
    const int bytes = block.format >> 3;
    const bool bgr = block.format == ZARN_PIXEL_BGR || block.format == ZARN_PIXEL_BGRA;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *from = block.pixels.data() + i * static_cast<size_t>(bytes);
        uint8_t *to = p.rgba.data() + i * 4;
        if (block.format == ZARN_PIXEL_INDEX) {
            const rgba_palette c = from[0] < block.palette.size() ? block.palette[from[0]]
                                                                  : rgba_palette{0, 0, 0, 255};
            to[0] = c.red, to[1] = c.green, to[2] = c.blue, to[3] = c.alpha;
        } else if (block.format == ZARN_PIXEL_LUMINANCE) {
            to[0] = to[1] = to[2] = from[0], to[3] = 255;
        } else {
            to[0] = bgr ? from[2] : from[0], to[1] = from[1], to[2] = bgr ? from[0] : from[2];
            to[3] = bytes == 4 ? from[3] : 255;
        }
        p.has_alpha = p.has_alpha || to[3] != 255;
    }
    return p;
}

// The program's one colour rule, as a paste into an 8-bit frame takes it.
void match_visible(const rgba_palette *palette, int count, const uint8_t *rgba, size_t pixels,
                   uint8_t *indices)
{
    match_exactly({{rgba, pixels, indices}}, colour_rule(palette, count));
}

} // namespace

std::optional<pixel_rect> current_selection(editor &e)
{
    if (!selection_fresh(e))
        return {};
    return e.tools.selection;
}

bool floating_active(editor &e) { return selection_fresh(e) && e.tools.floating.has_value(); }

void show_selection_outline(editor &e)
{
    preview_selection shown;
    const tool_session &s = e.tools;
    if (selection_fresh(e) && s.floating) {
        const floating_selection &f = *s.floating;
        shown = {f.x, f.y, f.block.width, f.block.height, {}};
        const clipboard_picture p = picture_of_block(f.block);
        shown.floating.resize(p.rgba.size() / 4);
        for (size_t i = 0; i < shown.floating.size(); ++i)
            shown.floating[i] =
                argb_of({p.rgba[i * 4], p.rgba[i * 4 + 1], p.rgba[i * 4 + 2], p.rgba[i * 4 + 3]});
    } else if (selection_fresh(e) && s.selection) {
        shown = {s.selection->x, s.selection->y, s.selection->width, s.selection->height, {}};
    }
    current_desktop().show_selection(shown);
}

void clear_selection(editor &e)
{
    tool_session &s = e.tools;
    const bool had = s.selection || s.floating;
    s.selection.reset();
    s.floating.reset();
    s.moving_float = false;
    if (had)
        show_selection_outline(e);
}

void select_press(editor &e, const pointer_event &p)
{
    tool_session &s = e.tools;
    if (floating_active(e)) {
        if (s.floating->bounds().contains(p.x, p.y)) {
            s.moving_float = true;
            s.grab_x = p.x - s.floating->x;
            s.grab_y = p.y - s.floating->y;
            return;
        }
        // A press outside puts the pasted pixels down, and only that.
        drop_selection(e);
        s.pressed = false;
        return;
    }
    s.moving_float = false;
    s.floating.reset();
    remember_place(e);
    s.selection.reset();
    show_selection_outline(e);
}

void select_move(editor &e, const pointer_event &p)
{
    tool_session &s = e.tools;
    if (s.moving_float && floating_active(e)) {
        s.floating->x = p.x - s.grab_x;
        s.floating->y = p.y - s.grab_y;
        show_selection_outline(e);
        return;
    }
    const std::optional<frame_pixels> f = current_pixels(e);
    if (!f)
        return;
    const pixel_rect r = clipped(pixel_rect::of_corners(s.start_x, s.start_y, p.x, p.y), f->buffer);
    if (r.empty())
        s.selection.reset();
    else
        s.selection = r;
    show_selection_outline(e);
}

void select_release(editor &e, const pointer_event &p)
{
    tool_session &s = e.tools;
    if (s.moving_float) {
        select_move(e, p);
        s.moving_float = false;
        return;
    }
    // A click without a drag selects nothing.
    if (p.x == s.start_x && p.y == s.start_y) {
        clear_selection(e);
        return;
    }
    select_move(e, p);
}

bool selection_copy(editor &e)
{
    // A floating selection copies what floats.
    if (floating_active(e)) {
        current_desktop().put_clipboard_picture(picture_of_block(e.tools.floating->block));
        return true;
    }
    const std::optional<pixel_rect> r = current_selection(e);
    const std::optional<frame_pixels> f = current_pixels(e);
    if (!r || !f)
        return false;
    const pixel_block block =
        copy_region(f->buffer, f->format, f->palette.entries, f->palette.count, *r);
    if (!block.empty())
        current_desktop().put_clipboard_picture(picture_of_block(block));
    return true;
}

bool selection_cut(editor &e)
{
    // The frame under a floating selection has not changed: only the float goes.
    if (floating_active(e)) {
        if (current_desktop().put_clipboard_picture(picture_of_block(e.tools.floating->block)))
            cancel_selection(e);
        return true;
    }
    const std::optional<pixel_rect> r = current_selection(e);
    const std::optional<frame_pixels> f = current_pixels(e);
    if (!r || !f)
        return false;
    const pixel_block block =
        copy_region(f->buffer, f->format, f->palette.entries, f->palette.count, *r);
    // Only what reached the clipboard is cleared.
    if (block.empty() || !current_desktop().put_clipboard_picture(picture_of_block(block)))
        return true;
    record_edit(e, "Cut");
    preview_patch(e, clear_region(f->buffer, *r, eraser_of(e, *f)));
    return true;
}

bool selection_delete(editor &e)
{
    if (floating_active(e)) {
        cancel_selection(e);
        return true;
    }
    const std::optional<pixel_rect> r = current_selection(e);
    const std::optional<frame_pixels> f = current_pixels(e);
    if (!r || !f)
        return false;
    record_edit(e, "Delete");
    preview_patch(e, clear_region(f->buffer, *r, eraser_of(e, *f)));
    return true;
}

bool selection_paste(editor &e)
{
    if (e.paint.tool != paint_tool::select)
        return false;
    const std::optional<frame_pixels> f = current_pixels(e);
    if (!f)
        return false;
    const std::optional<clipboard_picture> picture = current_desktop().clipboard_image();
    if (!picture)
        return true;
    if (floating_active(e))
        drop_selection(e);
    pixel_block block;
    block.width = picture->width;
    block.height = picture->height;
    block.format = ZARN_PIXEL_RGBA;
    block.pixels = picture->rgba;
    if (block.pixels.size() !=
        static_cast<size_t>(block.width) * static_cast<size_t>(block.height) * 4)
        return true;
    std::optional<floating_selection> floating =
        float_block(block, 0, 0, f->format, f->palette.entries, f->palette.count, match_visible);
    if (!floating) {
        current_desktop().set_status_text(
            "The clipboard's image cannot be pasted into this frame.");
        return true;
    }
    tool_session &s = e.tools;
    s.floating = std::move(floating);
    remember_place(e);
    s.selection = s.floating->bounds();
    show_selection_outline(e);
    return true;
}

bool drop_selection(editor &e)
{
    if (!floating_active(e))
        return false;
    tool_session &s = e.tools;
    const std::optional<frame_pixels> f = current_pixels(e);
    if (f) {
        record_edit(e, "Paste");
        preview_patch(e, drop_floating(f->buffer, f->format, *s.floating));
        const pixel_rect placed = clipped(s.floating->bounds(), f->buffer);
        s.selection = placed.empty() ? std::optional<pixel_rect>() : placed;
    }
    s.floating.reset();
    s.moving_float = false;
    show_selection_outline(e);
    return true;
}

bool cancel_selection(editor &e)
{
    tool_session &s = e.tools;
    if (floating_active(e)) {
        s.floating.reset();
        s.selection.reset();
        show_selection_outline(e);
        return true;
    }
    if (current_selection(e)) {
        clear_selection(e);
        return true;
    }
    return false;
}

} // namespace zarn
