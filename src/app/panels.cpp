#include "app/panels.h"

#include "app/palette_panel.h"
#include "doc/image_ref.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zarn {
namespace {

uint32_t argb_of(const rgba_palette &e)
{
    return uint32_t{e.alpha} << 24 | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
}

// A frame larger than this on its longer side is sampled down to it on the
// way out: a copy of an 8,000 × 8,000 picture would cost as much memory as
// the picture, and a thumbnail (64 pixels, averaging at most 4 × 4 samples
// a pixel) reads no more than 256 across; twice that leaves room.
constexpr int largest_source = 512;

// Which of the frame's columns (or rows) each of the source's `count` reads.
std::vector<int> sampled(int frame_size, int count)
{
    std::vector<int> at(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        at[static_cast<size_t>(i)] = static_cast<int>(int64_t{i} * frame_size / count);
    return at;
}

struct sampling {
    std::vector<int> columns, rows;
};

// The source's size for a frame of `width` × `height`, and where it samples.
sampling sized_source(thumbnail_source &s, int width, int height)
{
    const int longer = std::max(width, height);
    s.width = width;
    s.height = height;
    if (longer > largest_source) {
        s.width = std::max(1, static_cast<int>(int64_t{width} * largest_source / longer));
        s.height = std::max(1, static_cast<int>(int64_t{height} * largest_source / longer));
    }
    return {sampled(width, s.width), sampled(height, s.height)};
}

// An indexed frame's indices and palette, read in place: nothing of the
// frame is converted.
bool read_indexed(thumbnail_source &s, const image_view &frame, const pixel_buffer &indices)
{
    const image_palette palette = frame.palette();
    if (palette.count <= 0)
        return false;
    const sampling at = sized_source(s, indices.width, indices.height);
    s.indices.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    uint8_t *out = s.indices.data();
    for (int y : at.rows) {
        const uint8_t *row = indices.at(0, y);
        for (int x : at.columns)
            *out++ = row[x];
    }
    s.palette.resize(static_cast<size_t>(palette.count));
    for (size_t i = 0; i < s.palette.size(); ++i) {
        s.palette[i] = argb_of(palette.entries[i]);
        if (s.palette[i] >> 24 == 0)
            s.palette_transparent = true;
    }
    return true;
}

// The colours of RGB, BGR, RGBA or BGRA bytes, read in place.
void read_colours(thumbnail_source &s, const pixel_buffer &pixels, int format)
{
    const bool alpha = format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA;
    const bool bgr = format == ZARN_PIXEL_BGR || format == ZARN_PIXEL_BGRA;
    const int red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    const sampling at = sized_source(s, pixels.width, pixels.height);
    s.colours.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    uint32_t *out = s.colours.data();
    for (int y : at.rows)
        for (int x : at.columns) {
            const uint8_t *p = pixels.at(x, y);
            *out++ = argb_of({p[red], p[1], p[blue], alpha ? p[3] : uint8_t{255}});
        }
}

// Any other frame's colours: RGB and RGBA bytes (either order) in place,
// the rarer layouts through a copy made RGBA, so the frame itself keeps its
// format.
bool read_true_colour(thumbnail_source &s, const image_view &frame, const pixel_buffer &pixels)
{
    const int format = frame.format();
    const int bytes = format == ZARN_PIXEL_RGBA || format == ZARN_PIXEL_BGRA ? 4 : 3;
    if ((format == ZARN_PIXEL_RGB || format == ZARN_PIXEL_BGR || bytes == 4) &&
        pixels.bytes_per_pixel == bytes) {
        read_colours(s, pixels, format);
        return true;
    }
    image_ref copy = image_ref::copy_of(frame.id());
    if (!copy || !copy.convert(ZARN_PIXEL_RGBA))
        return false;
    const pixel_buffer rgba = copy.pixels();
    if (rgba.empty() || rgba.width != pixels.width || rgba.height != pixels.height ||
        rgba.bytes_per_pixel != 4)
        return false;
    read_colours(s, rgba, ZARN_PIXEL_RGBA);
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
    if (e.busy() || e.document_settling > 0)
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
    const bool read = view.format() == ZARN_PIXEL_INDEX ? read_indexed(*s, view, pixels)
                                                        : read_true_colour(*s, view, pixels);
    return read ? s : nullptr;
}

} // namespace zarn
