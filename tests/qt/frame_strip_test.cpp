// The frame strip in the real main window, offscreen: Quake's explosion
// sprite shows as six numbered thumbnails, a click makes a frame current, a
// drop moves frames through the shell and Ctrl+Z takes it back, and
// View ▸ Frames hides the dock.
#include "app/command_ids.h"
#include "app/document_state.h"
#include "app/editor.h"
#include "app/frame_strip.h"
#include "app/startup.h"
#include "app/window_commands.h"
#include "qt/frame_strip_widget.h"
#include "qt/main_window.h"
#include "support/quake_builders.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace zarn::testing {
namespace {

// Runs the event loop until `done` holds; the deadline only keeps a broken
// worker or thumbnail thread from hanging the run.
template <typename Done> bool settle_until(Done done)
{
    QDeadlineTimer failsafe(60000);
    while (!done() && !failsafe.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // One more pass delivers what was queued by the step that made the condition true. The
    // condition is then asked again, so the result describes the state after that pass, and is
    // false if the deadline ran out first.
    QCoreApplication::processEvents();
    return done();
}

// The pointers stay null until a test calls open, so that call comes first in each test. The strip
// and the dock are children found in the window and belong to it; they are gone once window is
// reset.
struct strip_fixture : ::testing::Test {
    temp_dir dir;
    game_palette_scope palette;
    editor e;
    std::unique_ptr<main_window> window;
    frame_strip_widget *strip = nullptr;
    QDockWidget *dock = nullptr;
    std::vector<std::vector<uint8_t>> original;

    void open(const std::string &settings)
    {
        std::optional<std::string> sprite = fixture("s_explod.spr");
        ASSERT_TRUE(sprite);
        // The palette and the settings must be in the directory before start_up is given its path.
        // With empty settings no zarn.ini is written at all, which is how the tests get the
        // default state.
        std::filesystem::copy_file(*fixture("palette.lmp"), dir.file("palette.lmp"));
        if (!settings.empty())
            write_bytes(dir.file("zarn.ini"),
                        std::vector<uint8_t>(settings.begin(), settings.end()));
        window = std::make_unique<main_window>(e);
        ASSERT_TRUE(start_up(e, dir.path().string()));
        window->resize(760, 560);
        window->show();
        window_ready(e, *sprite);
        // The editor can still be busy when window_ready returns. The frames are read below, so
        // the loop has to run until the work has finished.
        ASSERT_TRUE(settle_until([&] { return !e.busy(); }));
        strip = window->findChild<frame_strip_widget *>("frame_strip");
        dock = window->findChild<QDockWidget *>("frames_panel");
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(dock, nullptr);
        // Keeps the bytes of each frame as loaded. A frame's index in this list is the number by
        // which order() later recognises it.
        for (int f = 0; f < e.document.groups[0].frame_count; ++f)
            original.push_back(frame_bytes(e.document.groups[0].frames[f]));
    }
    void TearDown() override
    {
        e.modified = false;
        // Deletes the window while the editor and the temporary directory, both declared before
        // it, still exist.
        window.reset();
    }
    // Which of the frames first read stands at each place now.
    std::vector<int> order()
    {
        // Frames are recognised by content. After the first of six is moved to the end the result
        // is 1 2 3 4 5 0, a duplicate repeats its source's number, and a frame that matches none
        // of the loaded ones gives -1. Two loaded frames with equal bytes would both get the lower
        // number.
        std::vector<int> found;
        for (int f = 0; f < e.document.groups[0].frame_count; ++f) {
            auto at = std::find(original.begin(), original.end(),
                                frame_bytes(e.document.groups[0].frames[f]));
            found.push_back(at == original.end() ? -1 : static_cast<int>(at - original.begin()));
        }
        return found;
    }
    QPoint centre_of(int frame) const
    {
        // The rectangle is in viewport coordinates, which is why click sends its event to the
        // viewport and not to the strip itself.
        return strip->visualRect(strip->model()->index(frame, 0)).center();
    }
    void click(int frame, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, modifiers, centre_of(frame));
    }
    QString status() const { return window->findChild<QLabel *>("status_text")->text(); }
};

TEST_F(strip_fixture, the_explosion_shows_six_numbered_thumbnails_and_a_click_makes_a_frame_current)
{
    open("");
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(dock->windowTitle(), "Frames");
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(window->action(cmd::view_frames_panel)->isChecked());
    ASSERT_EQ(strip->frame_count(), 6);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(strip->label(f), QString::number(f + 1)) << f;
    EXPECT_EQ(strip->currentIndex().row(), 0);
    // The thumbnails are asked for as the strip paints, and arrive from
    // their thread.
    strip->viewport()->repaint();
    EXPECT_TRUE(settle_until([&] {
        for (int f = 0; f < 6; ++f)
            if (!strip->has_thumbnail(f))
                return false;
        return true;
    }));

    // Indexes count from 0 and the status text from 1, so a click on index 2 reads "Frame 3 of 6".
    click(2);
    EXPECT_EQ(e.cur_frame, 2);
    EXPECT_EQ(status(), "Frame 3 of 6");
    EXPECT_EQ(window->findChild<QSlider *>("frame_slider")->value(), 2);
    // Ctrl+click adds to the pick and makes the frame current.
    click(4, Qt::ControlModifier);
    EXPECT_EQ(e.cur_frame, 4);
    EXPECT_EQ(selected_frames(e), (std::vector<int>{2, 4}));

    // The commands that step frames move the highlight, picking that frame
    // alone, and keep the thumbnails.
    window->action(cmd::frame_next)->trigger();
    EXPECT_TRUE(strip->has_thumbnail(0));
    // Frame 4 was current, so one step leads to 5, the last of the six. Neither 2 nor 4 may stay
    // picked.
    EXPECT_EQ(strip->currentIndex().row(), 5);
    EXPECT_EQ(strip->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_TRUE(strip->selectionModel()->isSelected(strip->model()->index(5, 0)));
    EXPECT_EQ(selected_frames(e), std::vector<int>{5});
}

TEST_F(strip_fixture, a_drop_after_the_last_frame_moves_the_first_there_and_ctrl_z_brings_it_back)
{
    open("");
    click(0);
    const QRect last = strip->visualRect(strip->model()->index(5, 0));
    // A destination is a gap between frames, from 0 before the first to 6 after the last. Near the
    // right edge of frame 5 it is the gap after it, near the left edge the gap before it.
    EXPECT_EQ(strip->drop_destination(QPoint(last.right() - 2, last.center().y())), 6);
    EXPECT_EQ(strip->drop_destination(QPoint(last.left() + 2, last.center().y())), 5);
    EXPECT_EQ(strip->drop_destination(centre_of(0) - QPoint(5, 0)), 0);

    ASSERT_TRUE(strip->move_picked_to(
        strip->drop_destination(QPoint(last.right() - 2, last.center().y()))));
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 3, 4, 5, 0}));
    // Gap 6 is counted with the moved frame still in its old place. Taking frame 0 out shifts the
    // others down by one, so it ends at index 5 and stays current there.
    EXPECT_EQ(e.cur_frame, 5);
    EXPECT_EQ(strip->currentIndex().row(), 5);
    EXPECT_EQ(status(), "Frame 6 of 6");
    EXPECT_TRUE(window->windowTitle().contains('*')) << window->windowTitle().toStdString();

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(strip->frame_count(), 6);
    // One step: nothing more to undo.
    EXPECT_FALSE(window->action(cmd::edit_undo)->isEnabled());
}

TEST_F(strip_fixture, the_context_menu_runs_the_frame_commands_on_the_frame_under_it)
{
    open("");
    // The test owns the menu, and it is destroyed at the end of the test body, before TearDown
    // deletes the window given as its parent. Asking for the menu already makes frame 1 current,
    // before any entry is triggered.
    std::unique_ptr<QMenu> menu(strip->context_menu_for(1, window.get()));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(e.cur_frame, 1);
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{"D&uplicate Frame", "Insert &Blank Frame", "E&xport Frame",
                                  "&Delete Frame", "Frame &Properties"}));
    // The front entry is Duplicate. The copy goes right after its source and becomes current,
    // hence the repeated 1 in the order and row 2 in the strip.
    menu->actions().front()->trigger();
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 1, 2, 3, 4, 5}));
    EXPECT_EQ(strip->frame_count(), 7);
    EXPECT_EQ(strip->label(6), "7");
    EXPECT_EQ(strip->currentIndex().row(), 2);

    // Two picked: Delete names them.
    click(3, Qt::ControlModifier);
    std::unique_ptr<QMenu> several(strip->context_menu_for(3, window.get()));
    // This index counts separators too. Delete is the fourth command, so index 4 means that one
    // separator stands before it.
    EXPECT_EQ(several->actions()[4]->text(), "&Delete 2 Frames");
    // Opening the menu on a frame that is already picked keeps the whole pick; frame 3 does not
    // replace it.
    EXPECT_EQ(selected_frames(e), (std::vector<int>{2, 3}));
}

TEST_F(strip_fixture, another_group_or_an_edit_reads_the_frames_again)
{
    open("");
    strip->viewport()->repaint();
    ASSERT_TRUE(settle_until([&] { return strip->has_thumbnail(0); }));
    // The group is added straight to the document, so the group list is refreshed before group 1
    // is selected. The old group's first thumbnail is already there by then, which gives the check
    // for its absence a meaning.
    add_indexed_group(&e.document, "two", {{4, 4}, {8, 2}});
    refresh_group_list(e, 0);
    group_selected(e, 1);
    EXPECT_EQ(strip->frame_count(), 2);
    EXPECT_FALSE(strip->has_thumbnail(0));
    EXPECT_EQ(strip->currentIndex().row(), 0);

    window->action(cmd::frame_insert_blank)->trigger();
    EXPECT_EQ(strip->frame_count(), 3);
    // The blank frame goes after the current frame 0 and becomes current. The former frame 1 moves
    // to index 2, so the wait below covers both the new frame and the shifted one.
    EXPECT_EQ(strip->currentIndex().row(), 1);
    strip->viewport()->repaint();
    EXPECT_TRUE(settle_until([&] { return strip->has_thumbnail(1) && strip->has_thumbnail(2); }));
}

TEST_F(strip_fixture, with_frames_panel_0_the_dock_is_hidden_until_view_frames)
{
    open("[ZARN]\nFramesPanel=0\n");
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(window->action(cmd::view_frames_panel)->isChecked());
    window->action(cmd::view_frames_panel)->trigger();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(strip->frame_count(), 6);
    // Closing the dock unticks the item.
    dock->close();
    EXPECT_FALSE(window->action(cmd::view_frames_panel)->isChecked());
    // The setting follows the dock: shown from the menu and then closed, it ends at 0 again, the
    // value it had in zarn.ini.
    EXPECT_EQ(e.config.frames_panel, 0);
}

} // namespace
} // namespace zarn::testing
