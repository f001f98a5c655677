// The painting tools through the scripted desktop: strokes, picks, fills,
// shapes and the selection on small 8-bit and RGBA frames made here, byte
// for byte, with their undo steps.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/paint_tools.h"
#include "app/preview.h"
#include "app/selection_tool.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "imaging/host_api.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

// Each test builds a small frame with make_frame, sends it pointer events through stroke or
// commands through run_command, and compares the frame's bytes with a copy in which the test has
// painted the expected pixels itself. The editor e holds the document, the tool, the colours and
// the undo history, while desk records what the shell shows: menu texts, repaints, clipboard,
// selection. make_frame has to come first, since it also sets bytes_per_pixel, which value, set
// and at rely on. Tests on shell_paint_formats run once for an indexed and once for an RGBA frame;
// those on shell_paint choose their own formats.
constexpr int width = 8, height = 6;

// Entry i is (i, 255 - i, i / 2); 255, when `hole`, is see-through.
std::vector<rgba_palette> test_palette(bool hole)
{
    // The red byte alone makes each entry different, so a colour taken from this palette leads
    // back to one index: entry 210 is (210, 45, 105).
    std::vector<rgba_palette> p(256);
    for (int i = 0; i < 256; ++i)
        p[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2),
                255};
    if (hole)
        p[255].alpha = 0;
    return p;
}

// Reads the palette of whichever image is bound, so the caller binds first. A null palette gives
// an empty vector, and two of those compare equal.
std::vector<uint8_t> bound_palette_bytes()
{
    const uint8_t *p = zarn_api.get_palette();
    const int count = zarn_api.get_palette_count();
    // The palette format shifted right by three is the size of one entry in bytes.
    const int bytes = zarn_api.get_palette_format() >> 3;
    return p ? std::vector<uint8_t>(p, p + count * bytes) : std::vector<uint8_t>();
}

struct format_case {
    const char *name;
    int format;
    // Used to name the test instances; make_frame works out its own size from the format.
    int bytes;
};
const format_case indexed{"8-bit", ZARN_PIXEL_INDEX, 1};
const format_case rgba{"RGBA", ZARN_PIXEL_RGBA, 4};

class shell_paint : public ::testing::Test {
  protected:
    // One group of one frame of `format`, its pixels a pattern of values
    // below 200 (so 200 and up are free for the colours painted).
    void make_frame(int format, bool hole = true)
    {
        anim_group *group = anim_append_group(&e.document, "g");
        group_set_frame_count(group, 1);
        // The same shift as for palettes: 1 byte for an indexed pixel, 3 for RGB, 4 for RGBA.
        const int bytes = format >> 3;
        std::vector<uint8_t> pixels = pattern_bytes(static_cast<size_t>(width) * height * bytes, 3);
        // The remainder keeps each byte in 0 to 199, so 250 becomes 50. No pixel can then hold
        // 201, 202, 203, 210 to 213 or 255 before a test writes it, and a match is never an
        // accident.
        for (uint8_t &b : pixels)
            b = static_cast<uint8_t>(b % 200);
        // The calls after this act on the bound image. Format and size are settled before
        // set_data, because the buffer was made for exactly that format and size.
        zarn_api.bind_image(group->frames[0].image);
        zarn_api.convert(format);
        zarn_api.enlarge_canvas(width, height);
        zarn_api.set_data(pixels.data());
        if (format == ZARN_PIXEL_INDEX) {
            const std::vector<rgba_palette> p = test_palette(hole);
            zarn_api.set_palette(p.data(), 256);
        }
        bytes_per_pixel = bytes;
        // The document was changed directly here, not by a command, so the list, the picture and
        // the menus are refreshed by hand.
        refresh_group_list(e, 0);
        preview_refresh(e);
        update_menus(e);
        e.paint.foreground_index = 201;
        e.paint.background_index = 202;
        // Four different bytes in each colour would show up a swapped channel, and the
        // background's alpha of 0x80 shows that a stroke stores alpha as it is instead of
        // blending.
        e.paint.foreground_argb = 0xFFC8C9CAu;
        e.paint.background_argb = 0x80D0D1D2u;
    }
    // Looks up group 0, frame 0 on each call, so it must not be used once a test has deleted that
    // frame.
    anim_frame &frame() { return e.document.groups[0].frames[0]; }
    std::vector<uint8_t> bytes() { return frame_bytes(frame()); }
    std::vector<uint8_t> palette_bytes()
    {
        // bound_palette_bytes reads the bound image, which need not be this frame after a tool has
        // run. The frame stays bound afterwards.
        zarn_api.bind_image(frame().image);
        return bound_palette_bytes();
    }
    // The foreground or background as the frame stores it.
    std::vector<uint8_t> value(bool background)
    {
        // These bytes repeat the colours make_frame sets, so a test that changes e.paint has to
        // spell out its own. The integers keep alpha on top but the frame stores it last:
        // 0x80D0D1D2 becomes D0 D1 D2 80. The result is 1 or 4 bytes long and does not fit an RGB
        // frame.
        if (bytes_per_pixel == 1)
            return {static_cast<uint8_t>(background ? 202 : 201)};
        return background ? std::vector<uint8_t>{0xD0, 0xD1, 0xD2, 0x80}
                          : std::vector<uint8_t>{0xC8, 0xC9, 0xCA, 0xFF};
    }
    void set(std::vector<uint8_t> &pixels, int x, int y, const std::vector<uint8_t> &v)
    {
        // Rows are packed without padding: (4, 2) in an RGBA frame starts at byte (2 * 8 + 4) * 4
        // = 80. All of v is copied, so it must be one pixel long or it runs into the next one.
        std::copy(v.begin(), v.end(), pixels.begin() + (y * width + x) * bytes_per_pixel);
    }
    std::vector<uint8_t> at(const std::vector<uint8_t> &pixels, int x, int y)
    {
        // The pixel comes back as a copy, so it can be passed to set on the same buffer.
        auto from = pixels.begin() + (y * width + x) * bytes_per_pixel;
        return {from, from + bytes_per_pixel};
    }
    pointer_event point(int x, int y, bool right = false)
    {
        // No modifier is held to begin with; a test sets shift, ctrl or alt on the event by name.
        return {x, y, right, false, false, false};
    }
    // Plays one whole drag. A single point is a press and a release with no move between them, and
    // the list must not be empty, since front and back need an element.
    void stroke(const std::vector<pointer_event> &points)
    {
        tool_press(e, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            tool_move(e, points[i]);
        tool_release(e, points.back());
    }
    void use(paint_tool tool)
    {
        // Choosing the tool in hand again by its command puts it down, so a test that asks twice
        // for one tool must not choose it twice.
        if (e.paint.tool != tool)
            choose_tool(e, tool);
    }
    std::string undo_text() { return desk->texts[cmd::edit_undo]; }

    // Members are destroyed in reverse order, so the editor goes before the scripted desktop and
    // the game palette it was using.
    desktop_scope desk;
    game_palette_scope game;
    editor e;
    int bytes_per_pixel = 1;
};

class shell_paint_formats : public shell_paint,
                            public ::testing::WithParamInterface<format_case> {};

TEST_P(shell_paint_formats, a_pencil_stroke_writes_the_foreground_there_only_as_one_undo_step)
{
    make_frame(GetParam().format);
    const std::vector<uint8_t> before = bytes(), palette = palette_bytes();
    use(paint_tool::pencil);
    const int shown = desk->pictures_shown;
    // The events skip (2, 1), which has to come from the segment between (1, 1) and (3, 1). With
    // (4, 2) the stroke makes four pixels.
    stroke({point(1, 1), point(3, 1), point(4, 2)});

    std::vector<uint8_t> expected = before;
    for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {3, 1}, {4, 2}})
        set(expected, x, y, value(false));
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(palette_bytes(), palette);
    EXPECT_EQ(undo_text(), "Undo Pencil");
    EXPECT_EQ(e.history.steps(), 1u);
    // The picture shown was patched, not rebuilt, and only the stroke repainted.
    EXPECT_EQ(desk->pictures_shown, shown);
    ASSERT_FALSE(desk->repaints.empty());
    // Each entry is x, y, width, height. The box round the segment (3, 1) to (4, 2) is 2 × 2 = 4
    // pixels, the largest this stroke needs, against 48 for the whole frame.
    for (const std::vector<int> &r : desk->repaints)
        EXPECT_LE(r[2] * r[3], 4) << r[0] << "," << r[1];
    ASSERT_TRUE(e.shown_picture);
    // A picture built from the frame's present pixels is the reference for the one patched during
    // the stroke.
    const std::shared_ptr<preview_picture> fresh = build_preview_picture(e);
    EXPECT_EQ(e.shown_picture->pixels, fresh->pixels);
    EXPECT_EQ(e.shown_picture->indices, fresh->indices);
    // Once the stroke ends the panels read the painted frame again.
    ASSERT_TRUE(desk->panels);
    EXPECT_EQ(desk->panels->revision, e.revision);

    // The right button paints the background, as a second step.
    stroke({point(6, 5, true)});
    set(expected, 6, 5, value(true));
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(e.history.steps(), 2u);

    // One undo for each stroke; the palette must come through both unchanged.
    run_command(e, cmd::edit_undo);
    run_command(e, cmd::edit_undo);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(palette_bytes(), palette);
}

TEST_P(shell_paint_formats, the_patched_picture_is_the_one_a_rebuild_makes_with_every_view)
{
    make_frame(GetParam().format);
    use(paint_tool::pencil);
    // Moves the second pass three rows down, so the passes use rows 0 to 2 and 3 to 5 and neither
    // paints over the other.
    int turn = 0;
    for (int grid : {0, 1}) {
        e.config.transparency_grid = grid;
        // The setting was written straight into the config, so the picture is rebuilt here. The
        // count is read after that, and any further rebuild would come from the strokes.
        preview_refresh(e);
        const int shown = desk->pictures_shown;
        // Opaque and see-through values both: the eraser's, then a colour.
        use(paint_tool::eraser);
        // On the indexed frame the eraser writes the clear entry 255, on RGBA four zero bytes, so
        // the patch has to draw the backdrop, with and without the grid.
        stroke({point(0, turn), point(5, turn)});
        use(paint_tool::pencil);
        stroke({point(2, turn + 1, true), point(6, turn + 2, true)});
        turn += 3;
        EXPECT_EQ(desk->pictures_shown, shown) << grid;
        const std::shared_ptr<preview_picture> fresh = build_preview_picture(e);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(e.shown_picture->pixels, fresh->pixels) << grid;
        EXPECT_EQ(e.shown_picture->indices, fresh->indices) << grid;
        EXPECT_EQ(e.shown_picture->colours, fresh->colours) << grid;
    }
}

TEST_P(shell_paint_formats, a_stroke_leaving_the_frame_draws_its_segments_inside_and_clips)
{
    make_frame(GetParam().format);
    std::vector<uint8_t> expected = bytes();
    use(paint_tool::pencil);
    // The first segment leaves (1, 1) and (0, 1), the second lies wholly outside, the third enters
    // again at (0, 4) and the fourth stops at the last row, (2, 5). Leaving the frame does not
    // split the undo step.
    stroke({point(1, 1), point(-5, 1), point(-5, 4), point(2, 4), point(2, 40)});
    for (auto [x, y] : {std::pair{0, 1}, {1, 1}, {0, 4}, {1, 4}, {2, 4}, {2, 5}})
        set(expected, x, y, value(false));
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(e.history.steps(), 1u);
}

TEST_P(shell_paint_formats, shift_click_draws_a_line_from_the_last_point_and_brush_size_widens)
{
    make_frame(GetParam().format);
    std::vector<uint8_t> expected = bytes();
    use(paint_tool::pencil);
    stroke({point(0, 0)});
    pointer_event shifted = point(3, 3);
    shifted.shift = true;
    // The line starts at (0, 0), where the previous stroke ended, so the diagonal has four pixels
    // of which the first was already painted.
    stroke({shifted});
    for (int i = 0; i <= 3; ++i)
        set(expected, i, i, value(false));
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(e.history.steps(), 2u);

    e.paint.brush_size = 2; // one up and left of the point
    // The 2 × 2 square covers columns 5 and 6 and rows 4 and 5, just inside the bottom edge.
    stroke({point(6, 5)});
    for (auto [x, y] : {std::pair{5, 4}, {6, 4}, {5, 5}, {6, 5}})
        set(expected, x, y, value(false));
    EXPECT_EQ(bytes(), expected);
}

TEST_P(shell_paint_formats, a_press_that_changes_nothing_leaves_no_undo_step)
{
    make_frame(GetParam().format);
    use(paint_tool::pencil);
    stroke({point(1, 1)});
    run_command(e, cmd::edit_undo);
    // The stroke and its undo leave an empty history, which the counts below start from.
    ASSERT_FALSE(e.history.can_undo());
    // Painting the same value over it again, and outside the frame.
    std::vector<uint8_t> before = bytes();
    set(before, 1, 1, value(false));
    stroke({point(1, 1)});
    // Read after the stroke that really changes the pixel, so the repeat and the stroke outside
    // must each add nothing.
    const size_t steps = e.history.steps();
    stroke({point(1, 1)});
    stroke({point(-3, -3), point(-9, 20)});
    EXPECT_EQ(e.history.steps(), steps);
    EXPECT_EQ(bytes(), before);
}

TEST_P(shell_paint_formats, fill_takes_the_contiguous_area_of_the_same_value)
{
    make_frame(GetParam().format);
    use(paint_tool::pencil);
    // A wall across the frame at column 3.
    // Paint the left part one value, a wall of another beside it, then fill.
    e.paint.brush_size = 3;
    // A brush of 3 centred on column 1 covers columns 0 to 2, which become one even area of the
    // foreground.
    stroke({point(1, 0), point(1, 5)});
    e.paint.brush_size = 1;
    // The wall is the foreground too: the fill's colour is a third one.
    stroke({point(3, 0, true), point(3, 5, true)});
    const std::vector<uint8_t> third =
        bytes_per_pixel == 1 ? std::vector<uint8_t>{203} : std::vector<uint8_t>{13, 14, 15, 255};
    // The fill uses the right button too, so the background is changed after the wall is drawn.
    // From here on value(true) no longer matches it; 0xFF0D0E0F is stored as 13, 14, 15, 255.
    e.paint.background_index = 203;
    e.paint.background_argb = 0xFF0D0E0Fu;
    const std::vector<uint8_t> walled = bytes();
    std::vector<uint8_t> expected = walled;
    use(paint_tool::fill);
    stroke({point(0, 2, true)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3; ++x)
            set(expected, x, y, third);
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(undo_text(), "Undo Fill");
    // The wall and everything right of it kept their values.
    for (int y = 0; y < height; ++y)
        for (int x = 3; x < width; ++x)
            EXPECT_EQ(at(bytes(), x, y), at(walled, x, y)) << x << "," << y;
    // A fill with the value already there records nothing.
    const size_t steps = e.history.steps();
    // The first click lands in an area that already holds the fill colour, the second outside the
    // frame.
    stroke({point(0, 2, true)});
    stroke({point(-1, 2, true)});
    EXPECT_EQ(e.history.steps(), steps);
}

TEST_P(shell_paint_formats, line_and_rectangles_outline_square_and_filled)
{
    make_frame(GetParam().format);
    const std::vector<uint8_t> before = bytes();
    use(paint_tool::line);
    // The line follows the drag and keeps only its last shape.
    stroke({point(0, 5), point(5, 0), point(3, 5), point(7, 5)});
    std::vector<uint8_t> expected = before;
    for (int x = 0; x < width; ++x)
        set(expected, x, 5, value(false));
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(undo_text(), "Undo Line");
    run_command(e, cmd::edit_undo);

    struct {
        bool shift, ctrl;
        int x1, y1;                                    // the corner the drag ends at
        std::vector<std::pair<int, int>> painted_rows; // per row: x from, x to; -1: none
    } cases[] = {
        {false, false, 3, 2, {{1, 3}, {1, 1}, {1, 3}}},
        {false, true, 3, 2, {{1, 3}, {1, 3}, {1, 3}}},
        // Shift: a square, the longer side deciding: 3 × 3 from (1, 0).
        {true, false, 3, 1, {{1, 3}, {1, 1}, {1, 3}}},
    };
    for (const auto &c : cases) {
        use(paint_tool::rectangle);
        pointer_event start = point(1, 0), end = point(c.x1, c.y1);
        // The keys are held on both events, because the shape depends on them while dragging as
        // well as at the press.
        start.shift = end.shift = c.shift;
        start.ctrl = end.ctrl = c.ctrl;
        stroke({start, end});
        expected = before;
        for (size_t row = 0; row < c.painted_rows.size(); ++row) {
            auto [from, to] = c.painted_rows[row];
            for (int x = from; x <= to; ++x)
                set(expected, x, static_cast<int>(row), value(false));
            // painted_rows holds one run per row, but the middle row of an outline has two
            // separate ends. The run gives (1, 1) and this adds (3, 1); a filled rectangle has the
            // whole row already.
            if (row == 1 && !c.ctrl)
                set(expected, 3, 1, value(false));
        }
        EXPECT_EQ(bytes(), expected) << c.shift << c.ctrl;
        EXPECT_EQ(undo_text(), "Undo Rectangle");
        // Each case starts from the untouched frame again.
        run_command(e, cmd::edit_undo);
        EXPECT_EQ(bytes(), before);
    }
}

TEST_P(shell_paint_formats, the_eyedropper_and_alt_pick_colours_and_paint_nothing)
{
    make_frame(GetParam().format);
    const std::vector<uint8_t> before = bytes();
    use(paint_tool::eyedropper);
    // This sets the foreground to (2, 1), which the Alt click below replaces, so the later check
    // also shows that the last pick wins.
    stroke({point(2, 1)});
    stroke({point(5, 3, true)});
    use(paint_tool::pencil);
    pointer_event alt = point(0, 0);
    alt.alt = true;
    alt.right = false;
    stroke({alt});
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(e.history.can_undo());
    // Alt picked (0, 0) as the foreground, the eyedropper (5, 3) as the background.
    stroke({point(7, 0)});
    stroke({point(7, 1, true)});
    std::vector<uint8_t> expected = before;
    set(expected, 7, 0, at(before, 0, 0));
    set(expected, 7, 1, at(before, 5, 3));
    EXPECT_EQ(bytes(), expected);
    ASSERT_GT(desk->paint_reports, 0);
    if (GetParam().format == ZARN_PIXEL_INDEX) {
        EXPECT_EQ(e.paint.foreground_index, before[0]);
        // The first pixel is below 200 and so never the clear entry 255; the colour reported for
        // it is opaque.
        const rgba_palette c = test_palette(true)[before[0]];
        EXPECT_EQ(desk->paint.foreground, 0xFF000000u | c.red << 16 | c.green << 8 | c.blue);
    } else {
        // The frame stores red, green, blue, alpha, so byte 3 goes to the top of the integer.
        const uint32_t argb =
            uint32_t{before[3]} << 24 | before[0] << 16 | before[1] << 8 | before[2];
        EXPECT_EQ(e.paint.foreground_argb, argb);
        EXPECT_EQ(desk->paint.foreground, argb);
    }
}

INSTANTIATE_TEST_SUITE_P(formats, shell_paint_formats, ::testing::Values(indexed, rgba),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the case's own "8-bit" would not do.
                             return std::string(info.param.bytes == 1 ? "indexed" : "rgba");
                         });

TEST_F(shell_paint, the_eraser_writes_the_see_through_value_or_the_background)
{
    // The eraser prefers a see-through value: entry 255 if the palette has it clear, or four zero
    // bytes in RGBA. A palette without a clear entry, and RGB with no alpha, get the background
    // instead.
    const struct {
        int format;
        bool hole;
        std::vector<uint8_t> erased;
    } cases[] = {
        {ZARN_PIXEL_INDEX, true, {255}},
        {ZARN_PIXEL_INDEX, false, {202}},
        {ZARN_PIXEL_RGBA, true, {0, 0, 0, 0}},
        {ZARN_PIXEL_RGB, true, {0xD0, 0xD1, 0xD2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        // make_frame appends a group while frame() reads group 0, so without this the later cases
        // would look at the first case's frame.
        anim_destroy(&e.document);
        e.history.clear();
        make_frame(c.format, c.hole);
        std::vector<uint8_t> expected = bytes();
        use(paint_tool::eraser);
        stroke({point(4, 4), point(5, 4)});
        set(expected, 4, 4, c.erased);
        set(expected, 5, 4, c.erased);
        EXPECT_EQ(bytes(), expected);
        EXPECT_EQ(undo_text(), "Undo Eraser");
    }
}

TEST_F(shell_paint, a_grayscale_frame_is_refused_with_a_message)
{
    make_frame(ZARN_PIXEL_LUMINANCE);
    const std::vector<uint8_t> before = bytes();
    use(paint_tool::pencil);
    stroke({point(1, 1)});
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(e.history.can_undo());
    // Only part of the message is compared, so the rest of its wording may change.
    EXPECT_NE(desk->status_text.find("change the colour depth"), std::string::npos);
}

TEST_F(shell_paint, tools_by_their_commands_brush_keys_and_origin_mode_exclude_each_other)
{
    make_frame(ZARN_PIXEL_INDEX);
    run_command(e, cmd::tool_pencil);
    EXPECT_EQ(e.paint.tool, paint_tool::pencil);
    EXPECT_TRUE(desk->checked[cmd::tool_pencil]);
    EXPECT_EQ(desk->preview_tool, static_cast<int>(paint_tool::pencil));
    run_command(e, cmd::tool_fill);
    EXPECT_FALSE(desk->checked[cmd::tool_pencil]);
    EXPECT_TRUE(desk->checked[cmd::tool_fill]);
    // The same tool again puts it down.
    run_command(e, cmd::tool_fill);
    EXPECT_EQ(e.paint.tool, paint_tool::none);
    EXPECT_EQ(desk->preview_tool, 0);

    // Twenty steps from 1 would reach 21, so this runs into the upper limit of 16.
    for (int i = 0; i < 20; ++i)
        run_command(e, cmd::tool_larger_brush);
    EXPECT_EQ(e.paint.brush_size, 16);
    run_command(e, cmd::tool_smaller_brush);
    EXPECT_EQ(desk->paint.brush_size, 15);
    // Twenty steps down from 15 pass the lower limit, where the size must stay at 1.
    for (int i = 0; i < 20; ++i)
        run_command(e, cmd::tool_smaller_brush);
    EXPECT_EQ(e.paint.brush_size, 1);

    // Origin placing puts the tool down, and a tool ends origin placing.
    run_command(e, cmd::tool_line);
    run_command(e, cmd::origin_mode);
    EXPECT_TRUE(e.origin_mode);
    EXPECT_EQ(e.paint.tool, paint_tool::none);
    run_command(e, cmd::tool_eraser);
    EXPECT_FALSE(e.origin_mode);
    EXPECT_FALSE(desk->origin_mode);
    // Escape with no selection puts the tool down too.
    run_command(e, cmd::tool_cancel);
    EXPECT_EQ(e.paint.tool, paint_tool::none);
}

TEST_F(shell_paint, without_a_tool_the_pointer_paints_nothing_and_origin_clicks_still_work)
{
    make_frame(ZARN_PIXEL_INDEX);
    const std::vector<uint8_t> before = bytes();
    // No tool has been chosen since the editor was made, so the drag has nothing to paint with.
    stroke({point(1, 1), point(4, 4)});
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(e.history.can_undo());
    run_command(e, cmd::origin_mode);
    set_frame_origin(e, 3, 2);
    EXPECT_EQ(prop_get_int(&frame().props, "Origin X"), 3);
    EXPECT_EQ(undo_text(), "Undo Place Origin");
}

TEST_P(shell_paint_formats, the_selection_copies_cuts_and_clears_and_without_one_edit_is_as_before)
{
    make_frame(GetParam().format);
    const std::vector<uint8_t> before = bytes();
    run_command(e, cmd::tool_select);
    // Both corners belong to the selection, so the drag from (1, 1) to (2, 3) is 2 wide and 3
    // high.
    stroke({point(1, 1), point(2, 3)});
    ASSERT_TRUE(current_selection(e));
    EXPECT_EQ(*current_selection(e), (pixel_rect{1, 1, 2, 3}));
    EXPECT_EQ(desk->selection.width, 2);
    EXPECT_EQ(desk->selection.height, 3);

    run_command(e, cmd::edit_copy);
    ASSERT_TRUE(desk->clipboard);
    EXPECT_EQ(desk->clipboard->width, 2);
    EXPECT_EQ(desk->clipboard->height, 3);
    EXPECT_EQ(bytes(), before);

    run_command(e, cmd::edit_cut);
    std::vector<uint8_t> expected = before;
    const std::vector<uint8_t> erased = GetParam().format == ZARN_PIXEL_INDEX
                                            ? std::vector<uint8_t>{255}
                                            : std::vector<uint8_t>{0, 0, 0, 0};
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 2; ++x)
            set(expected, x, y, erased);
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(undo_text(), "Undo Cut");
    run_command(e, cmd::edit_undo);
    EXPECT_EQ(bytes(), before);

    // Del clears the selection and leaves the frame.
    run_command(e, cmd::frame_delete);
    EXPECT_EQ(e.document.groups[0].frame_count, 1);
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(undo_text(), "Undo Delete");

    // Escape deselects; Del then deletes the frame, Copy takes it whole.
    run_command(e, cmd::tool_cancel);
    EXPECT_FALSE(current_selection(e));
    EXPECT_EQ(desk->selection.width, 0);
    // Escape gives up one thing at a time: with a selection it keeps the Select tool, and without
    // one it puts the tool down.
    EXPECT_EQ(e.paint.tool, paint_tool::select);
    run_command(e, cmd::edit_copy);
    EXPECT_EQ(desk->clipboard->width, width);
    // Deleting a whole frame asks first, so the answer must be queued before the command runs.
    desk->answers.push_back(true);
    run_command(e, cmd::frame_delete);
    EXPECT_EQ(e.document.groups[0].frame_count, 0);
}

TEST_P(shell_paint_formats, a_paste_floats_moves_and_drops_as_one_step)
{
    make_frame(GetParam().format);
    const std::vector<uint8_t> before = bytes();
    // A 2 × 2 picture of palette colours 210..213, opaque.
    clipboard_picture picture;
    picture.width = picture.height = 2;
    const std::vector<rgba_palette> palette = test_palette(true);
    for (int i = 0; i < 4; ++i) {
        const rgba_palette c = palette[210 + i];
        // Exact palette colours let the indexed frame store 210 to 213 again, so the drop can be
        // checked byte for byte.
        picture.rgba.insert(picture.rgba.end(), {c.red, c.green, c.blue, 255});
    }
    desk->clipboard = picture;
    run_command(e, cmd::tool_select);
    run_command(e, cmd::edit_paste);
    ASSERT_TRUE(floating_active(e));
    EXPECT_EQ(bytes(), before) << "nothing written while it floats";
    EXPECT_EQ(desk->selection.floating.size(), 4u);

    // A drag inside it moves it by as much.
    stroke({point(1, 0), point(5, 3)});
    EXPECT_EQ(desk->selection.x, 4);
    EXPECT_EQ(desk->selection.y, 3);
    EXPECT_EQ(bytes(), before);
    run_command(e, cmd::tool_commit);
    EXPECT_FALSE(floating_active(e));
    std::vector<uint8_t> expected = before;
    // The picture is two wide, so pixel i falls in column i % 2 and row i / 2: the last, i = 3,
    // lands on (5, 4).
    for (int i = 0; i < 4; ++i) {
        const rgba_palette c = palette[210 + i];
        set(expected, 4 + i % 2, 3 + i / 2,
            GetParam().format == ZARN_PIXEL_INDEX
                ? std::vector<uint8_t>{static_cast<uint8_t>(210 + i)}
                : std::vector<uint8_t>{c.red, c.green, c.blue, 255});
    }
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(e.history.steps(), 1u);
    EXPECT_EQ(undo_text(), "Undo Paste");

    // Copy takes what floats; Escape throws a float away; a press outside
    // one drops it.
    run_command(e, cmd::edit_paste);
    // Emptied first, so that what is found there afterwards must come from the copy.
    desk->clipboard.reset();
    run_command(e, cmd::edit_copy);
    ASSERT_TRUE(desk->clipboard);
    EXPECT_EQ(desk->clipboard->rgba, picture.rgba);
    run_command(e, cmd::tool_cancel);
    EXPECT_FALSE(floating_active(e));
    EXPECT_EQ(bytes(), expected);
    run_command(e, cmd::edit_paste);
    // The new float sits at (0, 0) and covers two pixels each way, so (7, 5) is outside. It drops
    // where it is, with the same four values the first paste left at (4, 3).
    stroke({point(7, 5)});
    set(expected, 0, 0, at(expected, 4, 3));
    set(expected, 1, 0, at(expected, 5, 3));
    set(expected, 0, 1, at(expected, 4, 4));
    set(expected, 1, 1, at(expected, 5, 4));
    EXPECT_EQ(bytes(), expected);

    // Two steps for the two floats dropped; the one thrown away recorded none.
    run_command(e, cmd::edit_undo);
    run_command(e, cmd::edit_undo);
    EXPECT_EQ(bytes(), before);

    // Without the Select tool a paste replaces the frame as it always did.
    run_command(e, cmd::tool_select);
    run_command(e, cmd::edit_paste);
    // The frame takes the picture's 2 × 2 size and three bytes a pixel, whichever format it had
    // before.
    EXPECT_EQ(frame_bytes(frame()).size(), 2u * 2u * 3u);
}

} // namespace
