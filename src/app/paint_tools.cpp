/*
 * Turns pointer presses, moves and releases on the preview into edits of the current frame's own
 * bytes. tool_press opens a gesture and fills the session in e.tools, tool_move continues it, and
 * tool_release takes in the last position and closes it. Pencil, eraser, line and rectangle write
 * through paint_once, which decides when the undo step is recorded; fill records its own, and
 * selecting is handed on to select_press, select_move and select_release. The pixels are fetched
 * anew for each event, since the frame may change between two of them.
 */
#include "app/paint_tools.h"

#include "app/command_ids.h"
#include "app/document_state.h"
#include "app/panels.h"
#include "app/preview.h"
#include "app/selection_tool.h"
#include "doc/flood_fill.h"
#include "doc/image_ref.h"
#include "doc/paint.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace zarn {
namespace {

// Pairs each tool with its menu item for paint_state_changed. `none` has no entry, so with no tool
// in hand every item here ends up unchecked.
constexpr struct {
    paint_tool tool;
    int command;
} tool_commands[] = {
    {paint_tool::pencil, cmd::tool_pencil},
    {paint_tool::eraser, cmd::tool_eraser},
    {paint_tool::eyedropper, cmd::tool_eyedropper},
    {paint_tool::fill, cmd::tool_fill},
    {paint_tool::line, cmd::tool_line},
    {paint_tool::rectangle, cmd::tool_rectangle},
    {paint_tool::select, cmd::tool_select},
};

// The name given to the undo step. Tools that write no pixels through paint_once get an empty one.
const char *edit_name(paint_tool tool)
{
    switch (tool) {
    case paint_tool::pencil: return "Pencil";
    case paint_tool::eraser: return "Eraser";
    case paint_tool::fill: return "Fill";
    case paint_tool::line: return "Line";
    case paint_tool::rectangle: return "Rectangle";
    default: return "";
    }
}

// Packs as 0xAARRGGBB: red 255, green 128, blue 0 at alpha 255 give 0xFFFF8000. Each channel is
// widened before its shift, so alpha cannot run into the sign bit of an int.
uint32_t argb_of(const rgba_palette &c)
{
    return uint32_t{c.alpha} << 24 | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

// The colour as the window shows it for the palette panel.
uint32_t shown_colour(editor &e, bool background)
{
    const int index = background ? e.paint.background_index : e.paint.foreground_index;
    anim_frame *frame = e.busy() ? nullptr : current_frame(e);
    if (frame && image_view(frame->image).format() == ZARN_PIXEL_INDEX) {
        const image_palette palette = image_view(frame->image).palette();
        // The index pair is kept across frames, so it may lie past a short palette: the default
        // background 255 on a 16-colour frame shows as opaque black.
        return index >= 0 && index < palette.count ? argb_of(palette.entries[index]) : 0xFF000000u;
    }
    return background ? e.paint.background_argb : e.paint.foreground_argb;
}

// Copies between the rectangle `r` of the buffer and a block at `to` whose rows follow each other
// without gaps. With `out` the block is filled; without it the block is the source. Nothing is
// clipped here, so `r` must already lie within the buffer.
void copy_rows(const pixel_buffer &b, const pixel_rect &r, uint8_t *to, bool out)
{
    const size_t row = static_cast<size_t>(r.width) * static_cast<size_t>(b.bytes_per_pixel);
    for (int y = r.y; y < r.bottom(); ++y, to += row)
        out ? std::memcpy(to, b.at(r.x, y), row) : std::memcpy(b.at(r.x, y), to, row);
}

// Clips first, so the area kept may be smaller than the one asked for: 3x3 with one column off the
// edge is kept as 2x3, which is 24 bytes at 4 bytes a pixel. An area wholly outside gives no
// bytes.
saved_area save_area(const pixel_buffer &b, const pixel_rect &area)
{
    saved_area s{clipped(area, b), {}};
    s.bytes.resize(static_cast<size_t>(s.area.width) * static_cast<size_t>(s.area.height) *
                   static_cast<size_t>(b.bytes_per_pixel));
    if (!s.area.empty())
        copy_rows(b, s.area, s.bytes.data(), true);
    return s;
}

// Writes a saved block back where it came from. A block whose length does not fit its area at this
// buffer's pixel size is left alone rather than read past its end.
void restore_area(const pixel_buffer &b, saved_area &s)
{
    if (!s.area.empty() && s.bytes.size() == static_cast<size_t>(s.area.width) *
                                                 static_cast<size_t>(s.area.height) *
                                                 static_cast<size_t>(b.bytes_per_pixel))
        copy_rows(b, s.area, s.bytes.data(), false);
}

// Compares row by row with the saved bytes, so `s` must come from a buffer of the same pixel size.
// An empty area counts as unchanged.
bool area_unchanged(const pixel_buffer &b, const saved_area &s)
{
    const size_t row = static_cast<size_t>(s.area.width) * static_cast<size_t>(b.bytes_per_pixel);
    const uint8_t *from = s.bytes.data();
    for (int y = s.area.y; y < s.area.bottom(); ++y, from += row)
        if (std::memcmp(from, b.at(s.area.x, y), row) != 0)
            return false;
    return true;
}

// Runs `paint`, which writes within `bound`, as part of the gesture's one
// undo step: the step is recorded before the first write that changes a
// pixel, so a gesture that changes nothing leaves none. Returns what it
// touched, and the picture shown follows.
pixel_rect paint_once(editor &e, const pixel_buffer &b, const pixel_rect &bound,
                      const std::function<pixel_rect()> &paint)
{
    tool_session &s = e.tools;
    pixel_rect touched;
    // The gesture's step already holds the frame from before it, so later writes need neither a
    // copy nor a comparison.
    if (s.recorded) {
        touched = paint();
    } else {
        // Only `bound` is compared and put back: a write outside it would go unnoticed here and
        // end up in the recorded step.
        saved_area before = save_area(b, bound);
        if (before.area.empty())
            return {};
        // A trial run, to learn whether any pixel changes. If one does, `paint` runs again below,
        // so it must draw the same thing both times.
        touched = paint();
        if (touched.empty() || area_unchanged(b, before))
            return {};
        // The step must hold the frame as it was: put it back, record, paint.
        restore_area(b, before);
        record_edit(e, edit_name(e.paint.tool));
        // Set once for the whole gesture; end_gesture clears it so that the next gesture gets a
        // step of its own.
        s.recorded = true;
        touched = paint();
    }
    preview_patch(e, touched);
    return touched;
}

// The box around the brush squares at both ends. A brush moving straight from one to the other
// stays inside it, and so does the outline of a rectangle with these corners.
pixel_rect line_bound(int x0, int y0, int x1, int y1, int size)
{
    return united(brush_rect(x0, y0, size), brush_rect(x1, y1, size));
}

// Takes the colour under the pointer as the foreground, or as the background with the right
// button. An 8-bit frame sets only the index pair and a true-colour one only the ARGB pair; with
// other formats, or no pixel there, both stay as they are.
void pick(editor &e, const pointer_event &p)
{
    const std::optional<frame_pixels> f = current_pixels(e);
    if (!f)
        return;
    const std::optional<pixel_value> v = pick_value(f->buffer, p.x, p.y);
    if (!v)
        return;
    paint_state &paint = e.paint;
    const uint8_t *b = v->bytes;
    switch (f->format) {
    case ZARN_PIXEL_INDEX:
        (p.right ? paint.background_index : paint.foreground_index) = b[0];
        break;
    case ZARN_PIXEL_RGBA:
    case ZARN_PIXEL_RGB:
    case ZARN_PIXEL_BGRA:
    case ZARN_PIXEL_BGR: {
        const bool bgr = f->format == ZARN_PIXEL_BGR || f->format == ZARN_PIXEL_BGRA;
        const bool alpha = f->format == ZARN_PIXEL_RGBA || f->format == ZARN_PIXEL_BGRA;
        // Brings either byte order to 0xAARRGGBB, opaque where the frame has no alpha byte: the
        // BGR bytes 1, 2, 3 become 0xFF030201.
        const uint32_t argb = (alpha ? uint32_t{b[3]} : 0xFFu) << 24 |
                              uint32_t{bgr ? b[2] : b[0]} << 16 | uint32_t{b[1]} << 8 |
                              (bgr ? b[0] : b[2]);
        (p.right ? paint.background_argb : paint.foreground_argb) = argb;
        break;
    }
    default: return;
    }
    paint_state_changed(e);
}

// True when the frame cannot be painted, after saying so in the status bar. tool_press asks only
// after picking and selecting are dealt with, so those are not held back. The formats accepted
// here must be ones paint_value gives a value for.
bool refuse_format(const frame_pixels &f)
{
    if (f.format == ZARN_PIXEL_INDEX || f.format == ZARN_PIXEL_RGB || f.format == ZARN_PIXEL_BGR ||
        f.format == ZARN_PIXEL_RGBA || f.format == ZARN_PIXEL_BGRA)
        return false;
    current_desktop().set_status_text(
        "Painting needs an 8-bit paletted, RGB or RGBA frame; change the colour depth first.");
    return true;
}

std::optional<pixel_value> stroke_value(editor &e, const frame_pixels &f, bool right)
{
    // Asked for the eraser too, so that a format painting does not write gives none instead of an
    // eraser value. Which button is down makes no difference to the eraser, as eraser_of takes the
    // background.
    const std::optional<pixel_value> colour = paint_value(e, right);
    if (!colour || e.paint.tool != paint_tool::eraser)
        return colour;
    return eraser_of(e, f);
}

// The Line or Rectangle drag's shape from the press to (x, y): what the
// previous one covered goes back as it was first.
void draw_shape(editor &e, const frame_pixels &f, const pointer_event &p)
{
    tool_session &s = e.tools;
    const std::optional<pixel_value> v = stroke_value(e, f, s.right);
    if (!v)
        return;
    pixel_rect old;
    // This must come before the new area is saved below: that copy would otherwise contain the
    // last shape's pixels, and they would stay in the picture as the drag goes on.
    if (s.shape) {
        restore_area(f.buffer, *s.shape);
        old = s.shape->area;
    }
    const int size = e.paint.brush_size;
    int x1 = p.x, y1 = p.y;
    pixel_rect bound;
    std::function<pixel_rect()> paint;
    if (e.paint.tool == paint_tool::line) {
        bound = line_bound(s.start_x, s.start_y, x1, y1, size);
        // The lambdas hold references to locals, which is enough because paint_once runs them
        // before this function returns.
        paint = [&] { return draw_line(f.buffer, s.start_x, s.start_y, x1, y1, size, *v); };
    } else {
        // Shift moves the end point itself, so the bound can be worked out only after it.
        if (p.shift)
            square_end(s.start_x, s.start_y, x1, y1);
        bound = line_bound(s.start_x, s.start_y, x1, y1, size);
        paint = [&] {
            return draw_rectangle(f.buffer, s.start_x, s.start_y, x1, y1, size, p.ctrl, false, *v);
        };
    }
    // Taken before anything is drawn; the next move of the drag puts it back.
    s.shape = save_area(f.buffer, bound);
    const pixel_rect drawn = paint_once(e, f.buffer, bound, paint);
    // What the last shape covered and this one does not shows the frame again.
    const pixel_rect gone = clipped(old, f.buffer);
    // When the union equals `drawn`, the old area lies inside the new one and paint_once has
    // already brought it up to date.
    if (!gone.empty() && united(gone, drawn) != drawn)
        preview_patch(e, gone);
}

// Closes the gesture without undoing what it painted. The saved shape is dropped, or the next drag
// would put old pixels back; last_painted and painted_image stay, since a Shift press joins on to
// them.
void end_gesture(editor &e)
{
    tool_session &s = e.tools;
    s.pressed = s.picking = s.recorded = false;
    s.shape.reset();
    // Once a gesture is over, the frame strip and the browser show what it
    // painted (they do nothing when the document did not change).
    panels_refresh(e);
}

} // namespace

std::optional<frame_pixels> current_pixels(editor &e)
{
    anim_frame *frame = e.busy() ? nullptr : current_frame(e);
    if (!frame)
        return {};
    const image_view view(frame->image);
    frame_pixels f{view.pixels(), view.format(), view.palette()};
    if (f.buffer.empty())
        return {};
    return f;
}

pixel_value eraser_of(editor &e, const frame_pixels &f)
{
    const pixel_value background = paint_value(e, true).value_or(pixel_value{});
    return eraser_value(f.format, f.palette.entries, f.palette.count, background);
}

std::optional<pixel_value> paint_value(editor &e, bool background)
{
    anim_frame *frame = e.busy() ? nullptr : current_frame(e);
    if (!frame)
        return {};
    const int format = image_view(frame->image).format();
    const uint32_t c = background ? e.paint.background_argb : e.paint.foreground_argb;
    // 0xFF102030 splits into alpha 255, red 16, green 32 and blue 48.
    const uint8_t a = static_cast<uint8_t>(c >> 24), r = static_cast<uint8_t>(c >> 16),
                  g = static_cast<uint8_t>(c >> 8), b = static_cast<uint8_t>(c);
    switch (format) {
    case ZARN_PIXEL_INDEX:
        // The clamp keeps the index within a byte: 300 becomes 255, where the cast alone would
        // make it 44.
        return pixel_value::index(static_cast<uint8_t>(
            std::clamp(background ? e.paint.background_index : e.paint.foreground_index, 0, 255)));
    case ZARN_PIXEL_RGBA: return pixel_value::rgba(r, g, b, a);
    // Red and blue change places because the bytes go in the frame's own order, the same order
    // pick reads them in.
    case ZARN_PIXEL_BGRA: return pixel_value::rgba(b, g, r, a);
    case ZARN_PIXEL_RGB: return pixel_value::rgba(r, g, b, 0);
    case ZARN_PIXEL_BGR: return pixel_value::rgba(b, g, r, 0);
    default: return {};
    }
}

void paint_state_changed(editor &e)
{
    desktop &d = current_desktop();
    // Goes over every item, so the check of the tool put down is removed as well.
    for (const auto &t : tool_commands)
        d.set_command_checked(t.command, e.paint.tool == t.tool);
    d.set_preview_tool(static_cast<int>(e.paint.tool));
    d.paint_changed(static_cast<int>(e.paint.tool), e.paint.brush_size, shown_colour(e, false),
                    shown_colour(e, true));
}

void choose_tool(editor &e, paint_tool tool)
{
    // A gesture left open would be carried on by the next move with the new tool.
    if (e.tools.pressed)
        end_gesture(e);
    // Choosing the tool in hand gives `none`; command_tool_cancel relies on this to put the tool
    // down.
    const paint_tool now = e.paint.tool == tool ? paint_tool::none : tool;
    // Leaving Select settles a floating selection first, the same way Enter does, and only then
    // clears the selection.
    if (now != paint_tool::select && floating_active(e))
        drop_selection(e);
    if (now != paint_tool::select)
        clear_selection(e);
    e.paint.tool = now;
    if (now != paint_tool::none && e.origin_mode)
        preview_set_origin_mode(e, false);
    paint_state_changed(e);
}

void tool_press(editor &e, const pointer_event &p)
{
    tool_session &s = e.tools;
    // A second button pressed during a gesture is ignored, so the gesture keeps its first button
    // and starting point.
    if (e.paint.tool == paint_tool::none || s.pressed)
        return;
    const std::optional<frame_pixels> f = current_pixels(e);
    if (!f)
        return;
    s.pressed = true;
    s.right = p.right;
    s.recorded = false;
    // tool_move compares this with the current frame's image to notice that the frame has changed
    // under the gesture.
    s.image = current_frame(e)->image;
    s.start_x = s.last_x = p.x;
    s.start_y = s.last_y = p.y;
    // Alt picks with any tool in hand. This is decided at the press and holds until the release,
    // even if Alt is let go earlier.
    s.picking = e.paint.tool == paint_tool::eyedropper || p.alt;
    if (s.picking) {
        pick(e, p);
        return;
    }
    if (e.paint.tool == paint_tool::select) {
        select_press(e, p);
        return;
    }
    if (refuse_format(*f)) {
        // The gesture is taken back, so the moves and the release that follow do nothing.
        s.pressed = false;
        return;
    }
    // Holds a value here: the formats refuse_format lets through are the ones paint_value handles.
    const std::optional<pixel_value> v = stroke_value(e, *f, p.right);
    const int size = e.paint.brush_size;
    switch (e.paint.tool) {
    case paint_tool::pencil:
    case paint_tool::eraser: {
        // Without Shift the line starts and ends at the press, a single dab of the brush. With
        // Shift it starts where the last pencil or eraser stroke ended, provided that was on the
        // same image.
        int x0 = p.x, y0 = p.y;
        if (p.shift && s.last_painted && s.painted_image == s.image)
            std::tie(x0, y0) = *s.last_painted;
        paint_once(e, f->buffer, line_bound(x0, y0, p.x, p.y, size),
                   [&] { return draw_line(f->buffer, x0, y0, p.x, p.y, size, *v); });
        s.last_painted = {p.x, p.y};
        s.painted_image = s.image;
        break;
    }
    case paint_tool::fill:
        // Where there is no pixel, value_or makes the two sides equal, so a click outside is
        // skipped just like one on a pixel that already has the value. Neither leaves an undo
        // step.
        if (pick_value(f->buffer, p.x, p.y).value_or(*v) != *v) {
            // Recorded before the fill writes, so that the step holds the unfilled frame.
            record_edit(e, edit_name(paint_tool::fill));
            preview_patch(e, flood_fill(f->buffer, p.x, p.y, *v));
        }
        // A fill is complete at the press; dragging on does not fill again.
        end_gesture(e);
        break;
    case paint_tool::line:
    case paint_tool::rectangle: draw_shape(e, *f, p); break;
    default: break;
    }
}

void tool_move(editor &e, const pointer_event &p)
{
    tool_session &s = e.tools;
    if (!s.pressed)
        return;
    const std::optional<frame_pixels> f = current_pixels(e);
    // The frame went (playback, an undo): the gesture ends where it was.
    if (!f || current_frame(e)->image != s.image) {
        end_gesture(e);
        return;
    }
    if (s.picking) {
        pick(e, p);
        return;
    }
    if (e.paint.tool == paint_tool::select) {
        select_move(e, p);
        return;
    }
    // Still on the same pixel, so there is nothing new to draw.
    if (p.x == s.last_x && p.y == s.last_y)
        return;
    const int size = e.paint.brush_size;
    if (e.paint.tool == paint_tool::pencil || e.paint.tool == paint_tool::eraser) {
        const std::optional<pixel_value> v = stroke_value(e, *f, s.right);
        if (!v)
            return;
        // Drawn from the last point rather than as a dab at this one, so a fast drag leaves no
        // gaps.
        paint_once(e, f->buffer, line_bound(s.last_x, s.last_y, p.x, p.y, size),
                   [&] { return draw_line(f->buffer, s.last_x, s.last_y, p.x, p.y, size, *v); });
        s.last_painted = {p.x, p.y};
    } else if (e.paint.tool == paint_tool::line || e.paint.tool == paint_tool::rectangle) {
        draw_shape(e, *f, p);
    }
    s.last_x = p.x;
    s.last_y = p.y;
}

void tool_release(editor &e, const pointer_event &p)
{
    tool_session &s = e.tools;
    if (!s.pressed)
        return;
    // A release at a point no move reported is first painted like a move. A pick is not repeated
    // here. tool_move may already have ended the gesture; ending it twice only clears the same
    // fields again.
    if (!s.picking && e.paint.tool == paint_tool::select) {
        select_release(e, p);
    } else if (!s.picking && (p.x != s.last_x || p.y != s.last_y)) {
        tool_move(e, p);
    }
    end_gesture(e);
}

void command_tool_pencil(editor &e) { choose_tool(e, paint_tool::pencil); }
void command_tool_eraser(editor &e) { choose_tool(e, paint_tool::eraser); }
void command_tool_eyedropper(editor &e) { choose_tool(e, paint_tool::eyedropper); }
void command_tool_fill(editor &e) { choose_tool(e, paint_tool::fill); }
void command_tool_line(editor &e) { choose_tool(e, paint_tool::line); }
void command_tool_rectangle(editor &e) { choose_tool(e, paint_tool::rectangle); }
void command_tool_select(editor &e) { choose_tool(e, paint_tool::select); }

void command_larger_brush(editor &e)
{
    e.paint.brush_size = std::clamp(e.paint.brush_size + 1, min_brush_size, max_brush_size);
    paint_state_changed(e);
}

void command_smaller_brush(editor &e)
{
    e.paint.brush_size = std::clamp(e.paint.brush_size - 1, min_brush_size, max_brush_size);
    paint_state_changed(e);
}

void command_tool_cancel(editor &e)
{
    if (e.tools.pressed)
        end_gesture(e);
    // choose_tool is reached only when cancel_selection had nothing to cancel, so Escape undoes
    // one thing at a time.
    if (!cancel_selection(e) && e.paint.tool != paint_tool::none)
        choose_tool(e, e.paint.tool);
}

void command_tool_commit(editor &e) { drop_selection(e); }

} // namespace zarn
