#include "app/panels.h"

#include "app/palette_panel.h"
#include "doc/image_ref.h"

#include <cstring>

namespace zarn {
namespace {

uint32_t argb_of(const rgba_palette &e)
{
    return uint32_t{e.alpha} << 24 | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
}

// An indexed frame's indices and palette, read in place: nothing of the
// frame is converted.
bool read_indexed(thumbnail_source &s, const image_view &frame, const pixel_buffer &indices)
{
    const image_palette palette = frame.palette();
    if (palette.count <= 0)
        return false;
    s.indices.resize(static_cast<size_t>(indices.width) * static_cast<size_t>(indices.height));
    for (int y = 0; y < indices.height; ++y)
        std::memcpy(&s.indices[static_cast<size_t>(y) * static_cast<size_t>(indices.width)],
                    indices.at(0, y), static_cast<size_t>(indices.width));
    s.palette.resize(static_cast<size_t>(palette.count));
    for (size_t i = 0; i < s.palette.size(); ++i) {
        s.palette[i] = argb_of(palette.entries[i]);
        if (s.palette[i] >> 24 == 0)
            s.palette_transparent = true;
    }
    return true;
}

// Any other frame through a copy made RGBA, so the frame itself keeps its format.
bool read_true_colour(thumbnail_source &s, uint32_t image)
{
    image_ref copy = image_ref::copy_of(image);
    if (!copy || !copy.convert(ZARN_PIXEL_RGBA))
        return false;
    const pixel_buffer rgba = copy.pixels();
    if (rgba.empty() || rgba.width != s.width || rgba.height != s.height)
        return false;
    s.colours.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    uint32_t *out = s.colours.data();
    for (int y = 0; y < rgba.height; ++y) {
        const uint8_t *p = rgba.at(0, y);
        for (int x = 0; x < rgba.width; ++x, p += 4)
            *out++ = argb_of({p[0], p[1], p[2], p[3]});
    }
    return true;
}

} // namespace

panel_state current_panel_state(const editor &e)
{
    panel_state s;
    s.revision = e.revision;
    s.group = e.cur_group;
    s.frame = e.cur_frame;
    s.frames_shown = e.config.frames_panel != 0;
    s.browser_shown = e.config.browser_panel != 0 && several_groups(e);
    s.palette_shown = e.config.palette_panel != 0;
    return s;
}

void panels_refresh(editor &e)
{
    if (e.busy() || e.panels_held > 0)
        return;
    current_desktop().update_panels(current_panel_state(e));
    // The painting colours as the frame now on screen shows them.
    palette_panel_refresh(e);
}

std::shared_ptr<const thumbnail_source> frame_thumbnail_source(editor &e, int group, int frame)
{
    if (e.busy() || group < 0 || group >= e.document.group_count || !e.document.groups)
        return nullptr;
    const anim_group &g = e.document.groups[group];
    if (frame < 0 || frame >= g.frame_count || !g.frames)
        return nullptr;
    const uint32_t image = g.frames[frame].image;
    const image_view view(image);
    const pixel_buffer pixels = view.pixels();
    if (pixels.empty())
        return nullptr;
    auto s = std::make_shared<thumbnail_source>();
    s->width = pixels.width;
    s->height = pixels.height;
    const bool read = view.format() == ZARN_PIXEL_INDEX ? read_indexed(*s, view, pixels)
                                                        : read_true_colour(*s, image);
    return read ? s : nullptr;
}

} // namespace zarn
