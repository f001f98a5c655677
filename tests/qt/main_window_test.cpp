// The real main window, offscreen: a sprite named on the command line opens
// into it, the commands move through it, and the preview puts the frame's
// pixels where the geometry says.
#include "app/command_ids.h"
#include "app/editor.h"
#include "imaging/host_api.h"
#include "doc/prop_list.h"
#include "app/startup.h"
#include "qt/main_window.h"
#include "qt/preview_widget.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"
#include "ui/preview_geometry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QMimeData>
#include <QUrl>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace zarn::testing {
namespace {

// Runs the event loop until the worker has ended (it posts its end there).
void settle(editor &e)
{
    // The worker's end arrives as a posted call; the deadline only keeps a
    // broken worker from hanging the run.
    QDeadlineTimer failsafe(60000);
    while (e.busy() && !failsafe.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

QString status_of(main_window &w) { return w.findChild<QLabel *>("status_text")->text(); }

struct window_fixture : ::testing::Test {
    temp_dir dir;
    game_palette_scope palette;
    editor e;
    std::unique_ptr<main_window> window;
    std::string sprite;

    void SetUp() override
    {
        // Three 8 × 4 frames with different patterns, one group.
        sprite_desc desc;
        desc.entries = {single_entry(sprite_frame(8, 4, 0, 0, 1)), single_entry(sprite_frame(8, 4, 0, 0, 2)),
                        single_entry(sprite_frame(8, 4, 0, 0, 3))};
        sprite = dir.file("three frames.spr");
        write_bytes(sprite, build_sprite(desc));
        // The program folder's palette.lmp: the same colours the test checks.
        std::vector<uint8_t> lmp;
        for (const rgba_palette &c : distinct_palette())
            lmp.insert(lmp.end(), {c.red, c.green, c.blue});
        write_bytes(dir.file("palette.lmp"), lmp);
        window = std::make_unique<main_window>(e);
        ASSERT_TRUE(start_up(e, dir.path().string()));
        // Most tests count on the sprite opening at 100 %.
        e.config.fit_on_open = fit_on_open();
        // Room for a 512 × 256 preview above the frame strip, the palette
        // dock aside (its own tests show it).
        e.config.palette_panel = 0;
        window->resize(640, 560);
        window->show();
        window_ready(e, sprite);
        settle(e);
    }
    void TearDown() override
    {
        e.modified = false;
        window.reset();
    }
    virtual int fit_on_open() const { return 0; }
};

struct fitting_window_fixture : window_fixture {
    int fit_on_open() const override { return 1; }
};

// The 8 × 4 sprite in the window's preview: 6400 % is the largest step that
// shows it whole, and the zoom commands and keys reach the window.
TEST_F(fitting_window_fixture, the_sprite_opens_fitted_and_the_zoom_keys_reach_the_window)
{
    auto *preview = window->findChild<preview_widget *>("preview");
    ASSERT_NE(preview, nullptr);
    const QSize view = preview->view_size();
    ASSERT_GE(view.width(), 512);
    ASSERT_GE(view.height(), 256);
    EXPECT_EQ(window->preview_view_size().width, view.width());
    EXPECT_EQ(window->preview_view_size().height, view.height());
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + " [6400%]");
    EXPECT_EQ(preview->placement().width, 512);

    EXPECT_EQ(window->action(cmd::view_actual_size)->shortcut(), QKeySequence("Ctrl+1"));
    EXPECT_EQ(window->action(cmd::view_fit_in_window)->shortcut(), QKeySequence("Ctrl+0"));
    window->action(cmd::view_actual_size)->trigger();
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + " [100%]");
    EXPECT_EQ(preview->placement().width, 8);
    window->action(cmd::view_fit_in_window)->trigger();
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + " [6400%]");

    // Ctrl+wheel over the picture steps the editor's zoom, caption and all.
    const QPointF at(preview->viewport()->width() / 2, preview->viewport()->height() / 2);
    QWheelEvent wheel(at, preview->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(preview->viewport(), &wheel);
    EXPECT_EQ(e.zoom, 32.0f);
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + " [3200%]");
}

TEST_F(window_fixture, a_sprite_from_the_command_line_opens_and_the_commands_step_and_zoom)
{
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + " [100%]");
    EXPECT_EQ(status_of(*window), "Frame 1 of 3");
    auto *slider = window->findChild<QSlider *>("frame_slider");
    EXPECT_EQ(slider->maximum(), 2);
    EXPECT_EQ(window->findChild<QComboBox *>("group_selector")->count(), 1);

    window->action(cmd::frame_next)->trigger();
    EXPECT_EQ(status_of(*window), "Frame 2 of 3");
    EXPECT_EQ(slider->value(), 1);

    window->action(cmd::view_zoom_in)->trigger();
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + " [200%]");
}

// Space plays and stops: one key, whose Play and Stop items take turns.
TEST_F(window_fixture, space_plays_and_stops)
{
    EXPECT_EQ(window->action(cmd::frame_play_stop)->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_TRUE(window->action(cmd::frame_play)->isEnabled());
    EXPECT_FALSE(window->action(cmd::frame_stop)->isEnabled());
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(e.playing);
    EXPECT_FALSE(window->action(cmd::frame_play)->isEnabled());
    EXPECT_TRUE(window->action(cmd::frame_stop)->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_FALSE(e.playing);
    EXPECT_TRUE(window->action(cmd::frame_play)->isEnabled());
}

// Space held with the left button drags the view, as the middle button
// does, and leaves playback as it was before the key went down.
TEST_F(window_fixture, space_held_with_the_left_button_drags_the_view_and_does_not_play)
{
    window->resize(300, 240);
    for (int i = 0; i < 6; ++i)
        window->action(cmd::view_zoom_in)->trigger();
    QCoreApplication::processEvents();
    auto *preview = window->findChild<preview_widget *>("preview");
    QScrollBar *h = preview->horizontalScrollBar();
    ASSERT_GT(h->maximum(), 100);
    h->setValue(100);
    window->activateWindow();
    QTest::keyPress(window.get(), Qt::Key_Space);
    QWidget *view = preview->viewport();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), view->mapToGlobal(QPointF(60, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    QTest::keyRelease(window.get(), Qt::Key_Space);
    EXPECT_EQ(h->value(), 140);
    EXPECT_FALSE(e.playing);
    EXPECT_EQ(e.cur_frame, 0);

    // Without Space the left button does not drag.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QMouseEvent again(QEvent::MouseMove, QPointF(60, 50), view->mapToGlobal(QPointF(60, 50)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &again);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    EXPECT_EQ(h->value(), 140);
}

TEST_F(window_fixture, the_preview_draws_the_frame_where_the_geometry_puts_it)
{
    window->action(cmd::view_zoom_in)->trigger();
    QCoreApplication::processEvents();
    auto *preview = window->findChild<preview_widget *>("preview");
    ASSERT_NE(preview, nullptr);
    QImage shot = preview->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    preview_placement p = preview->placement();
    ASSERT_EQ(p.width, 16);
    ASSERT_EQ(p.height, 8);
    // Frame pixel (x, y) covers a 2 × 2 block at zoom 2; its colour is the
    // game palette's entry for the sprite's index.
    std::vector<uint8_t> indices = sprite_frame(8, 4, 0, 0, 1).pixels;
    std::vector<rgba_palette> pal = distinct_palette();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const rgba_palette &c = pal[indices[static_cast<size_t>(y * 8 + x)]];
            QRgb got = shot.pixel(p.x + 2 * x + 1, p.y + 2 * y + 1);
            EXPECT_EQ(got & 0xFFFFFFu, uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue)
                << "frame pixel " << x << "," << y;
        }
    // Around the frame: the workspace colour, not the frame's.
    QRgb outside = shot.pixel(p.x - 1, p.y - 1);
    EXPECT_EQ(outside, shot.pixel(0, 0));
}

// The grids start as the settings say and Ctrl+' flips the pixel grid; the
// pointer over the picture puts its pixel in the status bar until it leaves.
TEST_F(window_fixture, the_grids_and_the_pointer_readout_reach_the_window)
{
    EXPECT_TRUE(window->action(cmd::view_transparency_grid)->isChecked());
    EXPECT_TRUE(window->action(cmd::view_pixel_grid)->isChecked());
    EXPECT_EQ(window->action(cmd::view_pixel_grid)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Apostrophe));
    window->action(cmd::view_pixel_grid)->trigger();
    EXPECT_FALSE(window->action(cmd::view_pixel_grid)->isChecked());
    EXPECT_EQ(e.config.pixel_grid, 0);

    auto *preview = window->findChild<preview_widget *>("preview");
    ASSERT_NE(preview, nullptr);
    const preview_placement p = preview->placement();
    const QPointF at(p.x + 2, p.y + 1);
    QMouseEvent move(QEvent::MouseMove, at, preview->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview->viewport(), &move);
    const unsigned index = sprite_frame(8, 4, 0, 0, 1).pixels[1 * 8 + 2];
    const rgba_palette c = distinct_palette()[index];
    EXPECT_EQ(status_of(*window).toStdString(),
              "2, 1: index " + std::to_string(index) + " (" + std::to_string(c.red) + ", " +
                  std::to_string(c.green) + ", " + std::to_string(c.blue) + ")" +
                  (index == 255 ? " transparent" : index >= 224 ? " fullbright" : ""));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(preview->viewport(), &leave);
    EXPECT_EQ(status_of(*window), "Frame 1 of 3");
}

TEST_F(window_fixture, navigation_keys_reach_the_commands_while_the_slider_has_focus)
{
    auto *slider = window->findChild<QSlider *>("frame_slider");
    window->activateWindow();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(status_of(*window), "Frame 3 of 3");
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(status_of(*window), "Frame 2 of 3");
    QTest::keyClick(window->findChild<QComboBox *>("group_selector"), Qt::Key_Home);
    EXPECT_EQ(status_of(*window), "Frame 1 of 3");
}

TEST_F(window_fixture, disabled_commands_follow_the_document)
{
    EXPECT_TRUE(window->action(cmd::file_save)->isEnabled());
    EXPECT_FALSE(window->action(cmd::edit_undo)->isEnabled());
    window->action(cmd::file_new)->trigger();
    EXPECT_FALSE(window->action(cmd::file_save)->isEnabled());
    EXPECT_FALSE(window->action(cmd::frame_next)->isEnabled());
    EXPECT_TRUE(window->action(cmd::file_open)->isEnabled());
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn -  [100%]");
    EXPECT_EQ(status_of(*window), "Ready.");
}

TEST_F(window_fixture, undo_and_redo_name_their_edit_and_keep_their_keys)
{
    QAction *undo = window->action(cmd::edit_undo);
    QAction *redo = window->action(cmd::edit_redo);
    EXPECT_EQ(undo->text(), "Undo\tCtrl+Z");
    EXPECT_EQ(redo->text(), "Redo\tCtrl+Y");
    EXPECT_EQ(redo->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));

    window->action(cmd::image_flip)->trigger();
    EXPECT_EQ(undo->text(), "Undo Flip\tCtrl+Z");
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    EXPECT_EQ(undo->text(), "Undo\tCtrl+Z");
    EXPECT_EQ(redo->text(), "Redo Flip\tCtrl+Y");
    EXPECT_TRUE(redo->isEnabled());
    // Back at the file as opened: no star.
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + " [100%]");

    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(undo->text(), "Undo Flip\tCtrl+Z");
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + "* [100%]");
}

TEST_F(window_fixture, save_as_through_the_real_dialog_takes_the_new_name)
{
    const std::string target = dir.file("copy.spr32");
    // The dialog starts where the last one for documents ended, not in the
    // document's own folder.
    const std::string kept = dir.file("kept");
    std::filesystem::create_directory(kept);
    e.config.last_document_folder = kept;
    // The dialog is modal: answer it from the event loop it runs.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "save_dialog");
        EXPECT_TRUE(dialog->selectedNameFilter().startsWith("All pictures ("));
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), kept);
        dialog->selectFile(QString::fromStdString(target));
        static_cast<QDialog *>(dialog)->accept();
    });
    window->action(cmd::file_save_as)->trigger();
    settle(e);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + target + " [100%]");
    EXPECT_EQ(e.config.last_document_folder, dir.path().string());
}

TEST_F(window_fixture, frame_properties_through_the_real_editor_change_the_document)
{
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "property_editor_dialog");
        EXPECT_EQ(dialog->windowTitle(), "\"[no group]\" Frame 1 Properties");
        auto *value = dialog->findChild<QComboBox *>("value_box");
        ASSERT_NE(value, nullptr);
        value->lineEdit()->selectAll();
        QTest::keyClicks(value->lineEdit(), "5");
        dialog->findChild<QPushButton *>("ok")->click();
    });
    window->action(cmd::frame_properties)->trigger();
    EXPECT_EQ(prop_get_int(&e.document.groups[0].frames[0].props, "Origin X"), 5);
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + "* [100%]");
    EXPECT_TRUE(window->action(cmd::edit_undo)->isEnabled());
}

TEST_F(window_fixture, the_adjust_dialog_tries_its_filter_on_the_preview_and_cancel_takes_it_back)
{
    window->action(cmd::frame_next)->trigger(); // 8 × 4 frames: a turn shows as 4 × 8
    auto *preview = window->findChild<preview_widget *>("preview");
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Rotate");
        dialog->findChild<QSlider *>("adjust_slider")->setValue(900);
        QCoreApplication::processEvents();
        EXPECT_EQ(preview->placement().width, 4) << "the preview shows the turned copy";
        dialog->findChild<QPushButton *>("cancel")->click();
    });
    window->action(cmd::image_rotate)->trigger();
    EXPECT_EQ(preview->placement().width, 8);
    EXPECT_EQ(window->windowTitle().toStdString(), "Zarn - " + sprite + " [100%]");
}

TEST_F(window_fixture, enter_in_a_resize_box_resizes_to_what_the_boxes_show)
{
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "resize_dialog");
        dialog->activateWindow();
        QCoreApplication::processEvents();
        auto *width = dialog->findChild<QLineEdit *>("width_pixels");
        width->setFocus();
        width->selectAll();
        QTest::keyClicks(width, "20");
        QTest::keyClick(width, Qt::Key_Return);
    });
    window->action(cmd::image_resize)->trigger();
    zarn_api.bind_image(e.document.groups[0].frames[0].image);
    EXPECT_EQ(zarn_api.get_width(), 20);
    EXPECT_EQ(zarn_api.get_height(), 4);
}

// What a file manager sends: URLs, local or not, in the order dropped.
void drop(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

TEST_F(window_fixture, dropped_local_files_open_and_other_urls_are_ignored)
{
    sprite_desc desc;
    desc.entries = {single_entry(sprite_frame(4, 4))};
    const std::string other = dir.file("other.spr");
    write_bytes(other, build_sprite(desc));

    drop(window.get(), {QUrl("https://example.com/x.spr")});
    settle(e);
    EXPECT_EQ(e.doc_file_name, sprite);

    drop(window.get(), {QUrl("https://example.com/x.spr"), QUrl::fromLocalFile(QString::fromStdString(other))});
    settle(e);
    EXPECT_EQ(e.doc_file_name, other);
    EXPECT_EQ(status_of(*window), "Frame 1 of 1");
}

} // namespace
} // namespace zarn::testing
