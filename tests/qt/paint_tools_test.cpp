// The painting tools in the real window, offscreen: a Pencil stroke with
// the mouse on a sprite's preview changes the frame's indices exactly under
// the stroke, and the preview shows it.
#include "app/command_ids.h"
#include "app/editor.h"
#include "app/startup.h"
#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"
#include "qt/main_window.h"
#include "qt/preview_widget.h"
#include "support/quake_builders.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"
#include "ui/preview_geometry.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace zarn::testing {
namespace {

void settle(editor &e)
{
    // The deadline only keeps a broken worker from hanging the run.
    QDeadlineTimer failsafe(60000);
    while (e.busy() && !failsafe.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

TEST(paint_tools_window, a_pencil_stroke_on_the_preview_changes_those_pixels_only)
{
    temp_dir dir;
    game_palette_scope palette;
    editor e;
    const std::string sprite = dir.file("s_light.spr");
    std::filesystem::copy_file(std::string(ZARN_FIXTURES_DIR) + "/s_light.spr", sprite);
    auto window = std::make_unique<main_window>(e);
    ASSERT_TRUE(start_up(e, dir.path().string()));
    window->resize(640, 560);
    window->show();
    window_ready(e, sprite);
    settle(e);
    ASSERT_TRUE(frame_ok(e));
    const std::vector<uint8_t> before = frame_bytes(*current_frame(e));
    zarn_api.bind_image(current_frame(e)->image);
    const int width = zarn_api.get_width();
    ASSERT_GE(width, 4);

    window->action(cmd::tool_pencil)->trigger();
    EXPECT_TRUE(window->action(cmd::tool_pencil)->isChecked());
    auto *preview = window->findChild<preview_widget *>("preview");
    ASSERT_NE(preview, nullptr);
    QWidget *view = preview->viewport();
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    // A value none of the stroke's pixels holds yet.
    uint8_t ink = 7;
    while (before[width + 1] == ink || before[width + 2] == ink || before[width + 3] == ink)
        ++ink;
    e.paint.foreground_index = ink;

    const preview_placement p = preview->placement();
    const auto at = [&](int x, int y) {
        return QPoint(p.x + static_cast<int>((x + 0.5) * e.zoom),
                      p.y + static_cast<int>((y + 0.5) * e.zoom));
    };
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(1, 1));
    QMouseEvent move(QEvent::MouseMove, QPointF(at(3, 1)), view->mapToGlobal(QPointF(at(3, 1))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(3, 1));

    std::vector<uint8_t> expected = before;
    for (int x = 1; x <= 3; ++x)
        expected[static_cast<size_t>(width + x)] = ink;
    EXPECT_EQ(frame_bytes(*current_frame(e)), expected);
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(window->action(cmd::edit_undo)->text().toStdString().substr(0, 11), "Undo Pencil");

    // The preview shows the new colour there.
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const rgba_palette c = game_palette()[ink];
    EXPECT_EQ(shot.pixel(at(2, 1)) & 0xFFFFFFu,
              uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue);

    window->action(cmd::edit_undo)->trigger();
    EXPECT_EQ(frame_bytes(*current_frame(e)), before);

    // The middle button still drags the view, and paints nothing.
    QTest::mousePress(view, Qt::MiddleButton, Qt::NoModifier, at(1, 1));
    QMouseEvent drag(QEvent::MouseMove, QPointF(at(3, 2)), view->mapToGlobal(QPointF(at(3, 2))),
                     Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::MiddleButton, Qt::NoModifier, at(3, 2));
    EXPECT_EQ(frame_bytes(*current_frame(e)), before);
    // Pencil again puts it down: the arrow is back.
    window->action(cmd::tool_pencil)->trigger();
    EXPECT_FALSE(window->action(cmd::tool_pencil)->isChecked());
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    e.modified = false;
    window.reset();
}

} // namespace
} // namespace zarn::testing
