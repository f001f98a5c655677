// The archive browser offscreen: folders open like a disk's, a file is
// chosen with Open or a double click, a folder never is.
#include "app/editor.h"
#include "qt/main_window.h"

#include "qt/modal_dialog.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace zarn::testing {
namespace {

struct archive_browser_fixture : ::testing::Test {
    editor e;
    main_window window{e};
    const std::vector<archive_item> items = {
        {"progs/s_explod.spr", 24732}, {"gfx/palette.lmp", 768}, {"default.cfg", 12}};
};

// The item named by its path of labels from the archive's own row.
QTreeWidgetItem *item_at(QTreeWidget *tree, const QStringList &labels)
{
    QTreeWidgetItem *item = tree->topLevelItem(0);
    for (const QString &label : labels) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; item && i < item->childCount(); ++i)
            if (item->child(i)->text(0) == label)
                next = item->child(i);
        item = next;
    }
    return item;
}

TEST_F(archive_browser_fixture, lists_folders_first_and_opens_the_file_chosen)
{
    when_open([](QDialog &d) {
        EXPECT_EQ(d.objectName(), "archive_browser");
        EXPECT_EQ(d.windowTitle(), "Open from pak0.pak");
        auto *tree = child<QTreeWidget>(d, "archive_entries");
        QTreeWidgetItem *root = tree->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->childCount(), 3);
        EXPECT_EQ(root->child(0)->text(0), "gfx");
        EXPECT_EQ(root->child(1)->text(0), "progs");
        EXPECT_EQ(root->child(2)->text(0), "default.cfg");
        auto *open = child<QPushButton>(d, "ok");
        // A folder is no answer: Open stays greyed.
        tree->setCurrentItem(root->child(1));
        EXPECT_FALSE(open->isEnabled());
        QTreeWidgetItem *sprite = item_at(tree, {"progs", "s_explod.spr"});
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->text(1), "24 732 bytes");
        tree->setCurrentItem(sprite);
        EXPECT_TRUE(open->isEnabled());
        press(d, "ok");
    });
    EXPECT_EQ(window.choose_archive_entry("/games/id1/pak0.pak", items), "progs/s_explod.spr");
}

TEST_F(archive_browser_fixture, a_double_click_opens_a_folder_and_again_closes_it)
{
    when_open([](QDialog &d) {
        auto *tree = child<QTreeWidget>(d, "archive_entries");
        QTreeWidgetItem *gfx = item_at(tree, {"gfx"});
        ASSERT_NE(gfx, nullptr);
        ASSERT_FALSE(gfx->isExpanded());
        const QPoint at = tree->visualItemRect(gfx).center();
        // As a user's: the first press of the two selects the folder.
        auto double_click = [&] {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        };
        double_click();
        EXPECT_TRUE(gfx->isExpanded());
        double_click();
        EXPECT_FALSE(gfx->isExpanded());
        EXPECT_TRUE(d.isVisible()); // a folder is no choice
        press(d, "cancel");
    });
    EXPECT_EQ(window.choose_archive_entry("/games/id1/pak0.pak", items), std::nullopt);
}

TEST_F(archive_browser_fixture, a_double_click_chooses_a_file_and_cancel_chooses_nothing)
{
    when_open([](QDialog &d) {
        auto *tree = child<QTreeWidget>(d, "archive_entries");
        QTreeWidgetItem *palette = item_at(tree, {"gfx", "palette.lmp"});
        ASSERT_NE(palette, nullptr);
        emit tree->itemActivated(palette, 0);
    });
    EXPECT_EQ(window.choose_archive_entry("/games/id1/pak0.pak", items), "gfx/palette.lmp");

    when_open([](QDialog &d) { press(d, "cancel"); });
    EXPECT_EQ(window.choose_archive_entry("/games/id1/pak0.pak", items), std::nullopt);
}

} // namespace
} // namespace zarn::testing
