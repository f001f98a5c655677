// The palette panel in the real main window, offscreen: it shows with a
// sprite, a left click on a swatch makes its index the foreground and a
// right click the background, X swaps them, a true-colour frame gets the
// chooser, and View ▸ Palette or PalettePanel=0 hides the dock.
#include "app/command_ids.h"
#include "app/editor.h"
#include "app/startup.h"
#include "imaging/host_api.h"
#include "qt/main_window.h"
#include "qt/modal_dialog.h"
#include "qt/palette_panel_widget.h"
#include "support/quake_builders.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace zarn::testing {
namespace {

template <typename Done> bool settle_until(Done done)
{
    QDeadlineTimer failsafe(60000);
    while (!done() && !failsafe.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    return done();
}

struct palette_panel_fixture : ::testing::Test {
    temp_dir dir;
    game_palette_scope palette;
    editor e;
    std::unique_ptr<main_window> window;
    QDockWidget *dock = nullptr;
    palette_panel_widget *panel = nullptr;

    void open(const std::string &settings)
    {
        std::optional<std::string> sprite = fixture("s_light.spr");
        ASSERT_TRUE(sprite);
        std::filesystem::copy_file(*fixture("palette.lmp"), dir.file("palette.lmp"));
        if (!settings.empty())
            write_bytes(dir.file("zarn.ini"),
                        std::vector<uint8_t>(settings.begin(), settings.end()));
        window = std::make_unique<main_window>(e);
        ASSERT_TRUE(start_up(e, dir.path().string()));
        window->resize(1040, 760);
        window->show();
        window_ready(e, *sprite);
        ASSERT_TRUE(settle_until([&] { return !e.busy(); }));
        dock = window->findChild<QDockWidget *>("palette_panel");
        panel = window->findChild<palette_panel_widget *>();
        ASSERT_NE(dock, nullptr);
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        e.modified = false;
        window.reset();
    }
    void click(int cell, Qt::MouseButton button)
    {
        swatch_grid *grid = panel->grid();
        QTest::mouseClick(grid, button, {}, grid->cell_centre(cell));
    }
    QString label(const char *name) const { return panel->findChild<QLabel *>(name)->text(); }
    QPushButton *button(const char *name) const { return panel->findChild<QPushButton *>(name); }
};

TEST_F(palette_panel_fixture, shows_the_sprites_palette_and_clicks_pick_the_painting_colours)
{
    open("");
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(dock->windowTitle(), "Palette");
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_TRUE(window->action(cmd::view_palette_panel)->isChecked());
    EXPECT_TRUE(panel->contents().indexed);
    EXPECT_EQ(panel->contents().swatches.size(), 256u);
    EXPECT_TRUE(panel->contents().swatches[240].fullbright);
    EXPECT_TRUE(panel->contents().swatches[255].transparent);
    EXPECT_FALSE(button("palette_choose")->isVisible());
    EXPECT_TRUE(label("palette_background").startsWith("255 "))
        << label("palette_background").toStdString();

    click(37, Qt::LeftButton);
    EXPECT_EQ(e.paint.foreground_index, 37);
    EXPECT_EQ(panel->contents().foreground_index, 37);
    EXPECT_TRUE(label("palette_foreground").startsWith("37 "))
        << label("palette_foreground").toStdString();
    click(230, Qt::RightButton);
    EXPECT_EQ(e.paint.background_index, 230);
    EXPECT_TRUE(label("palette_background").endsWith("fullbright"));
    EXPECT_EQ(e.paint.foreground_index, 37);

    // X, and the Swap button, trade them.
    QTest::keyClick(window.get(), Qt::Key_X);
    EXPECT_EQ(e.paint.foreground_index, 230);
    EXPECT_EQ(e.paint.background_index, 37);
    button("palette_swap")->click();
    EXPECT_EQ(e.paint.foreground_index, 37);
    EXPECT_TRUE(label("palette_foreground").startsWith("37 "));
}

TEST_F(palette_panel_fixture, a_true_colour_frame_picks_game_colours_or_any_from_the_chooser)
{
    open("");
    window->action(cmd::depth_rgba)->trigger();
    ASSERT_TRUE(settle_until([&] { return !panel->contents().indexed; }));
    EXPECT_TRUE(button("palette_choose")->isVisible());
    click(40, Qt::LeftButton);
    EXPECT_EQ(e.paint.foreground_argb, panel->contents().swatches[40].argb);

    when_open([](QDialog &d) {
        auto *chooser = qobject_cast<QColorDialog *>(&d);
        ASSERT_NE(chooser, nullptr);
        chooser->setCurrentColor(QColor(1, 2, 3));
        d.accept();
    });
    button("palette_choose")->click();
    EXPECT_EQ(e.paint.foreground_argb, 0xFF010203u);
    EXPECT_EQ(label("palette_foreground"), "#010203");
}

TEST_F(palette_panel_fixture, view_palette_hides_the_dock_and_closing_it_unticks_the_item)
{
    open("");
    ASSERT_TRUE(dock->isVisible());
    window->action(cmd::view_palette_panel)->trigger();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(window->action(cmd::view_palette_panel)->isChecked());
    EXPECT_EQ(e.config.palette_panel, 0);
    window->action(cmd::view_palette_panel)->trigger();
    EXPECT_TRUE(dock->isVisible());
    dock->close();
    EXPECT_FALSE(window->action(cmd::view_palette_panel)->isChecked());
    EXPECT_EQ(e.config.palette_panel, 0);
}

TEST_F(palette_panel_fixture, with_palette_panel_0_the_dock_is_hidden_until_view_palette)
{
    open("[ZARN]\nPalettePanel=0\n");
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(window->action(cmd::view_palette_panel)->isChecked());
    window->action(cmd::view_palette_panel)->trigger();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(panel->contents().swatches.size(), 256u);
}

} // namespace
} // namespace zarn::testing
