#include "app/panels.h"

#include "imaging/host_api.h"

#include <utility>

namespace zarn {
namespace {

uint32_t argb_of(const uint8_t *entry, int format)
{
    uint32_t r = entry[0], g = entry[1], b = entry[2], a = 255;
    if (format == ZARN_PIXEL_BGR || format == ZARN_PIXEL_BGRA)
        std::swap(r, b);
    if (format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA)
        a = entry[3];
    return a << 24 | r << 16 | g << 8 | b;
}

// The bound indexed image's indices and palette, read in place: nothing of
// the frame is converted.
bool read_indexed(thumbnail_source &s, size_t count)
{
    const uint8_t *indices = zarn_api.get_data();
    const uint8_t *palette = zarn_api.get_palette();
    const int format = zarn_api.get_palette_format();
    const int entry_size = format >> 3;
    const int entries = zarn_api.get_palette_count();
    if (!indices || !palette || entries <= 0 || (entry_size != 3 && entry_size != 4))
        return false;
    s.indices.assign(indices, indices + count);
    s.palette.resize(static_cast<size_t>(entries < 256 ? entries : 256));
    for (size_t i = 0; i < s.palette.size(); ++i) {
        s.palette[i] = argb_of(palette + i * entry_size, format);
        if (s.palette[i] >> 24 == 0)
            s.palette_transparent = true;
    }
    return true;
}

// Any other frame through a copy made RGBA, so the frame itself keeps its format.
bool read_true_colour(thumbnail_source &s, uint32_t image, size_t count)
{
    const uint32_t scratch = zarn_api.gen_image();
    bool ok = zarn_api.copy_image(image) && zarn_api.convert(ZARN_PIXEL_RGBA);
    const uint8_t *rgba = ok ? zarn_api.get_data() : nullptr;
    if (rgba) {
        s.colours.resize(count);
        for (size_t i = 0; i < count; ++i)
            s.colours[i] = argb_of(rgba + i * 4, ZARN_PIXEL_RGBA);
    }
    zarn_api.delete_image(scratch);
    return rgba != nullptr;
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
    return s;
}

void panels_refresh(editor &e)
{
    if (e.busy())
        return;
    current_desktop().update_panels(current_panel_state(e));
}

std::shared_ptr<const thumbnail_source> frame_thumbnail_source(editor &e, int group, int frame)
{
    if (e.busy() || group < 0 || group >= e.document.group_count || !e.document.groups)
        return nullptr;
    const anim_group &g = e.document.groups[group];
    if (frame < 0 || frame >= g.frame_count || !g.frames)
        return nullptr;
    const uint32_t image = g.frames[frame].image;
    zarn_api.bind_image(image);
    auto s = std::make_shared<thumbnail_source>();
    s->width = zarn_api.get_width();
    s->height = zarn_api.get_height();
    if (s->width <= 0 || s->height <= 0)
        return nullptr;
    const size_t count = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
    const bool read = zarn_api.get_format() == ZARN_PIXEL_INDEX ? read_indexed(*s, count)
                                                                 : read_true_colour(*s, image, count);
    return read ? s : nullptr;
}

} // namespace zarn
