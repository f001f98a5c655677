#include "app/preview.h"

#include "app/command_ids.h"
#include "app/document_state.h"
#include "app/panels.h"
#include "app/pixel_readout.h"
#include "app/selection_tool.h"
#include "doc/animation.h"
#include "doc/frame_image.h"
#include "doc/image_ref.h"
#include "doc/prop_list.h"
#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"

#include <algorithm>
#include <cstdlib>

namespace zarn {
namespace {

constexpr uint32_t opaque = 0xFF000000u;

uint32_t argb(const uint8_t *rgba)
{
    return uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
}

// The bound indexed image's indices and palette, read before the colours
// replace them; false when it is not an indexed image with a palette.
bool keep_indexed_values(preview_picture &p, size_t count)
{
    if (zarn_api.get_format() != ZARN_PIXEL_INDEX || !zarn_api.convert_palette(ZARN_PIXEL_RGBA))
        return false;
    const uint8_t *indices = zarn_api.get_data();
    const uint8_t *palette = zarn_api.get_palette();
    const int entries = zarn_api.get_palette_count();
    if (!indices || !palette || entries <= 0 || zarn_api.get_palette_format() != ZARN_PIXEL_RGBA)
        return false;
    p.indices.assign(indices, indices + count);
    p.palette.resize(static_cast<size_t>(entries < 256 ? entries : 256));
    for (size_t i = 0; i < p.palette.size(); ++i) {
        p.palette[i] = argb(palette + i * 4);
        if (p.palette[i] >> 24 == 0)
            p.palette_transparent = true;
    }
    const rgba_palette *game = game_palette();
    p.game_palette = p.palette.size() == 256;
    for (size_t i = 0; p.game_palette && i < 256; ++i)
        p.game_palette =
            (p.palette[i] & 0xFFFFFFu) ==
            (uint32_t{game[i].red} << 16 | uint32_t{game[i].green} << 8 | game[i].blue);
    return true;
}

// An indexed pixel is see-through where its palette entry is clear (a
// sprite's index 255, a paletted PNG's transparent colour); a partly clear
// entry means nothing to the game, which draws it solid.
uint32_t entry_alpha(const preview_picture &p, uint8_t index)
{
    return index < p.palette.size() && p.palette[index] >> 24 == 0 ? 0 : opaque;
}

bool has_origin(const anim_frame &frame)
{
    return prop_find(&frame.props, prop_names::origin_x) != 0 &&
           prop_find(&frame.props, prop_names::origin_y) != 0;
}

// `neighbour` as the onion skin draws it, copied into the bound image: see-
// through where the game sees through it, its origin on `current`'s.
bool onion_layer_of(const anim_frame &neighbour, const anim_frame &current, onion_layer &layer)
{
    if (!zarn_api.copy_image(neighbour.image))
        return false;
    layer.width = zarn_api.get_width();
    layer.height = zarn_api.get_height();
    if (layer.width <= 0 || layer.height <= 0)
        return false;
    const size_t count = static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height);
    preview_picture indexed_values;
    const bool indexed = keep_indexed_values(indexed_values, count);
    const int format = zarn_api.get_format();
    const bool alpha = format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA;
    if (!zarn_api.convert(32))
        return false;
    const uint8_t *rgba = zarn_api.get_data();
    if (!rgba)
        return false;
    layer.pixels.resize(count);
    for (size_t i = 0; i < count; ++i, rgba += 4) {
        const uint32_t colour = argb(rgba);
        if (indexed)
            layer.pixels[i] =
                entry_alpha(indexed_values, indexed_values.indices[i]) | (colour & 0xFFFFFFu);
        else
            layer.pixels[i] = alpha ? colour : opaque | colour;
    }
    if (has_origin(neighbour) && has_origin(current)) {
        layer.offset_x = prop_get_int(&current.props, prop_names::origin_x) -
                         prop_get_int(&neighbour.props, prop_names::origin_x);
        layer.offset_y = prop_get_int(&current.props, prop_names::origin_y) -
                         prop_get_int(&neighbour.props, prop_names::origin_y);
    }
    return true;
}

// The previous and next frames of the current group, wrapping round as the
// animation does; in a group of two they are one frame, drawn once.
void add_onion_layers(editor &e, const anim_frame &current, preview_picture &p)
{
    const anim_group &group = e.document.groups[e.cur_group];
    const int count = group.frame_count;
    if (!e.config.onion_skin || e.alpha_view || count < 2)
        return;
    const int previous = (e.cur_frame + count - 1) % count, next = (e.cur_frame + 1) % count;
    for (int index : {previous, next}) {
        if (index == next && next == previous && !p.onion.empty())
            break;
        onion_layer layer;
        if (onion_layer_of(group.frames[index], current, layer))
            p.onion.push_back(std::move(layer));
    }
}

// A true-colour frame read where it lies, with no copy of it converted to
// RGBA on the way: a large picture then costs the preview one picture, not
// three. Null for what only the copy can show (an indexed frame, a filter's
// preview, the alpha view).
std::shared_ptr<preview_picture> true_colour_picture(editor &e, const anim_frame &frame)
{
    if (e.preview_filter || e.alpha_view)
        return nullptr;
    const image_view view(frame.image);
    const int format = view.format();
    const bool alpha = format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA;
    const bool bgr = format == ZARN_PIXEL_BGR || format == ZARN_PIXEL_BGRA;
    if (!alpha && format != ZARN_PIXEL_RGB && format != ZARN_PIXEL_BGR)
        return nullptr;
    const pixel_buffer buffer = view.pixels();
    if (buffer.empty() || buffer.bytes_per_pixel != (alpha ? 4 : 3))
        return nullptr;
    auto p = std::make_shared<preview_picture>();
    p->width = buffer.width;
    p->height = buffer.height;
    const size_t count = static_cast<size_t>(p->width) * static_cast<size_t>(p->height);
    p->frame_alpha = alpha;
    p->transparency = e.config.transparency_grid && alpha;
    // Kept apart only where `pixels` lose what the readout shows.
    const bool keep_colours = alpha && !p->transparency;
    p->pixels.resize(count);
    if (keep_colours)
        p->colours.resize(count);
    const int red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    const uint32_t solid = p->transparency ? 0 : opaque;
    for (int y = 0; y < p->height; ++y) {
        const uint8_t *from = buffer.at(0, y);
        uint32_t *to = p->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(p->width);
        if (alpha) {
            for (int x = 0; x < p->width; ++x, from += 4)
                to[x] = uint32_t{from[3]} << 24 | uint32_t{from[red]} << 16 |
                        uint32_t{from[1]} << 8 | from[blue];
            if (keep_colours)
                std::copy(to, to + p->width,
                          p->colours.begin() + static_cast<ptrdiff_t>(to - p->pixels.data()));
            if (solid)
                for (int x = 0; x < p->width; ++x)
                    to[x] |= solid;
        } else {
            for (int x = 0; x < p->width; ++x, from += 3)
                to[x] = opaque | uint32_t{from[red]} << 16 | uint32_t{from[1]} << 8 | from[blue];
        }
    }
    p->origin_x = prop_get_int(&frame.props, "Origin X");
    p->origin_y = prop_get_int(&frame.props, "Origin Y");
    // The neighbours are copied into an image of the preview's own, bound
    // while they are.
    const uint32_t scratch = zarn_api.gen_image();
    add_onion_layers(e, frame, *p);
    zarn_api.delete_image(scratch);
    return p;
}

} // namespace

std::shared_ptr<preview_picture> build_preview_picture(editor &e)
{
    anim_frame *frame = current_frame(e);
    if (!frame)
        return nullptr;
    if (std::shared_ptr<preview_picture> direct = true_colour_picture(e, *frame))
        return direct;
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
        const bool indexed = keep_indexed_values(*p, count);
        const int format = zarn_api.get_format();
        p->frame_alpha = format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA;
        // Seen as the game sees it: in an indexed frame the pixels whose
        // palette entry is clear, in a true-colour frame its alpha. The
        // alpha view shows the alpha itself instead.
        p->transparency = e.config.transparency_grid && !e.alpha_view &&
                          (indexed ? p->palette_transparent : p->frame_alpha);
        if (e.alpha_view) {
            // The alpha as grey levels; 255 (white) where the frame has none.
            uint8_t *alpha = image_extract_alpha();
            if (alpha) {
                for (size_t i = 0; i < count; ++i)
                    p->pixels[i] = opaque | alpha[i] * 0x010101u;
                std::free(alpha);
            }
        }
        if (zarn_api.convert(32)) {
            // Kept apart only where `pixels` lose what the readout shows.
            const bool keep_colours =
                !indexed && (e.alpha_view || (p->frame_alpha && !p->transparency));
            const uint8_t *rgba = zarn_api.get_data();
            if (rgba && keep_colours)
                p->colours.resize(count);
            for (size_t i = 0; rgba && i < count; ++i, rgba += 4) {
                const uint32_t colour = argb(rgba);
                if (keep_colours)
                    p->colours[i] = colour;
                if (e.alpha_view)
                    continue;
                if (!p->transparency)
                    p->pixels[i] = opaque | colour; // drawn opaque, as without the grid
                else if (indexed)
                    p->pixels[i] = entry_alpha(*p, p->indices[i]) | (colour & 0xFFFFFFu);
                else
                    p->pixels[i] = colour;
            }
        }
        p->origin_x = prop_get_int(&frame->props, "Origin X");
        p->origin_y = prop_get_int(&frame->props, "Origin Y");
        add_onion_layers(e, *frame, *p);
        picture = std::move(p);
    }
    zarn_api.delete_image(scratch);
    return picture;
}

std::string normal_status_text(const editor &e)
{
    if (frame_ok(e))
        return format_text("Frame %i of %i", e.cur_frame + 1,
                           e.document.groups[e.cur_group].frame_count);
    return e.document.group_count > 0 ? "Current group contains no frames." : "Ready.";
}

float fitting_zoom(const editor &e)
{
    if (!frame_ok(e) || !e.shown_picture)
        return 1.0f;
    const preview_size view = current_desktop().preview_view_size();
    return fit_zoom(e.shown_picture->width, e.shown_picture->height, view.width, view.height);
}

void preview_refresh(editor &e)
{
    desktop &d = current_desktop();
    d.set_preview_zoom(e.zoom);
    d.set_pixel_grid(e.config.pixel_grid != 0);
    if (e.busy()) {
        // The worker owns DevIL and the document until it ends.
        e.refresh_pending = true;
        return;
    }
    e.refresh_pending = false;
    const bool built = e.document_settling > 0 && e.shown_revision == e.revision &&
                       e.shown_group == e.cur_group && e.shown_frame == e.cur_frame;
    if (!built) {
        e.shown_picture = build_preview_picture(e);
        e.shown_revision = e.revision;
        e.shown_group = e.cur_group;
        e.shown_frame = e.cur_frame;
        d.show_preview(e.shown_picture);
    }
    // The outline belongs to the frame it was drawn on: another frame shows none.
    show_selection_outline(e);
    d.set_status_text(normal_status_text(e));
    panels_refresh(e);
}

void preview_patch(editor &e, const pixel_rect &area)
{
    if (area.empty() || e.busy())
        return;
    anim_frame *frame = current_frame(e);
    preview_picture *p = e.shown_picture.get();
    if (!frame)
        return;
    const image_view view(frame->image);
    const pixel_buffer buffer = view.pixels();
    const int format = view.format();
    const bool indexed = format == ZARN_PIXEL_INDEX;
    const size_t count = p ? static_cast<size_t>(p->width) * static_cast<size_t>(p->height) : 0;
    // The picture must be this frame's, as build_preview_picture made it.
    const bool fits =
        p && !buffer.empty() && !e.alpha_view && !e.preview_filter && p->width == buffer.width &&
        p->height == buffer.height && p->pixels.size() == count &&
        (!indexed || p->indices.size() == count) &&
        (p->colours.empty() || p->colours.size() == count) &&
        (format == ZARN_PIXEL_INDEX || format == ZARN_PIXEL_RGB || format == ZARN_PIXEL_BGR ||
         format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA);
    if (!fits) {
        preview_refresh(e);
        return;
    }
    const pixel_rect r = clipped(area, buffer);
    const bool alpha = format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA;
    const bool bgr = format == ZARN_PIXEL_BGR || format == ZARN_PIXEL_BGRA;
    for (int y = r.y; y < r.bottom(); ++y) {
        const uint8_t *from = buffer.at(r.x, y);
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(p->width);
        for (int x = r.x; x < r.right(); ++x, from += buffer.bytes_per_pixel) {
            const size_t i = row + static_cast<size_t>(x);
            if (indexed) {
                p->indices[i] = from[0];
                const uint32_t colour = from[0] < p->palette.size() ? p->palette[from[0]] : opaque;
                p->pixels[i] =
                    (p->transparency ? entry_alpha(*p, from[0]) : opaque) | (colour & 0xFFFFFFu);
                continue;
            }
            const uint8_t red = bgr ? from[2] : from[0], blue = bgr ? from[0] : from[2];
            const uint32_t colour = (alpha ? uint32_t{from[3]} << 24 : opaque) |
                                    uint32_t{red} << 16 | uint32_t{from[1]} << 8 | blue;
            if (!p->colours.empty())
                p->colours[i] = colour;
            p->pixels[i] = p->transparency ? colour : opaque | colour;
        }
    }
    current_desktop().repaint_preview(r.x, r.y, r.width, r.height);
}

void preview_pointer_moved(editor &e, std::optional<image_point> pixel)
{
    const preview_picture *p = e.shown_picture.get();
    current_desktop().set_pointer_readout(pixel && p ? pixel_readout_text(*p, pixel->x, pixel->y)
                                                     : std::string());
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
    record_edit(e, "Place Origin");
    anim_frame *frame = current_frame(e);
    prop_set(&frame->props, "Origin X", x, 0);
    prop_set(&frame->props, "Origin Y", y, 0);
    current_desktop().set_preview_origin(x, y);
}

} // namespace zarn
