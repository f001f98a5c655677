#include "app/palette_panel.h"

#include "app/document_state.h"
#include "doc/animation.h"
#include "doc/image_ref.h"
#include "formats/quake/game_palette.h"
#include "ui/dialog_host.h"
#include "ui/palette_editor.h"

#include <utility>

namespace zarn {
namespace {

constexpr uint32_t opaque_black = 0xFF000000u;

uint32_t argb_of(const rgba_palette &c)
{
    return uint32_t{c.alpha} << 24 | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

// Whether the current frame is 8-bit paletted, and its palette (which may
// be empty); false for any other frame, and for none.
bool indexed_palette(editor &e, image_palette &palette)
{
    const anim_frame *frame = current_frame(e);
    if (!frame)
        return false;
    const image_view view(frame->image);
    if (view.format() != ZARN_PIXEL_INDEX)
        return false;
    palette = view.palette();
    return true;
}

// As the preview decides it: the colours match the game's, alpha aside
// (a palette.lmp has none, a sprite's 255 is clear).
bool is_game_palette(const image_palette &palette)
{
    if (palette.count != 256)
        return false;
    const rgba_palette *game = game_palette();
    for (int i = 0; i < 256; ++i)
        if ((argb_of(palette.entries[i]) & 0xFFFFFFu) != (argb_of(game[i]) & 0xFFFFFFu))
            return false;
    return true;
}

uint32_t entry_or_black(const palette_panel_contents &c, int index)
{
    return index >= 0 && index < static_cast<int>(c.swatches.size())
               ? c.swatches[size_t(index)].argb
               : opaque_black;
}

} // namespace

std::string paint_colour_text(const palette_panel_contents &c, bool background)
{
    const uint32_t argb = background ? c.background : c.foreground;
    const unsigned alpha = argb >> 24, red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF,
                   blue = argb & 0xFF;
    if (!c.indexed) {
        std::string text = format_text("#%02X%02X%02X", red, green, blue);
        return alpha == 255 ? text : text + format_text(", alpha %u", alpha);
    }
    const int index = background ? c.background_index : c.foreground_index;
    if (index < 0 || index >= static_cast<int>(c.swatches.size()))
        return format_text("%d (past the palette)", index);
    const palette_swatch &s = c.swatches[size_t(index)];
    std::string text = format_text("%d (%u, %u, %u)", index, red, green, blue);
    if (s.transparent)
        text += " clear";
    else if (s.fullbright)
        text += " fullbright";
    return text;
}

palette_panel_contents palette_panel_read(editor &e)
{
    palette_panel_contents c;
    if (e.busy())
        return c;
    image_palette palette;
    c.indexed = indexed_palette(e, palette);
    if (c.indexed) {
        c.game_palette = is_game_palette(palette);
        for (int i = 0; i < palette.count; ++i) {
            const uint32_t argb = argb_of(palette.entries[i]);
            c.swatches.push_back({argb,
                                  c.game_palette && i >= fullbright_first && i <= fullbright_last,
                                  argb >> 24 == 0});
        }
        c.foreground_index = e.paint.foreground_index;
        c.background_index = e.paint.background_index;
        c.foreground = entry_or_black(c, c.foreground_index);
        c.background = entry_or_black(c, c.background_index);
        return c;
    }
    // A quick choice of the colours the game knows; none of them glows in
    // a true-colour picture.
    const rgba_palette *game = game_palette();
    for (int i = 0; i < 256; ++i) {
        const uint32_t argb = argb_of(game[i]);
        c.swatches.push_back({argb, false, argb >> 24 == 0});
    }
    c.foreground = e.paint.foreground_argb;
    c.background = e.paint.background_argb;
    return c;
}

void palette_panel_refresh(editor &e)
{
    if (e.busy())
        return;
    const palette_panel_contents c = palette_panel_read(e);
    current_desktop().paint_changed(static_cast<int>(e.paint.tool), e.paint.brush_size,
                                    c.foreground, c.background);
}

void palette_panel_choose(editor &e, int swatch, bool background)
{
    if (e.busy())
        return;
    const palette_panel_contents c = palette_panel_read(e);
    if (swatch < 0 || swatch >= static_cast<int>(c.swatches.size()))
        return;
    if (c.indexed)
        (background ? e.paint.background_index : e.paint.foreground_index) = swatch;
    else
        (background ? e.paint.background_argb : e.paint.foreground_argb) =
            c.swatches[size_t(swatch)].argb;
    palette_panel_refresh(e);
}

void palette_panel_choose_colour(editor &e, bool background)
{
    if (e.busy())
        return;
    image_palette palette;
    if (indexed_palette(e, palette))
        return;
    uint32_t &argb = background ? e.paint.background_argb : e.paint.foreground_argb;
    colour_choice choice{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb), e.config.custom_colours};
    const bool ok = current_dialogs().run(choice);
    // The chooser's custom colours are kept whatever it answered.
    e.config.custom_colours = choice.custom_colours;
    if (!ok)
        return;
    argb = opaque_black | uint32_t{choice.red} << 16 | uint32_t{choice.green} << 8 | choice.blue;
    palette_panel_refresh(e);
}

void command_swap_colours(editor &e)
{
    if (e.busy())
        return;
    image_palette palette;
    if (indexed_palette(e, palette))
        std::swap(e.paint.foreground_index, e.paint.background_index);
    else
        std::swap(e.paint.foreground_argb, e.paint.background_argb);
    palette_panel_refresh(e);
}

} // namespace zarn
