// The frame strip's edits through the scripted desktop: moving picked frames,
// deleting several after one question, duplicating the current frame and
// inserting a blank one, each a single undo step.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/frame_strip.h"
#include "app/preview.h"
#include "app/window_commands.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

class shell_frame_strip : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Six 4 × 4 frames of different indices, each told apart by its bytes.
        add_indexed_group(&e.document, "A", std::vector<side2>(6, {4, 4}));
        for (int f = 0; f < 6; ++f)
            original.push_back(frame_bytes(frames()[f]));
        refresh_group_list(e, 0);
        preview_refresh(e);
        update_menus(e);
    }
    anim_frame *frames() { return e.document.groups[0].frames; }
    int count() const { return e.document.groups[0].frame_count; }
    // Which of the six first frames stands at each place now; -1: none of them.
    std::vector<int> order()
    {
        std::vector<int> found;
        for (int f = 0; f < count(); ++f) {
            auto at = std::find(original.begin(), original.end(), frame_bytes(frames()[f]));
            found.push_back(at == original.end() ? -1 : static_cast<int>(at - original.begin()));
        }
        return found;
    }
    void run(int id) { run_command(e, id); }

    desktop_scope desk;
    game_palette_scope palette;
    editor e;
    std::vector<std::vector<uint8_t>> original;
};

const std::vector<int> six = {0, 1, 2, 3, 4, 5};

struct move_case {
    const char *what;
    std::vector<int> frames;
    int destination;
    std::vector<int> expected; // the original order: nothing moves
    int current;
};

TEST_F(shell_frame_strip, moves_keep_the_moved_frames_order_and_undo_in_one_step)
{
    const move_case cases[] = {
        {"the first to the end", {0}, 6, {1, 2, 3, 4, 5, 0}, 5},
        {"two to the front", {5, 3}, 0, {3, 5, 0, 1, 2, 4}, 0},
        {"two apart into the middle", {1, 4}, 3, {0, 2, 1, 4, 3, 5}, 2},
        {"a later one earlier", {4}, 1, {0, 4, 1, 2, 3, 5}, 1},
        {"an earlier one later", {1, 2}, 5, {0, 3, 4, 1, 2, 5}, 3},
        {"onto itself", {2}, 2, six, -1},
        {"just after itself", {2}, 3, six, -1},
        {"a run onto itself", {0, 1}, 1, six, -1},
        {"the last to the end", {5}, 6, six, -1},
        {"past the end", {1}, 7, six, -1},
        {"a frame that is not there", {6}, 0, six, -1},
        {"nothing", {}, 0, six, -1},
    };
    for (const move_case &c : cases) {
        SCOPED_TRACE(c.what);
        mark_modified(e, false);
        e.cur_frame = 2;
        const bool moved = move_frames(e, c.frames, c.destination);
        EXPECT_EQ(order(), c.expected);
        EXPECT_EQ(moved, c.current >= 0);
        EXPECT_EQ(e.modified, moved);
        EXPECT_EQ(e.undo_available, moved);
        if (!moved) {
            EXPECT_EQ(e.cur_frame, 2);
            EXPECT_EQ(desk->title.find('*'), std::string::npos) << desk->title;
            continue;
        }
        EXPECT_EQ(e.cur_frame, c.current);
        EXPECT_EQ(desk->slider_position, c.current);
        // The moved frames stay picked, so a second drag takes them all.
        std::vector<int> picked;
        for (size_t i = 0; i < c.frames.size(); ++i)
            picked.push_back(c.current + static_cast<int>(i));
        EXPECT_EQ(selected_frames(e), picked);
        EXPECT_EQ(desk->texts[cmd::edit_undo], c.frames.size() == 1 ? "Undo Move Frame" : "Undo Move Frames");
        run(cmd::edit_undo);
        EXPECT_EQ(order(), six);
        EXPECT_FALSE(e.undo_available);
    }
}

TEST_F(shell_frame_strip, several_picked_frames_go_after_one_question_and_come_back_with_one_undo)
{
    e.cur_frame = 3;
    set_frame_selection(e, {4, 1, 3});
    EXPECT_EQ(selected_frames(e), (std::vector<int>{1, 3, 4}));

    desk->answers = {false};
    run(cmd::frame_delete);
    EXPECT_EQ(desk->questions(), (std::vector<std::string>{"Remove these 3 frames?"}));
    EXPECT_EQ(order(), six);
    EXPECT_FALSE(e.modified);

    desk->answers = {true};
    run(cmd::frame_delete);
    EXPECT_EQ(desk->questions().size(), 2u);
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 5}));
    // The frame that took the first deleted one's place.
    EXPECT_EQ(e.cur_frame, 1);
    EXPECT_EQ(desk->slider_maximum, 2);
    EXPECT_TRUE(e.modified);

    run(cmd::edit_undo);
    EXPECT_EQ(order(), six);
}

TEST_F(shell_frame_strip, deleting_the_last_frames_leaves_the_new_last_current)
{
    e.cur_frame = 5;
    set_frame_selection(e, {4, 5});
    desk->answers = {true};
    run(cmd::frame_delete);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(e.cur_frame, 3);
}

TEST_F(shell_frame_strip, a_stale_pick_leaves_delete_to_the_current_frame)
{
    struct stale_case {
        const char *what;
        void (*make_stale)(editor &);
        int current;
    };
    const stale_case cases[] = {
        {"another frame made current", [](editor &e) { make_frame_current(e, 5); }, 5},
        // The strip shows the slider's frame alone picked.
        {"a picked frame made current", [](editor &e) { make_frame_current(e, 2); }, 2},
        {"an edit since", [](editor &e) { mark_modified(e, true); }, 1},
        {"another group",
         [](editor &e) {
             add_indexed_group(&e.document, "B", std::vector<side2>(6, {4, 4}));
             e.cur_group = 1;
         },
         1},
    };
    for (const stale_case &c : cases) {
        SCOPED_TRACE(c.what);
        e.cur_group = 0;
        e.cur_frame = 1;
        set_frame_selection(e, {1, 2});
        ASSERT_EQ(selected_frames(e), (std::vector<int>{1, 2}));
        c.make_stale(e);
        EXPECT_EQ(selected_frames(e), std::vector<int>{c.current});
    }
    e.cur_group = 0;
    // Ctrl+click took the current frame out of the pick: the rest still counts.
    e.cur_frame = 4;
    set_frame_selection(e, {1, 2});
    EXPECT_EQ(selected_frames(e), (std::vector<int>{1, 2}));
    set_frame_selection(e, {});
    EXPECT_EQ(selected_frames(e), std::vector<int>{4});

    // One frame: today's question, today's result.
    e.cur_frame = 1;
    set_frame_selection(e, {1, 2});
    make_frame_current(e, 5);
    EXPECT_EQ(desk->slider_position, 5);
    desk->answers = {true};
    run(cmd::frame_delete);
    EXPECT_EQ(desk->questions().back(), "Remove this frame?");
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(e.cur_frame, 0);
}

TEST_F(shell_frame_strip, duplicate_inserts_a_copy_after_the_current_frame_and_makes_it_current)
{
    e.cur_frame = 2;
    prop_set(&frames()[2].props, prop_names::origin_x, -7, PROP_INTEGER);
    prop_set_float(&frames()[2].props, prop_names::duration, float_bits(0.25f));
    mark_modified(e, false);
    run(cmd::frame_duplicate);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 2, 3, 4, 5}));
    EXPECT_NE(frames()[3].image, frames()[2].image);
    EXPECT_EQ(prop_get_int(&frames()[3].props, prop_names::origin_x), -7);
    EXPECT_EQ(prop_get_float(&frames()[3].props, prop_names::duration), 0.25f);
    EXPECT_EQ(e.cur_frame, 3);
    EXPECT_EQ(desk->slider_maximum, 6);
    EXPECT_EQ(desk->slider_position, 3);
    EXPECT_TRUE(e.modified);

    run(cmd::edit_undo);
    EXPECT_EQ(order(), six);
}

TEST_F(shell_frame_strip, a_blank_indexed_frame_is_index_255_with_the_same_palette)
{
    anim_group *g = add_indexed_group(&e.document, "B", {{4, 4}, {6, 5}});
    prop_set(&g->frames[1].props, prop_names::origin_y, 9, PROP_INTEGER);
    group_selected(e, 1);
    e.cur_frame = 1;
    mark_modified(e, false);
    run(cmd::frame_insert_blank);
    g = &e.document.groups[1];
    ASSERT_EQ(g->frame_count, 3);
    EXPECT_EQ(e.cur_frame, 2);
    EXPECT_EQ(frame_size(g->frames[2]), (side2{6, 5}));
    EXPECT_EQ(frame_bytes(g->frames[2]), std::vector<uint8_t>(30, 255));
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
    EXPECT_TRUE(bound_palette_is(game_palette()));
    EXPECT_EQ(prop_get_int(&g->frames[2].props, prop_names::origin_y), 9);
    EXPECT_TRUE(e.modified);

    run(cmd::edit_undo);
    EXPECT_EQ(e.document.groups[1].frame_count, 2);
}

TEST_F(shell_frame_strip, a_blank_true_colour_frame_is_rgba_with_alpha_0)
{
    for (int format : {ZARN_PIXEL_RGBA, ZARN_PIXEL_BGRA, ZARN_PIXEL_RGB, ZARN_PIXEL_LUMINANCE}) {
        SCOPED_TRACE(format);
        const int bytes = format >> 3;
        anim_group *g = anim_append_group(&e.document, "true colour");
        group_append_frame(g);
        zarn_api.delete_image(g->frames[0].image);
        g->frames[0].image = make_image(5, 2, format, pattern_bytes(size_t(10 * bytes), 3));
        e.cur_group = e.document.group_count - 1;
        e.cur_frame = 0;
        run(cmd::frame_insert_blank);
        g = &e.document.groups[e.cur_group];
        ASSERT_EQ(g->frame_count, 2);
        EXPECT_EQ(e.cur_frame, 1);
        EXPECT_EQ(frame_size(g->frames[1]), (side2{5, 2}));
        EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_RGBA);
        EXPECT_EQ(image_bytes(), std::vector<uint8_t>(40, 0));
        // The frame it was made from keeps its format.
        zarn_api.bind_image(g->frames[0].image);
        EXPECT_EQ(zarn_api.get_format(), format);
    }
}

TEST_F(shell_frame_strip, the_new_commands_sit_in_the_animation_menu_and_need_a_frame)
{
    for (int id : {cmd::frame_duplicate, cmd::frame_insert_blank}) {
        const command *c = find_command(id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(std::string(c->menu), "&Animation");
        EXPECT_EQ(c->key, nullptr);
        EXPECT_TRUE(desk->enabled.at(id));
    }
    anim_append_group(&e.document, "empty");
    group_selected(e, 1);
    EXPECT_FALSE(desk->enabled.at(cmd::frame_duplicate));
    EXPECT_FALSE(desk->enabled.at(cmd::frame_insert_blank));
    run(cmd::frame_duplicate);
    EXPECT_EQ(e.document.groups[1].frame_count, 0);
}

TEST_F(shell_frame_strip, labels_give_the_number_and_the_duration_when_there_is_one)
{
    prop_set_float(&frames()[0].props, prop_names::duration, float_bits(0.1f));
    prop_set(&frames()[4].props, prop_names::duration, 2, PROP_INTEGER);
    prop_set_float(&frames()[2].props, prop_names::duration, float_bits(0.0f)); // a PNG's
    const std::vector<std::string> labels = frame_strip_labels(e);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"1 \u00b7 0.1 s", "2", "3", "4", "5 \u00b7 2 s", "6"}));
    e.cur_group = 3;
    EXPECT_TRUE(frame_strip_labels(e).empty());
}

} // namespace
