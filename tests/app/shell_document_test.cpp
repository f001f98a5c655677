// The shell's document handling through the scripted desktop: captions,
// undo, opening and saving on the worker, drops, and what is refused while
// the worker runs.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/file_operations.h"
#include "app/preview.h"
#include "app/window_commands.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "files/dispatch.h"
#include "imaging/host_api.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

// A flat sprite (one group "[no group]") of 8-bit frames of these sizes.
std::string write_sprite(const temp_dir &dir, const std::string &name,
                         const std::vector<side2> &sizes, uint8_t seed = 1)
{
    // Frame i is built with the value seed + 30 * i, so frames of equal size still differ: with
    // seed 1 they get 1, 31, 61. The cast wraps past 255, so frame 9 gets 271 - 256 = 15.
    sprite_desc desc;
    for (size_t i = 0; i < sizes.size(); ++i)
        desc.entries.push_back(single_entry(sprite_frame(sizes[i].width, sizes[i].height, 0, 0,
                                                         static_cast<uint8_t>(seed + 30 * i))));
    write_bytes(dir.file(name), build_sprite(desc));
    return dir.file(name);
}

// The file exists and can be read but holds plain text, so a load fails on its content and not on
// a missing path.
std::string write_junk(const temp_dir &dir, const std::string &name)
{
    const std::string text = "no sprite at all";
    write_bytes(dir.file(name), std::vector<uint8_t>(text.begin(), text.end()));
    return dir.file(name);
}

// Sizes in frame order, so that one comparison checks the number of frames, their order and their
// dimensions.
std::vector<side2> sizes_of(const anim_group &group)
{
    std::vector<side2> sizes;
    for (int i = 0; i < group.frame_count; ++i)
        sizes.push_back(frame_size(group.frames[i]));
    return sizes;
}

int origin_x(const anim_frame &frame) { return prop_get_int(&frame.props, "Origin X"); }

// One group holding a single 32-bit frame.
void add_rgba_frame(animation *doc, int width, int height)
{
    // The calls on zarn_api work on the image bound last, so bind_image has to come before the
    // conversion, the enlarging and the data.
    anim_group *group = anim_append_group(doc, no_group_name);
    group_set_frame_count(group, 1);
    zarn_api.bind_image(group->frames[0].image);
    zarn_api.convert(ZARN_PIXEL_RGBA);
    zarn_api.enlarge_canvas(width, height);
    // Four bytes a pixel: 8 by 4 needs 128 bytes. The cast to size_t comes first so that the whole
    // product is computed in that type.
    std::vector<uint8_t> pixels = pattern_bytes(static_cast<size_t>(width) * height * 4, 3);
    zarn_api.set_data(pixels.data());
}

// Drives an editor against the scripted desktop. Dialogs and questions take their answers from
// queues filled beforehand, and the worker's end is handled when a test calls wait_for_worker. An
// ASSERT that fails inside open or save_as leaves that helper but not the test that called it.
class shell_fixture : public ::testing::Test {
  protected:
    // Each test gets its own temporary directory as the program directory, so tests share no files
    // there.
    void SetUp() override { e.program_dir = dir.path().string(); }

    // The open as the window runs it: the worker, then its end on this thread.
    void open(const std::string &path)
    {
        start_open(e, path);
        // Checked before the wait, so that an open which starts no worker fails here and is not
        // taken for one that has finished.
        ASSERT_TRUE(e.busy());
        ASSERT_TRUE(desk->wait_for_worker(e));
    }
    void save_as(const std::string &path)
    {
        // The answer has to be queued before save_document runs, because the dialog takes it
        // during that call. Passing true asks for a name even when the document has one.
        desk->save_answers.push_back(path);
        ASSERT_TRUE(save_document(e, true));
        ASSERT_TRUE(desk->wait_for_worker(e));
    }
    // A document made in code, shown as an open would show it.
    void show_document()
    {
        // The group list comes first because it settles the current group and frame, which the
        // picture and the menu states depend on.
        refresh_group_list(e, 0);
        preview_refresh(e);
        update_menus(e);
    }
    // at() throws for a command whose state was never reported, so a forgotten one fails the test
    // and does not read as disabled.
    bool enabled(int id) { return desk->enabled.at(id); }

    // The editor is declared last and so destroyed first, while the desktop, the palette and the
    // directory still exist.
    desktop_scope desk;
    game_palette_scope palette;
    temp_dir dir;
    editor e;
};

// ---- the caption

class shell_title : public shell_fixture {};

TEST_F(shell_title, new_document_then_edit_then_zoom_steps)
{
    command_new(e);
    // The caption is the name, a star when modified, then the zoom. With neither name nor star the
    // two spaces around the gap meet.
    EXPECT_EQ(desk->title, "Zarn -  [100%]");

    add_indexed_group(&e.document, "g", {{8, 4}});
    show_document();
    set_frame_origin(e, 1, 1);
    EXPECT_EQ(desk->title, "Zarn - * [100%]");

    // 0.02 as a float is a little under it, so its doublings show one less.
    const std::vector<std::pair<int, const char *>> steps = {
        {cmd::view_zoom_out, "50%"},  {cmd::view_zoom_out, "25%"},  {cmd::view_zoom_out, "12%"},
        {cmd::view_zoom_out, "6%"},   {cmd::view_zoom_out, "3%"},   {cmd::view_zoom_out, "1%"},
        {cmd::view_zoom_out, "1%"},   {cmd::view_zoom_in, "3%"},    {cmd::view_zoom_in, "7%"},
        {cmd::view_zoom_in, "15%"},   {cmd::view_zoom_in, "31%"},   {cmd::view_zoom_in, "63%"},
        {cmd::view_zoom_in, "127%"},  {cmd::view_zoom_in, "255%"},  {cmd::view_zoom_in, "511%"},
        {cmd::view_zoom_in, "1023%"}, {cmd::view_zoom_in, "2047%"}, {cmd::view_zoom_in, "4095%"},
        {cmd::view_zoom_in, "6400%"}, {cmd::view_zoom_in, "6400%"}, {cmd::view_zoom_100, "100%"},
    };
    // Taken before the steps, since the calls above may have reset the scroll position already.
    const int resets = desk->scroll_resets;
    for (size_t i = 0; i < steps.size(); ++i) {
        // Halving runs 100, 50, 25, 12.5, 6.25, 3.125 and stops at the floor of 0.02, where the
        // caption drops the fraction. Doubling from there goes 0.04, 0.08 and on to 40.96; the
        // next would be 81.92 and stops at 64, shown as 6400%.
        run_command(e, steps[i].first);
        EXPECT_EQ(desk->title, std::string("Zarn - * [") + steps[i].second + "]") << "step " << i;
        // The desktop is told the same factor as the editor holds, also on the steps that stay at
        // a limit.
        EXPECT_EQ(desk->preview_zoom, e.zoom) << "step " << i;
    }
    // The preview keeps its centre across a zoom: nothing is scrolled back.
    EXPECT_EQ(desk->scroll_resets, resets);
}

// ---- the zoom a file opens at, Fit in Window and Actual Size

class shell_fit : public shell_fixture {};

// The fit is the largest power of two at which both sides stay inside the view. For 16 by 16 in
// 760 by 560 the height allows 560 / 16 = 35, so 32; for 2000 by 2000 it allows 0.28, so 0.25; for
// 700 by 500 the width allows about 1.09, so 1.
TEST_F(shell_fit, a_file_opens_at_the_largest_step_that_shows_its_frame_in_the_view)
{
    desk->view_size = {760, 560};
    const struct {
        const char *what;
        side2 frame;
        int fit_on_open;
        float zoom;
        const char *caption;
    } cases[] = {
        {"a small sprite grows", {16, 16}, 1, 32.0f, "[3200%]"},
        {"a large frame shrinks", {2000, 2000}, 1, 0.25f, "[25%]"},
        {"one that fits as it is stays", {700, 500}, 1, 1.0f, "[100%]"},
        {"FitOnOpen=0: as it is", {16, 16}, 0, 1.0f, "[100%]"},
        {"FitOnOpen=0, a large frame: as it is", {2000, 2000}, 0, 1.0f, "[100%]"},
    };
    for (const auto &c : cases) {
        e.config.fit_on_open = c.fit_on_open;
        // From another zoom each time: the open sets it, whatever it was.
        e.zoom = 4.0f;
        // Each round overwrites the same file. The document is unmodified between rounds, so no
        // discard question gets in the way.
        const std::string path = write_sprite(dir, "fit.spr", {c.frame});
        open(path);
        EXPECT_EQ(e.zoom, c.zoom) << c.what;
        EXPECT_EQ(desk->preview_zoom, c.zoom) << c.what;
        EXPECT_EQ(desk->title, "Zarn - " + path + " " + c.caption) << c.what;
    }
}

TEST_F(shell_fit, an_unknown_view_opens_at_100_percent)
{
    // The test sets no view size, so there is nothing to fit the small frame into and it is not
    // enlarged.
    open(write_sprite(dir, "small.spr", {{16, 16}}));
    EXPECT_EQ(e.zoom, 1.0f);
    EXPECT_EQ(desk->preview_zoom, 1.0f);
}

TEST_F(shell_fit, fit_in_window_and_actual_size_follow_the_current_frame_and_the_view)
{
    // With the fit on open switched off the file comes up at 1.0, and the zooms checked below come
    // from the commands alone.
    e.config.fit_on_open = 0;
    desk->view_size = {760, 560};
    // A small frame then a large one in the same sprite.
    open(write_sprite(dir, "two.spr", {{16, 16}, {2000, 1000}}));
    ASSERT_EQ(e.zoom, 1.0f);
    EXPECT_TRUE(enabled(cmd::view_fit_in_window));
    EXPECT_TRUE(enabled(cmd::view_actual_size));

    run_command(e, cmd::view_fit_in_window);
    // The smaller ratio decides: 760 / 16 = 47.5 and 560 / 16 = 35, so the step is 32.
    EXPECT_EQ(e.zoom, 32.0f);
    EXPECT_EQ(desk->preview_zoom, 32.0f);
    EXPECT_NE(desk->title.find("[3200%]"), std::string::npos) << desk->title;

    run_command(e, cmd::view_actual_size);
    EXPECT_EQ(e.zoom, 1.0f);
    EXPECT_NE(desk->title.find("[100%]"), std::string::npos) << desk->title;

    // The second frame is 2000 by 1000. The width allows 760 / 2000 = 0.38 and the height 0.56, so
    // the fit takes 0.25.
    command_next(e);
    run_command(e, cmd::view_fit_in_window);
    EXPECT_EQ(e.zoom, 0.25f);
    EXPECT_NE(desk->title.find("[25%]"), std::string::npos) << desk->title;

    // The window grew: the same frame fits a step larger.
    desk->view_size = {1600, 1200};
    // Now the width allows 1600 / 2000 = 0.8 and the height 1.2, so the largest step is 0.5.
    run_command(e, cmd::view_fit_in_window);
    EXPECT_EQ(e.zoom, 0.5f);

    // A view of unknown size fits nothing: 100 %.
    desk->view_size = {};
    run_command(e, cmd::view_fit_in_window);
    EXPECT_EQ(e.zoom, 1.0f);
}

TEST_F(shell_fit, without_a_frame_neither_runs)
{
    desk->view_size = {760, 560};
    command_new(e);
    EXPECT_FALSE(enabled(cmd::view_fit_in_window));
    EXPECT_FALSE(enabled(cmd::view_actual_size));
    // A zoom that neither command would produce here: Actual Size gives 1, and so does a fit
    // without a known view.
    e.zoom = 4.0f;
    run_command(e, cmd::view_fit_in_window);
    run_command(e, cmd::view_actual_size);
    // Called directly, past the enabled check of run_command, so the function itself has to cope
    // with a document that has no frame.
    command_fit_in_window(e);
    EXPECT_EQ(e.zoom, 4.0f);
}

// ---- undo

class shell_undo : public shell_fixture {};

TEST_F(shell_undo, one_level_the_second_undo_does_nothing_and_the_star_stays)
{
    // The group goes straight into the document and not through a command, so there is no undo
    // step yet and Undo is disabled below.
    add_indexed_group(&e.document, "g", {{8, 4}, {8, 4}});
    show_document();
    EXPECT_FALSE(enabled(cmd::edit_undo));

    set_frame_origin(e, 5, 6);
    EXPECT_EQ(origin_x(e.document.groups[0].frames[0]), 5);
    EXPECT_EQ(desk->preview_origin, (std::pair{5, 6}));
    EXPECT_TRUE(enabled(cmd::edit_undo));

    run_command(e, cmd::edit_undo);
    // The origin reads 0 again, which is what it was before the edit.
    EXPECT_EQ(origin_x(e.document.groups[0].frames[0]), 0);
    EXPECT_FALSE(enabled(cmd::edit_undo));
    // The star remains although the origin is back at its old value; this document has never been
    // saved.
    EXPECT_EQ(desk->title, "Zarn - * [100%]");
    EXPECT_EQ(e.document.groups[0].frame_count, 2);

    // The copy it restored from must not be restored again over a new state.
    const size_t titles = desk->titles.size();
    // An undo that ran would refresh the caption or the picture. Comparing the counts shows that
    // nothing happened, which the values alone would not.
    const int pictures = desk->pictures_shown;
    run_command(e, cmd::edit_undo);
    EXPECT_EQ(desk->titles.size(), titles);
    EXPECT_EQ(desk->pictures_shown, pictures);
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(desk->title, "Zarn - * [100%]");
}

// ---- open

class shell_open : public shell_fixture {};

TEST_F(shell_open, an_opened_sprite_fills_the_window_and_navigation_stays_in_bounds)
{
    // The three widths differ, so the width of the picture shown tells which frame it came from.
    const std::string path = write_sprite(dir, "three.spr", {{8, 4}, {12, 4}, {16, 8}});
    open(path);

    EXPECT_EQ(desk->title, "Zarn - " + path + " [100%]");
    EXPECT_EQ(desk->status(), "Frame 1 of 3");
    EXPECT_EQ(desk->group_names, std::vector<std::string>{"[no group]"});
    EXPECT_EQ(desk->group_selection, 0);
    // The slider counts from 0 and the status text from 1: three frames give a maximum of 2 and
    // "Frame 1 of 3".
    EXPECT_EQ(desk->slider_maximum, 2);
    EXPECT_EQ(desk->slider_position, 0);
    ASSERT_TRUE(desk->last_picture);
    EXPECT_EQ(desk->last_picture->width, 8);
    EXPECT_EQ(desk->last_picture->height, 4);
    for (int id : {cmd::file_save, cmd::file_save_as, cmd::view_zoom_in, cmd::frame_first,
                   cmd::frame_next, cmd::frame_play})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(cmd::edit_undo));
    EXPECT_FALSE(enabled(cmd::group_move_up));
    EXPECT_FALSE(e.modified);
    EXPECT_TRUE(desk->questions().empty());

    // Next on the last frame and Previous on the first stay where they are and do not wrap round.
    // The list ends on frame 0 so that command_end below has somewhere to move to.
    const struct {
        int command;
        int frame;
    } steps[] = {
        {cmd::frame_next, 1},     {cmd::frame_next, 2},  {cmd::frame_next, 2},
        {cmd::frame_previous, 1}, {cmd::frame_first, 0}, {cmd::frame_previous, 0},
        {cmd::frame_end, 2},      {cmd::frame_first, 0},
    };
    for (const auto &s : steps) {
        run_command(e, s.command);
        EXPECT_EQ(e.cur_frame, s.frame) << s.command;
        EXPECT_EQ(desk->slider_position, s.frame) << s.command;
        EXPECT_EQ(desk->status(), "Frame " + std::to_string(s.frame + 1) + " of 3") << s.command;
    }
    command_end(e);
    ASSERT_TRUE(desk->last_picture);
    EXPECT_EQ(desk->last_picture->width, 16);
}

// A large picture costs its preview's memory and time once: the refreshes an
// open makes on its way (the fit, the layout, the group list) reuse the
// picture built for the new document's first frame. Editing it afterwards
// still shows a new one.
TEST_F(shell_open, an_open_builds_the_new_documents_picture_once)
{
    const std::string path = write_sprite(dir, "three.spr", {{8, 4}, {12, 4}, {16, 8}});
    open(path);
    // Counted from after the first open, so that the second one, which replaces a document already
    // on show, is measured alone.
    const int before = desk->pictures_shown;
    // Holding the old picture keeps its memory in use, so the new one cannot get the same address
    // and the pointer comparison below is meaningful.
    std::shared_ptr<const preview_picture> first = desk->last_picture;
    open(path);
    // The empty document between the two, then the new one: two pictures.
    EXPECT_EQ(desk->pictures_shown - before, 2);
    ASSERT_TRUE(desk->last_picture);
    EXPECT_NE(desk->last_picture, first);
    EXPECT_EQ(desk->last_picture->width, 8);

    const std::shared_ptr<const preview_picture> opened = desk->last_picture;
    run_command(e, cmd::image_flip);
    command_end(e);
    EXPECT_NE(desk->last_picture, opened);
}

TEST_F(shell_open, open_answered_no_on_a_modified_document_changes_nothing)
{
    const std::string first = write_sprite(dir, "first.spr", {{8, 4}, {8, 4}});
    const std::string second = write_sprite(dir, "second.spr", {{16, 4}});
    open(first);
    // Moving to the second frame and editing it there gives the test a position, an origin, an
    // undo step and a star that a wrong replacement would lose.
    command_next(e);
    set_frame_origin(e, 7, 0);
    // The address of the group array. If it is unchanged afterwards, the document was left in
    // place and not rebuilt from a copy.
    const anim_group *groups = e.document.groups;

    // Only the file dialog gets an answer. Nothing is queued for the discard question, which then
    // counts as No.
    desk->open_answers.push_back(second);
    run_command(e, cmd::file_open);
    EXPECT_EQ(desk->open_dialogs, 1);
    ASSERT_FALSE(desk->last_filters.empty());
    EXPECT_EQ(desk->last_filters.front().description, "All pictures");
    // Even an open that ends in No keeps the editor busy until the worker's end has been handled.
    ASSERT_TRUE(e.busy());
    ASSERT_TRUE(desk->wait_for_worker(e));

    EXPECT_EQ(desk->questions(), std::vector<std::string>{discard_question});
    EXPECT_EQ(e.document.groups, groups);
    EXPECT_EQ(sizes_of(e.document.groups[0]), (std::vector<side2>{{8, 4}, {8, 4}}));
    EXPECT_EQ(e.cur_frame, 1);
    EXPECT_EQ(origin_x(e.document.groups[0].frames[1]), 7);
    EXPECT_EQ(e.doc_file_name, first);
    EXPECT_TRUE(e.modified);
    EXPECT_TRUE(e.undo_available);
    EXPECT_TRUE(enabled(cmd::edit_undo));
    EXPECT_EQ(desk->title, "Zarn - " + first + "* [100%]");
    EXPECT_EQ(desk->status(), "Frame 2 of 2");
    EXPECT_FALSE(e.busy());

    // Answered Yes, the other file replaces it, and the undo copy goes too.
    desk->answers.push_back(true);
    open(second);
    EXPECT_EQ(sizes_of(e.document.groups[0]), (std::vector<side2>{{16, 4}}));
    EXPECT_EQ(e.cur_frame, 0);
    EXPECT_FALSE(e.undo_available);
    EXPECT_EQ(desk->title, "Zarn - " + second + " [100%]");
}

TEST_F(shell_open, a_failed_open_after_continue_anyway_leaves_the_edited_document_as_it_was)
{
    const std::string good = write_sprite(dir, "good.spr", {{8, 4}, {8, 4}});
    open(good);
    command_next(e);
    // Set away from 1.0 because an open that succeeds picks a zoom for the new file; a failed one
    // has to leave this value alone.
    e.zoom = 4.0f;
    set_frame_origin(e, 3, 1);
    const anim_group *groups = e.document.groups;

    // Asked first, answered Yes; the file then turns out to be damaged.
    desk->answers.push_back(true);
    open(write_junk(dir, "junk.spr"));

    EXPECT_EQ(desk->questions(), std::vector<std::string>{discard_question});
    // The damaged file gives one warning, separate from the question, which was already answered.
    EXPECT_EQ(desk->warnings().size(), 1u);
    EXPECT_EQ(e.document.groups, groups);
    EXPECT_EQ(e.document.group_count, 1);
    EXPECT_EQ(origin_x(e.document.groups[0].frames[1]), 3);
    EXPECT_EQ(e.cur_frame, 1);
    EXPECT_EQ(e.doc_file_name, good);
    EXPECT_TRUE(e.modified);
    EXPECT_TRUE(e.undo_available);
    EXPECT_EQ(e.zoom, 4.0f);
    EXPECT_EQ(desk->title, "Zarn - " + good + "* [400%]");
    EXPECT_EQ(desk->status(), "Frame 2 of 2");
    // What is being loaded is kept apart from e.document. It has to be empty after the failure, so
    // that no group of the junk file is left over.
    EXPECT_EQ(e.loading.group_count, 0);

    // The undo step is the edit's, and Save still writes the file it came from.
    run_command(e, cmd::edit_undo);
    EXPECT_EQ(origin_x(e.document.groups[0].frames[1]), 0);
    run_command(e, cmd::file_save);
    ASSERT_TRUE(desk->wait_for_worker(e));
    // The failed open did not take the junk file's name, so Save knows where to write and opens no
    // dialog.
    EXPECT_EQ(desk->save_dialogs, 0);
    EXPECT_FALSE(e.modified);
}

TEST_F(shell_open, an_archive_with_damaged_entries_opens_and_says_which_came_in_blank)
{
    std::vector<uint8_t> lump = lump_file(4, 2, pattern_bytes(8));
    const std::string path = dir.file("damaged.wad");
    // The first and the third entry are given 100000 in two different fields, and the one between
    // them is sound, so the load has to carry on past a damaged entry.
    write_bytes(path, wad_file({{{0x42, "+0basebtn", lump, 100000},
                                 {0x42, "good", lump},
                                 {0x42, "wall", lump, {}, 100000}}}));
    open(path);
    // Damaged entries still become groups, so the document has as many groups as the archive has
    // entries.
    EXPECT_EQ(e.document.group_count, 3);
    EXPECT_EQ(e.doc_file_name, path);
    // One warning covers both entries, named in the order of the archive, and not one warning for
    // each.
    EXPECT_EQ(desk->warnings(),
              std::vector<std::string>{"2 entries of " + path +
                                       " are damaged and were loaded blank: +0basebtn, wall"});

    // A sound archive opened next says nothing.
    const std::string sound = dir.file("sound.wad");
    write_bytes(sound, wad_file({{{0x42, "good", lump}}}));
    open(sound);
    // The list of warnings grows over the whole test, so a size still at 1 means that the second
    // archive added none.
    EXPECT_EQ(desk->warnings().size(), 1u);
}

// ---- save

class shell_save : public shell_fixture {};

TEST_F(shell_save, a_save_that_succeeds_clears_the_star_and_takes_the_name)
{
    // A 32-bit frame, because the sprite being written is paletted: a writer that worked on the
    // document's own image would show in the format and the bytes compared below.
    add_rgba_frame(&e.document, 8, 4);
    show_document();
    set_frame_origin(e, 2, 2);
    const std::vector<uint8_t> pixels = frame_bytes(e.document.groups[0].frames[0]);

    const std::string path = dir.file("saved.spr");
    save_as(path);

    EXPECT_TRUE(desk->boxes.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(e.doc_file_name, path);
    EXPECT_EQ(desk->title, "Zarn - " + path + " [100%]");
    EXPECT_FALSE(e.modified);
    // The history goes on past a save: undoing the edit brings the star
    // back, and redoing it returns to the saved state without one.
    EXPECT_TRUE(e.undo_available);
    EXPECT_TRUE(enabled(cmd::edit_undo));
    run_command(e, cmd::edit_undo);
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(desk->title, "Zarn - " + path + "* [100%]");
    run_command(e, cmd::edit_redo);
    EXPECT_FALSE(e.modified);
    EXPECT_EQ(desk->title, "Zarn - " + path + " [100%]");
    // The writer reduced its own copy to the palette, not the document.
    zarn_api.bind_image(e.document.groups[0].frames[0].image);
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_RGBA);
    EXPECT_EQ(frame_bytes(e.document.groups[0].frames[0]), pixels);
    // The pair 0, 0 marks the end of an operation, and the status bar then goes back to the frame
    // text.
    EXPECT_EQ(desk->progress_reports().back(), (std::pair{0, 0}));
    EXPECT_EQ(desk->status(), "Frame 1 of 1");

    // Save with a name known writes there without asking.
    set_frame_origin(e, 3, 3);
    // With the old file gone, its presence after the save proves that it was written again.
    std::filesystem::remove(path);
    run_command(e, cmd::file_save);
    ASSERT_TRUE(desk->wait_for_worker(e));
    // Still the one dialog from save_as above; the second save opened none.
    EXPECT_EQ(desk->save_dialogs, 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(e.modified);
}

TEST_F(shell_save, a_save_that_fails_keeps_star_undo_copy_name_and_pixels)
{
    add_rgba_frame(&e.document, 8, 4);
    show_document();
    // Set by hand so that there is an earlier name, one that the failed save must not replace.
    e.doc_file_name = dir.file("old.spr");
    set_frame_origin(e, 2, 2);
    const std::vector<uint8_t> pixels = frame_bytes(e.document.groups[0].frames[0]);

    // The directory "missing" does not exist, so the save starts its worker as usual and fails
    // when it comes to write. The writer must not create the directory either.
    save_as(dir.file("missing/saved.spr"));

    EXPECT_EQ(desk->warnings().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_EQ(e.doc_file_name, dir.file("old.spr"));
    EXPECT_EQ(desk->title, "Zarn - " + dir.file("old.spr") + "* [100%]");
    EXPECT_TRUE(e.modified);
    EXPECT_TRUE(enabled(cmd::edit_undo));
    zarn_api.bind_image(e.document.groups[0].frames[0].image);
    EXPECT_EQ(zarn_api.get_format(), ZARN_PIXEL_RGBA);
    EXPECT_EQ(frame_bytes(e.document.groups[0].frames[0]), pixels);

    // The undo copy is still the one from before the edit.
    run_command(e, cmd::edit_undo);
    // Had the failed save replaced the undo copy, the origin would still be 2 here.
    EXPECT_EQ(origin_x(e.document.groups[0].frames[0]), 0);
}

TEST_F(shell_save, a_cancelled_dialog_starts_nothing)
{
    add_indexed_group(&e.document, "g", {{8, 4}});
    show_document();
    // No answer is queued, so the dialog comes back without a name.
    EXPECT_FALSE(save_document(e, true));
    desk->save_answers.push_back(std::string());
    EXPECT_FALSE(save_document(e, false));
    // The document has no name yet, so a plain Save has to ask as well: one dialog for each call.
    EXPECT_EQ(desk->save_dialogs, 2);
    EXPECT_FALSE(e.busy());
}

TEST_F(shell_save, a_format_that_holds_less_asks_first_and_no_writes_nothing)
{
    const std::string sprite =
        write_sprite(dir, "walk.spr", {{8, 4}, {8, 4}, {8, 4}, {8, 4}, {8, 4}, {8, 4}});
    open(sprite);
    // The origin makes the document modified and also gives it a property that the WAD further
    // down cannot hold.
    set_frame_origin(e, 3, 1);
    const std::string png = dir.file("walk.png");

    // No: no file, no new name, the star and the undo step stay.
    desk->save_answers.push_back(png);
    // The dialog supplies the path and the question follows within the same call. Unanswered it
    // counts as No, so save_document returns false before any worker starts.
    EXPECT_FALSE(save_document(e, true));
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(desk->questions().back(),
              png + " can hold only one picture: save only frame 1 of 6 (group \"[no group]\")?");
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_EQ(e.doc_file_name, sprite);
    EXPECT_TRUE(e.modified);
    EXPECT_TRUE(e.undo_available);

    // Yes writes the one picture; the document is still the whole sprite, so
    // it keeps its name and star, and the status bar says what was left out.
    desk->answers.push_back(true);
    save_as(png);
    EXPECT_TRUE(desk->warnings().empty());
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_EQ(e.doc_file_name, sprite);
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(desk->title, "Zarn - " + sprite + "* [100%]");
    // Five of the six frames are missing from the file; the one written is the current frame.
    EXPECT_EQ(desk->status(), "Saved " + png + " without 5 other frames.");
    EXPECT_EQ(e.document.groups[0].frame_count, 6);

    // A WAD keeps one picture an entry and no origins; its entry is named
    // after the file, not "[no group]".
    const std::string wad = dir.file("walk.wad");
    desk->answers.push_back(true);
    save_as(wad);
    EXPECT_EQ(desk->questions().back(),
              wad + " cannot hold all of this document: it would leave out 5 of the 6 frames of "
                    "group \"[no group]\" and the frame properties \"Origin X\" and \"Origin "
                    "Y\". Save anyway?");
    std::vector<uint8_t> bytes = read_bytes(wad);
    // Stops the test before the pointer arithmetic below, which would start ahead of the buffer if
    // there were fewer than 16 bytes.
    ASSERT_GE(bytes.size(), 32u);
    // The directory stands at the end of a WAD and an entry ends with its 16-byte name, so with
    // one entry the last 16 bytes of the file are that name. The string stops at the zero padding
    // after "walk".
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data() + bytes.size() - 16)),
              "walk");

    // Saved back where it came from, it asks nothing and clears the star.
    size_t asked = desk->questions().size();
    // Neither partial save took over the name, so this writes to the sprite again, which holds all
    // six frames and their origins.
    run_command(e, cmd::file_save);
    ASSERT_TRUE(desk->wait_for_worker(e));
    EXPECT_EQ(desk->questions().size(), asked);
    EXPECT_FALSE(e.modified);
    EXPECT_EQ(desk->status(), "Frame 1 of 6");
}

TEST_F(shell_save, save_follows_the_document_not_the_group_on_screen)
{
    add_indexed_group(&e.document, "empty", {});
    add_indexed_group(&e.document, "walk", {{8, 4}, {8, 4}});
    show_document();
    // The current group is the empty one. Save is enabled all the same, because it looks for a
    // frame anywhere in the document.
    EXPECT_EQ(e.cur_group, 0);
    EXPECT_TRUE(enabled(cmd::file_save));
    EXPECT_TRUE(enabled(cmd::file_save_as));

    // No writer can write a group with nothing in it: the leading one is left
    // out of what is written, without a question.
    const std::string path = dir.file("walk.spr");
    save_as(path);
    EXPECT_TRUE(desk->boxes.empty());
    EXPECT_FALSE(e.modified);
    // The empty group is left out of the file, not out of the document, which keeps both of its
    // groups.
    EXPECT_EQ(e.document.group_count, 2);
    // Reads the file back into a separate document, so that what was written is checked and not
    // what the editor holds.
    scoped_animation back;
    ASSERT_TRUE(format_load(path.c_str(), back.get()));
    ASSERT_EQ(back->group_count, 1);
    EXPECT_EQ(back->groups[0].frame_count, 2);

    // With no frame anywhere there is nothing to save.
    group_delete_frame(&e.document.groups[1], 0);
    group_delete_frame(&e.document.groups[1], 0);
    update_menus(e);
    EXPECT_FALSE(enabled(cmd::file_save));
    // No dialog answer is queued and none is needed: the call is refused for want of a frame.
    EXPECT_FALSE(save_document(e, true));
}

TEST_F(shell_save, an_export_writes_another_document_and_leaves_the_name_alone)
{
    add_indexed_group(&e.document, "g", {{8, 4}});
    show_document();
    e.doc_file_name = dir.file("doc.spr");
    // A document of its own, unrelated to e.document, so that a save which touched the editor's
    // name would show.
    scoped_animation exported;
    add_rgba_frame(exported.get(), 4, 4);

    desk->save_answers.push_back(std::nullopt);
    // A dialog that is cancelled returns 0 and a written file returns 1. The file is there when
    // the call returns, so no worker is waited for.
    EXPECT_EQ(save_synchronously("", exported.get()), 0);
    desk->save_answers.push_back(dir.file("frame.spr32"));
    EXPECT_EQ(save_synchronously("", exported.get()), 1);

    EXPECT_TRUE(std::filesystem::exists(dir.file("frame.spr32")));
    EXPECT_EQ(e.doc_file_name, dir.file("doc.spr"));
    EXPECT_EQ(desk->status(), "Ready.");
}

// ---- files dropped on the window

class shell_drop : public shell_fixture {};

TEST_F(shell_drop, several_files_append_what_loads_to_the_current_group)
{
    add_indexed_group(&e.document, "first", {{4, 4}});
    add_indexed_group(&e.document, "second", {{4, 8}});
    // The second group is made current, so a drop that went to the first group regardless would be
    // noticed.
    group_selected(e, 1);
    const std::string a = write_sprite(dir, "a.spr", {{8, 4}, {12, 4}});
    const std::string b = write_sprite(dir, "b.spr", {{16, 8}});

    // The junk file stands between the good ones, so its failure must not keep the file after it
    // from loading.
    drop_files(e, {a, write_junk(dir, "junk.spr"), b});

    // Several files are loaded before drop_files returns, unlike a single file, which goes to the
    // worker.
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(desk->warnings().size(), 1u);
    EXPECT_EQ(sizes_of(e.document.groups[1]),
              (std::vector<side2>{{4, 8}, {8, 4}, {12, 4}, {16, 8}}));
    EXPECT_EQ(sizes_of(e.document.groups[0]), (std::vector<side2>{{4, 4}}));
    EXPECT_EQ(e.cur_group, 1);
    // One frame plus two plus one makes four, and the last one appended, index 3, becomes current.
    EXPECT_EQ(e.cur_frame, 3);
    EXPECT_EQ(desk->slider_maximum, 3);
    EXPECT_EQ(desk->slider_position, 3);
    EXPECT_EQ(desk->group_selection, 1);
    EXPECT_EQ(desk->status(), "Frame 4 of 4");
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(desk->title, "Zarn - * [100%]");

    // One undo takes the whole drop back.
    run_command(e, cmd::edit_undo);
    // The files share one undo copy, taken from before the first of them; a copy for each file
    // would bring back only the last one's frames.
    EXPECT_EQ(sizes_of(e.document.groups[1]), (std::vector<side2>{{4, 8}}));
}

TEST_F(shell_drop, a_drop_on_an_empty_document_makes_the_group)
{
    // Without a current group to append to, the drop makes one, and both files land in it
    // together.
    drop_files(e, {write_sprite(dir, "a.spr", {{8, 4}}), write_sprite(dir, "b.spr", {{12, 4}})});
    ASSERT_EQ(e.document.group_count, 1);
    EXPECT_STREQ(e.document.groups[0].name, no_group_name);
    EXPECT_EQ(sizes_of(e.document.groups[0]), (std::vector<side2>{{8, 4}, {12, 4}}));
    EXPECT_EQ(e.cur_frame, 1);
    EXPECT_TRUE(enabled(cmd::file_save));
}

TEST_F(shell_drop, files_that_all_fail_change_nothing)
{
    const std::vector<std::string> junk = {write_junk(dir, "1.spr"), write_junk(dir, "2.spr"),
                                           write_junk(dir, "3.spr")};
    // An empty document: no group appears, no star.
    drop_files(e, junk);
    // A group made ready for the frames must not remain when none of them loads.
    EXPECT_EQ(e.document.group_count, 0);
    EXPECT_FALSE(e.modified);
    EXPECT_FALSE(e.undo_available);
    EXPECT_EQ(desk->warnings().size(), 3u);

    // A document with an edit: the edit's undo copy is the one kept.
    add_indexed_group(&e.document, "g", {{8, 4}, {8, 4}, {8, 4}});
    show_document();
    // The edit is made on the last of three frames, so a drop that moved the position or changed
    // the frame count would show.
    command_end(e);
    set_frame_origin(e, 4, 4);
    drop_files(e, junk);
    EXPECT_EQ(sizes_of(e.document.groups[0]).size(), 3u);
    EXPECT_EQ(e.cur_frame, 2);
    EXPECT_TRUE(e.undo_available);
    run_command(e, cmd::edit_undo);
    // If the failed drop had taken an undo copy of its own, this undo would return to the edited
    // state and the origin would be 4.
    EXPECT_EQ(origin_x(e.document.groups[0].frames[2]), 0);
}

TEST_F(shell_drop, one_file_opens_on_the_worker_after_the_question)
{
    const std::string path = write_sprite(dir, "one.spr", {{8, 4}, {8, 4}});
    // A single dropped file replaces the document and does not append to the current group, so the
    // edit made here brings up the discard question.
    add_indexed_group(&e.document, "g", {{4, 4}});
    show_document();
    set_frame_origin(e, 1, 1);

    // While a dialog is open a drop is ignored.
    desk->modal = true;
    drop_files(e, {path});
    EXPECT_FALSE(e.busy());
    desk->modal = false;

    desk->answers.push_back(true);
    drop_files(e, {path});
    ASSERT_TRUE(e.busy());
    ASSERT_TRUE(desk->wait_for_worker(e));
    // One question in all: the drop that was ignored during the dialog asked nothing.
    EXPECT_EQ(desk->questions(), std::vector<std::string>{discard_question});
    EXPECT_EQ(e.doc_file_name, path);
    EXPECT_EQ(sizes_of(e.document.groups[0]), (std::vector<side2>{{8, 4}, {8, 4}}));
    EXPECT_FALSE(e.modified);
}

// ---- while the worker runs

class shell_busy : public shell_fixture {};

TEST_F(shell_busy, every_document_command_is_refused_until_the_worker_ends)
{
    const std::string path = write_sprite(dir, "doc.spr", {{8, 4}, {8, 4}, {8, 4}});
    const std::string other = write_sprite(dir, "other.spr", {{4, 4}});
    open(path);
    // The second frame with an origin of 9 is the state that all the refused commands below must
    // leave as it is.
    command_next(e);
    set_frame_origin(e, 9, 0);
    const int pictures = desk->pictures_shown;

    // The worker's end is handled on this thread in wait_for_worker, so the editor stays busy
    // through all the checks below, however quickly the file is written.
    ASSERT_TRUE(save_document(e, false));
    ASSERT_TRUE(e.busy());

    // The menus and the toolbar grey out but for the view, help and Exit.
    for (int id : {cmd::file_new, cmd::file_open, cmd::file_save, cmd::edit_undo, cmd::edit_paste,
                   cmd::frame_next, cmd::group_add, cmd::image_edit_palette, cmd::file_properties})
        EXPECT_FALSE(enabled(id)) << id;
    for (int id : {cmd::view_zoom_in, cmd::view_alpha, cmd::help_about, cmd::file_exit})
        EXPECT_TRUE(enabled(id)) << id;

    run_command(e, cmd::file_new);
    run_command(e, cmd::file_close);
    // This answer has to stay unused: open_dialogs is still 0 further down.
    desk->open_answers.push_back(other);
    run_command(e, cmd::file_open);
    // These calls go past the enabled check of run_command, so the functions have to refuse by
    // themselves while the worker runs.
    EXPECT_FALSE(open_document(e));
    EXPECT_FALSE(save_document(e, false));
    EXPECT_FALSE(save_document(e, true));
    for (int id :
         {cmd::frame_first, cmd::frame_next, cmd::frame_previous, cmd::frame_end, cmd::frame_play})
        run_command(e, id);
    slider_moved(e, 2);
    group_selected(e, 5);
    set_frame_origin(e, 1, 1);
    drop_files(e, {other});
    drop_files(e, {other, other});
    run_command(e, cmd::edit_undo);
    // Exit stays enabled in the menus, so it is the quit itself that has to refuse.
    EXPECT_FALSE(quit_application(e));
    run_command(e, cmd::file_exit);

    EXPECT_EQ(desk->open_dialogs, 0);
    EXPECT_EQ(desk->save_dialogs, 0);
    EXPECT_EQ(desk->timer_starts, 0);
    EXPECT_EQ(desk->quit_requests, 0);
    EXPECT_TRUE(desk->questions().empty());
    // Two of the refused calls show the busy message and the others are silent.
    EXPECT_EQ(desk->warnings(), (std::vector<std::string>{busy_message, busy_message}));
    EXPECT_EQ(e.document.group_count, 1);
    EXPECT_EQ(e.document.groups[0].frame_count, 3);
    EXPECT_EQ(e.cur_group, 0);
    EXPECT_EQ(e.cur_frame, 1);
    EXPECT_EQ(origin_x(e.document.groups[0].frames[1]), 9);
    EXPECT_TRUE(e.undo_available);
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(e.doc_file_name, path);

    // The view still follows, but no picture is built until the worker ends.
    run_command(e, cmd::view_zoom_in);
    command_zoom_in(e);
    EXPECT_EQ(desk->title, "Zarn - " + path + "* [400%]");
    EXPECT_EQ(desk->preview_zoom, 4.0f);
    command_alpha_view(e);
    EXPECT_TRUE(desk->checked.at(cmd::view_alpha));
    // The refresh is put off and remembered in refresh_pending. The requests made while busy are
    // answered together by one picture at the end, hence pictures + 1 below.
    preview_refresh(e);
    EXPECT_EQ(desk->pictures_shown, pictures);

    ASSERT_TRUE(desk->wait_for_worker(e));
    EXPECT_EQ(desk->pictures_shown, pictures + 1);
    // The star has gone because the save succeeded, while the zoom chosen during the save is kept.
    EXPECT_EQ(desk->title, "Zarn - " + path + " [400%]");
    EXPECT_EQ(desk->status(), "Frame 2 of 3");
    EXPECT_FALSE(e.refresh_pending);
    EXPECT_TRUE(desk->warnings().size() == 2u);

    // Afterwards the same commands work again.
    EXPECT_TRUE(enabled(cmd::frame_first));
    run_command(e, cmd::frame_first);
    EXPECT_EQ(e.cur_frame, 0);
}

// ---- the group selector, the slider and the progress text

class shell_refresh : public shell_fixture {};

// The slider maximum tells the groups apart: 1 for the two frames of "walk" and 0 for the single
// frame of "run". Index 2 equals the number of groups and is the first one out of range; it falls
// back to 0, as do -1 and 99.
TEST_F(shell_refresh, group_list_selects_the_first_group_for_an_index_out_of_range)
{
    add_indexed_group(&e.document, "walk", {{4, 4}, {4, 4}});
    add_indexed_group(&e.document, "run", {{4, 4}});
    const struct {
        int wanted, selected, slider_maximum;
    } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 0, 1}, {-1, 0, 1}, {99, 0, 1}};
    for (const auto &c : cases) {
        refresh_group_list(e, c.wanted);
        EXPECT_EQ(desk->group_names, (std::vector<std::string>{"walk", "run"}));
        EXPECT_EQ(desk->group_selection, c.selected) << c.wanted;
        EXPECT_EQ(e.cur_group, c.selected) << c.wanted;
        EXPECT_EQ(desk->slider_maximum, c.slider_maximum) << c.wanted;
    }

    // A frame past the group's end goes back to the first.
    refresh_group_list(e, 0);
    // Frame 1 exists in "walk" but not in "run", which has a single frame, so the switch has to
    // reset the index.
    e.cur_frame = 1;
    refresh_group_list(e, 1);
    EXPECT_EQ(e.cur_frame, 0);
    EXPECT_EQ(desk->slider_position, 0);

    // Leaves the document without groups, so that the refresh has to empty a list that still shows
    // two names.
    anim_destroy(&e.document);
    anim_clear(&e.document);
    refresh_group_list(e, 0);
    EXPECT_TRUE(desk->group_names.empty());
    // Without groups nothing is selected, which is -1, but the slider maximum stays at 0 and does
    // not go below it.
    EXPECT_EQ(desk->group_selection, -1);
    EXPECT_EQ(desk->slider_maximum, 0);
}

TEST_F(shell_refresh, progress_shows_as_status_text_and_bar_position)
{
    // The percentage is cut and not rounded: 2 of 3 gives 200 / 3 = 66. A total of 0 stands for no
    // operation and gets its own text, since it cannot be divided by.
    const struct {
        int done, total;
        const char *text;
        int position;
    } cases[] = {{1, 3, "File Operation: 33%", 33},
                 {2, 3, "File Operation: 66%", 66},
                 {0, 5, "File Operation: 0%", 0},
                 {0, 0, "Ready.", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(progress_text(c.done, c.total), c.text);
        // Goes through the interface the program itself uses; desk then shows what reached the
        // scripted desktop.
        current_desktop().set_progress(c.done, c.total);
        EXPECT_EQ(desk->status(), c.text);
        EXPECT_EQ(desk->position(), c.position);
    }
    // One report for each call above and no others, as the fixture itself starts no operation.
    EXPECT_EQ(desk->progress_reports().size(), std::size(cases));
}

TEST_F(shell_refresh, status_text_for_no_group_and_for_an_empty_group)
{
    preview_refresh(e);
    EXPECT_EQ(desk->status(), "Ready.");
    EXPECT_FALSE(desk->last_picture);
    // The new group has no frames. The current group index becomes valid with it, so the text
    // changes although the group list was not refreshed.
    anim_append_group(&e.document, "empty");
    preview_refresh(e);
    EXPECT_EQ(desk->status(), "Current group contains no frames.");
    EXPECT_FALSE(desk->last_picture);
}

} // namespace
