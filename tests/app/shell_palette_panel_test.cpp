// The palette panel's side of the shell: the swatches and marks it lists for
// an indexed or a true-colour frame, the painting colours a click, the
// chooser and X give, and nothing of it while a file operation runs.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/palette_panel.h"
#include "app/panels.h"
#include "app/preview.h"
#include "doc/animation.h"
#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"
#include "support/scripted_desktop.h"
#include "support/scripted_dialogs.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"
#include "ui/palette_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

// Puts a frame in the editor, acts on the palette panel or runs its commands, then compares
// palette_panel_read, e.paint and the colours last reported to desk. The paint state keeps two
// pairs of colours, palette indices for indexed frames and ARGB values for the rest, and the
// current frame decides which pair a click, a swap or the chooser touches. Frames come from
// open_sprite, which loads a file through the worker and waits for it, or from add_frame, which
// builds one directly and makes it current. While the editor is busy the panel reads as empty and
// changes nothing.
uint32_t argb_of(const rgba_palette &c)
{
    return uint32_t{c.alpha} << 24 | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

// The pointer to member selects which flag is tested, so one helper serves both the fullbright and
// the transparent marks. The indices come back in rising order.
std::vector<int> marked(const palette_panel_contents &c, bool palette_swatch::*mark)
{
    std::vector<int> found;
    for (size_t i = 0; i < c.swatches.size(); ++i)
        if (c.swatches[i].*mark)
            found.push_back(static_cast<int>(i));
    return found;
}

// Both ends are included: range(224, 254) has 31 entries.
std::vector<int> range(int first, int last)
{
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back(i);
    return r;
}

class shell_palette_panel : public ::testing::Test {
  protected:
    void SetUp() override { e.program_dir = dir.path().string(); }

    // A sprite of two 2 × 2 frames, read as the editor reads one.
    void open_sprite()
    {
        // The path is kept in the fixture so that a test can open the same file a second time.
        sprite = dir.file("two.spr");
        sprite_desc desc;
        desc.entries = {single_entry(sprite_frame(2, 2)),
                        single_entry(sprite_frame(2, 2, 0, 0, 9))};
        write_bytes(sprite, build_sprite(desc));
        start_open(e, sprite);
        // Opening goes on in a worker and the frame is there only after the wait. A failed ASSERT
        // in this helper ends the helper alone, not the test that called it.
        ASSERT_TRUE(e.busy());
        ASSERT_TRUE(desk->wait_for_worker(e));
        ASSERT_TRUE(frame_ok(e));
    }
    // A group of one 2 × 1 frame of `format`; `palette` for an indexed one.
    void add_frame(int format, const std::vector<rgba_palette> &palette = {})
    {
        anim_group *group = anim_append_group(&e.document, "g");
        group_set_frame_count(group, 1);
        zarn_api.bind_image(group->frames[0].image);
        zarn_api.convert(format);
        zarn_api.enlarge_canvas(2, 1);
        // The palette may have fewer than 256 entries, and the frame then keeps that shorter
        // length. With none given, no palette is set here.
        if (!palette.empty())
            zarn_api.set_palette(palette.data(), static_cast<int>(palette.size()));
        // The new group is the last one, and passing its index makes its frame the one the panel
        // reads.
        refresh_group_list(e, e.document.group_count - 1);
        update_menus(e);
    }

    // Members are destroyed in reverse order, so the editor goes before the desktop, the dialogs,
    // the palette and the directory it uses.
    desktop_scope desk;
    dialogs_scope dialogs;
    game_palette_scope game; // every colour distinct, 255 clear
    temp_dir dir;
    editor e;
    std::string sprite;
};

TEST_F(shell_palette_panel, an_indexed_sprite_frame_lists_the_game_palette_with_its_marks)
{
    open_sprite();
    const palette_panel_contents c = palette_panel_read(e);
    EXPECT_TRUE(c.indexed);
    EXPECT_TRUE(c.game_palette);
    ASSERT_EQ(c.swatches.size(), 256u);
    // Steps of 37 sample seven entries from 0 to 222. The mask leaves alpha out and compares the
    // colour alone.
    for (int i = 0; i < 256; i += 37)
        EXPECT_EQ(c.swatches[size_t(i)].argb & 0xFFFFFFu, argb_of(game_palette()[i]) & 0xFFFFFFu)
            << i;
    // The marks stop at 254, because 255 is the clear entry and is marked as transparent instead.
    EXPECT_EQ(marked(c, &palette_swatch::fullbright), range(224, 254));
    EXPECT_EQ(marked(c, &palette_swatch::transparent), std::vector<int>{255});
    EXPECT_EQ(c.foreground_index, 0);
    EXPECT_EQ(c.background_index, 255);
    EXPECT_EQ(c.foreground, c.swatches[0].argb);
    EXPECT_EQ(c.background, c.swatches[255].argb);
    // Opening reported the painting colours as this frame shows them.
    EXPECT_EQ(desk->paint.foreground, c.foreground);
    EXPECT_EQ(desk->paint.background, c.background);
    EXPECT_EQ(desk->paint.brush_size, 1);
}

TEST_F(shell_palette_panel, a_palette_not_the_games_has_no_fullbright_marks)
{
    std::vector<rgba_palette> nearly(game_palette(), game_palette() + 256);
    // One bit of one green value is enough for the palette to stop counting as the game's.
    nearly[3].green ^= 1;
    // Clear entries are found by their alpha, so here index 1 is marked and not 255.
    std::vector<rgba_palette> short_one = {{1, 2, 3, 255}, {4, 5, 6, 0}, {7, 8, 9, 255}};
    struct {
        const char *name;
        std::vector<rgba_palette> palette;
        std::vector<int> transparent;
    } cases[] = {
        {"one colour off", nearly, {255}},
        {"three entries", short_one, {1}},
    };
    for (const auto &k : cases) {
        add_frame(ZARN_PIXEL_INDEX, k.palette);
        const palette_panel_contents c = palette_panel_read(e);
        EXPECT_TRUE(c.indexed) << k.name;
        EXPECT_FALSE(c.game_palette) << k.name;
        EXPECT_EQ(c.swatches.size(), k.palette.size()) << k.name;
        EXPECT_TRUE(marked(c, &palette_swatch::fullbright).empty()) << k.name;
        EXPECT_EQ(marked(c, &palette_swatch::transparent), k.transparent) << k.name;
    }
    // Background 255 lies past the short palette's end: it paints as black.
    const palette_panel_contents c = palette_panel_read(e);
    EXPECT_EQ(c.background_index, 255);
    EXPECT_EQ(c.background, 0xFF000000u);
    EXPECT_EQ(c.foreground, 0xFF010203u);
}

TEST_F(shell_palette_panel, any_other_frame_offers_the_game_palette_and_paints_in_argb)
{
    e.paint.foreground_argb = 0xFF112233u;
    e.paint.background_argb = 0x80445566u;
    // The pass with 0 adds no frame and checks the panel with nothing open. Later passes each add
    // a group, which becomes the current one.
    for (int format : {0, int{ZARN_PIXEL_RGBA}, int{ZARN_PIXEL_RGB}, int{ZARN_PIXEL_BGRA},
                       int{ZARN_PIXEL_LUMINANCE}}) {
        if (format)
            add_frame(format);
        const palette_panel_contents c = palette_panel_read(e);
        EXPECT_FALSE(c.indexed) << format;
        ASSERT_EQ(c.swatches.size(), 256u) << format;
        EXPECT_EQ(c.swatches[200].argb, argb_of(game_palette()[200])) << format;
        EXPECT_TRUE(marked(c, &palette_swatch::fullbright).empty()) << format;
        EXPECT_EQ(marked(c, &palette_swatch::transparent), std::vector<int>{255}) << format;
        EXPECT_EQ(c.foreground, 0xFF112233u) << format;
        EXPECT_EQ(c.background, 0x80445566u) << format;
        // There is no index to show when the frame is painted in ARGB, and -1 says so.
        EXPECT_EQ(c.foreground_index, -1) << format;
    }
}

TEST_F(shell_palette_panel, a_left_click_picks_the_foreground_a_right_click_the_background)
{
    open_sprite();
    palette_panel_choose(e, 17, false);
    palette_panel_choose(e, 230, true);
    EXPECT_EQ(e.paint.foreground_index, 17);
    EXPECT_EQ(e.paint.background_index, 230);
    // The panel is read again after the clicks, so the colour reported to the desktop is compared
    // with the swatch now shown.
    EXPECT_EQ(desk->paint.foreground, palette_panel_read(e).swatches[17].argb);
    EXPECT_EQ(desk->paint.background, palette_panel_read(e).swatches[230].argb);
    // The true-colour pair is another frame's business.
    EXPECT_EQ(e.paint.foreground_argb, paint_state{}.foreground_argb);

    // A swatch the panel does not show changes nothing.
    const paint_state before = e.paint;
    // -1 and 256 lie just outside the 256 swatches on either side. Each is tried with both
    // buttons, and the whole paint state must stay equal.
    for (int wrong : {-1, 256, 1000})
        for (bool background : {false, true})
            palette_panel_choose(e, wrong, background);
    EXPECT_EQ(e.paint, before);

    // The same clicks now set the ARGB pair, while the index pair keeps the 17 chosen on the
    // sprite.
    add_frame(ZARN_PIXEL_RGBA);
    palette_panel_choose(e, 40, false);
    palette_panel_choose(e, 255, true);
    EXPECT_EQ(e.paint.foreground_argb, argb_of(game_palette()[40]));
    EXPECT_EQ(e.paint.background_argb, argb_of(game_palette()[255])); // clear, as the game sees it
    EXPECT_EQ(e.paint.foreground_index, 17);
    EXPECT_EQ(desk->paint.foreground, argb_of(game_palette()[40]));
}

TEST_F(shell_palette_panel, x_swaps_the_pair_the_current_frame_paints_with)
{
    open_sprite();
    // The background is still 255 by default, so the swap must give 255 and 5.
    e.paint.foreground_index = 5;
    run_command(e, cmd::palette_swap_colours);
    EXPECT_EQ(e.paint.foreground_index, 255);
    EXPECT_EQ(e.paint.background_index, 5);
    EXPECT_EQ(e.paint.foreground_argb, paint_state{}.foreground_argb);
    EXPECT_EQ(desk->paint.background, palette_panel_read(e).swatches[5].argb);

    // The RGBA frame swaps the untouched ARGB pair, and the indices stay as the first swap left
    // them.
    add_frame(ZARN_PIXEL_RGBA);
    run_command(e, cmd::palette_swap_colours);
    EXPECT_EQ(e.paint.foreground_argb, paint_state{}.background_argb);
    EXPECT_EQ(e.paint.background_argb, paint_state{}.foreground_argb);
    EXPECT_EQ(e.paint.foreground_index, 255);
    EXPECT_EQ(desk->paint.foreground, 0xFFFFFFFFu);
    EXPECT_STREQ(find_command(cmd::palette_swap_colours)->key, "X");
}

TEST_F(shell_palette_panel, the_chooser_gives_a_true_colour_frame_an_opaque_colour)
{
    add_frame(ZARN_PIXEL_RGBA);
    // The alpha of 0 must not survive the choice: the chooser deals in red, green and blue, and
    // the result is stored with alpha 255.
    e.paint.background_argb = 0x00A0B0C0u;
    std::vector<std::pair<int, int>> asked; // the colour offered: red, blue
    // Stands in for the dialog: it notes the colour offered, writes a custom colour and a new
    // choice, and returns true for OK.
    dialogs->colour = [&asked](colour_choice &c) {
        asked.emplace_back(c.red, c.blue);
        c.custom_colours[0] = 0x123456;
        c.red = 1;
        c.green = 2;
        c.blue = 3;
        return true;
    };
    palette_panel_choose_colour(e, true);
    EXPECT_EQ(e.paint.background_argb, 0xFF010203u);
    EXPECT_EQ(e.config.custom_colours[0], 0x123456);
    EXPECT_EQ(desk->paint.background, 0xFF010203u);
    // The chooser opens on the colour being replaced, so red and blue are those of 0x00A0B0C0.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0xA0, 0xC0}}));

    // Cancelled: the colour stays, the custom colours come back all the same.
    dialogs->colour = [](colour_choice &c) {
        c.custom_colours[1] = 0x654321;
        c.red = 200;
        return false;
    };
    palette_panel_choose_colour(e, false);
    EXPECT_EQ(e.paint.foreground_argb, paint_state{}.foreground_argb);
    EXPECT_EQ(e.config.custom_colours[1], 0x654321);

    // An indexed frame is painted in its own palette's entries: no chooser.
    add_frame(ZARN_PIXEL_INDEX, {{1, 2, 3, 255}});
    int shown = 0;
    // It would accept if called, so the count alone shows whether the chooser was opened.
    dialogs->colour = [&shown](colour_choice &) { return ++shown > 0; };
    palette_panel_choose_colour(e, false);
    EXPECT_EQ(shown, 0);
}

TEST_F(shell_palette_panel, nothing_is_read_or_changed_while_a_file_operation_runs)
{
    open_sprite();
    // Noted before the second opening, so a report made while it runs would raise the count.
    const int reports = desk->paint_reports;
    // Nothing waits for the worker here, so the calls below meet a busy editor.
    start_open(e, sprite);
    ASSERT_TRUE(e.busy());
    const paint_state before = e.paint;
    int chooser = 0;
    dialogs->colour = [&chooser](colour_choice &) { return ++chooser > 0; };

    EXPECT_TRUE(palette_panel_read(e).swatches.empty());
    palette_panel_choose(e, 3, false);
    palette_panel_choose_colour(e, false);
    // The swap is tried both directly and through the command table, because each way in has to
    // refuse by itself or through the other.
    command_swap_colours(e);
    run_command(e, cmd::palette_swap_colours);
    palette_panel_refresh(e);
    EXPECT_EQ(e.paint, before);
    EXPECT_EQ(chooser, 0);
    EXPECT_EQ(desk->paint_reports, reports);
    ASSERT_TRUE(desk->wait_for_worker(e));
    // The worker's end reports the colours again.
    EXPECT_GT(desk->paint_reports, reports);
}

TEST(palette_panel_text, names_the_index_or_the_colour_painted_with)
{
    // paint_colour_text needs nothing but these contents, so the test runs without an editor or a
    // desktop.
    palette_panel_contents indexed;
    indexed.indexed = true;
    indexed.swatches.resize(256);
    // The two flags are fullbright and transparent in that order, which gives "fullbright" for 230
    // and "clear" for 255.
    indexed.swatches[230] = {0xFFFF8000u, true, false};
    indexed.swatches[255] = {0x009F5B53u, false, true};
    // Left with its defaults, so it stands for a frame that is not indexed and the text names the
    // colour in hex.
    palette_panel_contents argb;
    struct {
        palette_panel_contents *c;
        int index;
        uint32_t colour;
        const char *text;
    } cases[] = {
        {&indexed, 17, 0xFF9F5B53u, "17 (159, 91, 83)"},
        {&indexed, 230, 0xFFFF8000u, "230 (255, 128, 0) fullbright"},
        {&indexed, 255, 0x009F5B53u, "255 (159, 91, 83) clear"},
        {&indexed, 300, 0xFF000000u, "300 (past the palette)"},
        {&argb, -1, 0xFF9F5B53u, "#9F5B53"},
        {&argb, -1, 0x40000AFFu, "#000AFF, alpha 64"},
    };
    for (const auto &k : cases) {
        // Both sides get the same index and colour, so one expected text serves foreground and
        // background. The numbers come from the colour and not from the swatch: 17 has an empty
        // swatch, yet 0x9F5B53 reads as (159, 91, 83). For the last case alpha 0x40 is written as
        // 64.
        k.c->foreground_index = k.c->background_index = k.index;
        k.c->foreground = k.c->background = k.colour;
        EXPECT_EQ(paint_colour_text(*k.c, false), k.text);
        EXPECT_EQ(paint_colour_text(*k.c, true), k.text);
    }
}

TEST_F(shell_palette_panel, view_palette_shows_and_hides_the_panel_and_keeps_the_setting)
{
    // The menu's check mark is set by this call, so it has to come before the first look at
    // desk->checked.
    update_menus(e);
    EXPECT_TRUE(current_panel_state(e).palette_shown);
    EXPECT_TRUE(desk->checked[cmd::view_palette_panel]);
    run_command(e, cmd::view_palette_panel);
    EXPECT_EQ(e.config.palette_panel, 0);
    EXPECT_FALSE(current_panel_state(e).palette_shown);
    EXPECT_FALSE(desk->checked[cmd::view_palette_panel]);
    run_command(e, cmd::view_palette_panel);
    EXPECT_TRUE(current_panel_state(e).palette_shown);
    // The entry is marked as usable during a file operation, since showing or hiding the panel
    // leaves the document alone.
    EXPECT_TRUE(find_command(cmd::view_palette_panel)->while_busy);
}

} // namespace
