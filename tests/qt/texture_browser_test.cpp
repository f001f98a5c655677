// The texture browser in the real main window, offscreen: a WAD's textures
// listed with their thumbnails, the filter, a click that makes a group
// current, the selector and the browser following each other, and when the
// dock is hidden.
#include "app/command_ids.h"
#include "app/editor.h"
#include "app/startup.h"
#include "qt/browser_list_model.h"
#include "qt/main_window.h"
#include "qt/texture_browser_widget.h"
#include "support/images.h"
#include "support/quake_builders.h"
#include "support/sprite_builder.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace zarn::testing {
namespace {

std::vector<uint8_t> mip_entry(const char *name, int width, int height)
{
    return mip_file({name, width, height, pattern_bytes(mip_levels_size(width, height)), {}});
}

// Runs the event loop until `done`; the deadline only keeps a broken run
// from hanging.
template <class F> bool run_until(F done)
{
    QDeadlineTimer failsafe(60000);
    while (!done() && !failsafe.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    return done();
}

struct browser_fixture : ::testing::Test {
    temp_dir dir;
    game_palette_scope palette;
    editor e;
    std::unique_ptr<main_window> window;

    void SetUp() override
    {
        window = std::make_unique<main_window>(e);
        ASSERT_TRUE(start_up(e, dir.path().string()));
        window->resize(900, 600);
        window->show();
    }
    void TearDown() override
    {
        e.modified = false;
        window.reset();
    }
    void open(const std::string &file)
    {
        window_ready(e, file);
        ASSERT_TRUE(run_until([&] { return !e.busy(); }));
    }
    std::string write_wad()
    {
        const std::string wad = dir.file("textures.wad");
        write_bytes(wad, wad_file({{{0x44, "sky1", mip_entry("sky1", 32, 16)},
                                    {0x44, "wall", mip_entry("wall", 16, 16)},
                                    {0x44, "SKY2", mip_entry("SKY2", 64, 64)},
                                    {0x42, "PIC", lump_file(4, 2, pattern_bytes(8))}}}));
        return wad;
    }
    QDockWidget *dock() const { return window->findChild<QDockWidget *>("browser_panel"); }
    QListView *view() const { return window->findChild<QListView *>("browser_view"); }
    QComboBox *selector() const { return window->findChild<QComboBox *>("group_selector"); }
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        QAbstractItemModel *m = view()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            names.push_back(
                m->index(row, 0).data().toString().toStdString() + " " +
                m->index(row, 0).data(browser_list_model::size_role).toString().toStdString());
        return names;
    }
    int current_row() const
    {
        return view()->currentIndex().isValid() ? view()->currentIndex().row() : -1;
    }
};

TEST_F(browser_fixture, a_wad_is_listed_with_thumbnails_and_the_filter_narrows_it)
{
    open(write_wad());
    ASSERT_NE(dock(), nullptr);
    EXPECT_TRUE(dock()->isVisible());
    EXPECT_EQ(dock()->windowTitle(), "Browser");
    EXPECT_EQ(shown(), (std::vector<std::string>{"sky1 32\u00d716", "wall 16\u00d716",
                                                 "SKY2 64\u00d764", "PIC 4\u00d72"}));
    EXPECT_EQ(current_row(), 0);

    // Painting asks for the thumbnails; they arrive from their thread.
    auto &model = *static_cast<browser_list_model *>(view()->model());
    view()->viewport()->repaint();
    ASSERT_TRUE(run_until([&] { return model.thumbnails_waiting() == 0; }));
    // 32 × 16 enlarged twice into the 64 box; the lump four times.
    EXPECT_EQ(model.index(0).data(Qt::DecorationRole).value<QImage>().size(), QSize(64, 32));
    EXPECT_EQ(model.index(3).data(Qt::DecorationRole).value<QImage>().size(), QSize(64, 32));

    auto *filter = window->findChild<QLineEdit *>("browser_filter");
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, "Sk");
    EXPECT_EQ(shown(), (std::vector<std::string>{"sky1 32\u00d716", "SKY2 64\u00d764"}));
    QTest::keyClick(filter, Qt::Key_Y);
    EXPECT_EQ(shown().size(), 2u);
    QTest::keyClick(filter, Qt::Key_1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"sky1 32\u00d716"}));
    filter->clear();
    EXPECT_EQ(shown().size(), 4u);

    auto *sort = window->findChild<QComboBox *>("browser_sort");
    ASSERT_NE(sort, nullptr);
    sort->setCurrentIndex(2); // size
    EXPECT_EQ(shown().front(), "PIC 4\u00d72");
    EXPECT_EQ(e.cur_group, 0) << "sorting selects nothing";
}

TEST_F(browser_fixture,
       a_click_makes_the_group_current_and_the_selector_and_the_browser_follow_each_other)
{
    open(write_wad());
    QTest::keyClicks(window->findChild<QLineEdit *>("browser_filter"), "sky");
    ASSERT_EQ(shown().size(), 2u);
    const QRect second = view()->visualRect(view()->model()->index(1, 0));
    ASSERT_TRUE(second.isValid());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(e.cur_group, 2);
    EXPECT_EQ(selector()->currentIndex(), 2);
    EXPECT_EQ(selector()->currentText(), "SKY2");
    EXPECT_EQ(current_row(), 1);

    // Chosen in the selector: the browser shows it selected.
    selector()->setCurrentIndex(0);
    EXPECT_EQ(e.cur_group, 0);
    EXPECT_EQ(current_row(), 0);
    EXPECT_TRUE(view()->selectionModel()->isSelected(view()->model()->index(0, 0)));
    // A group the filter hides: nothing selected in the browser.
    selector()->setCurrentIndex(1);
    EXPECT_EQ(e.cur_group, 1);
    EXPECT_TRUE(view()->selectionModel()->selectedIndexes().isEmpty());
}

// An edit is a new revision: the groups are read again and the pictures made
// for the old order are not shown for the new one.
TEST_F(browser_fixture, an_edit_reads_the_groups_again_and_drops_the_old_thumbnails)
{
    open(write_wad());
    auto &model = *static_cast<browser_list_model *>(view()->model());
    auto painted = [&] {
        view()->viewport()->repaint();
        return run_until([&] { return model.thumbnails_waiting() == 0; });
    };
    ASSERT_TRUE(painted());
    ASSERT_EQ(model.index(0).data(Qt::DecorationRole).value<QImage>().size(), QSize(64, 32));

    window->action(cmd::group_move_down)->trigger();
    EXPECT_EQ(shown(), (std::vector<std::string>{"wall 16\u00d716", "sky1 32\u00d716",
                                                 "SKY2 64\u00d764", "PIC 4\u00d72"}));
    EXPECT_EQ(current_row(), 1);
    ASSERT_TRUE(painted());
    // The 16 × 16 wall, four times enlarged, where sky1's 64 × 32 was.
    EXPECT_EQ(model.index(0).data(Qt::DecorationRole).value<QImage>().size(), QSize(64, 64));
    EXPECT_EQ(model.index(1).data(Qt::DecorationRole).value<QImage>().size(), QSize(64, 32));

    window->action(cmd::edit_undo)->trigger();
    EXPECT_EQ(shown().front(), "sky1 32\u00d716");
}

TEST_F(browser_fixture, view_browser_hides_and_shows_it_and_a_single_group_hides_it)
{
    open(write_wad());
    ASSERT_TRUE(dock()->isVisible());
    QAction *item = window->action(cmd::view_browser_panel);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_EQ(e.config.browser_panel, 0);
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(dock()->isVisible());
    EXPECT_EQ(view()->model()->rowCount(), 0) << "a hidden browser keeps nothing";
    item->trigger();
    EXPECT_TRUE(dock()->isVisible());
    EXPECT_EQ(view()->model()->rowCount(), 4);

    const std::string sprite = dir.file("one.spr");
    sprite_desc desc;
    desc.entries = {single_entry(sprite_frame(8, 4, 0, 0, 1))};
    write_bytes(sprite, build_sprite(desc));
    window->action(cmd::file_new)->trigger();
    open(sprite);
    EXPECT_EQ(selector()->count(), 1);
    EXPECT_FALSE(dock()->isVisible());
}

} // namespace
} // namespace zarn::testing
