// The dialog widgets over their logic, offscreen, opened through the main
// window as the installed dialog host. Each test plays the user from inside
// the modal loop.
#include "app/editor.h"
#include "qt/main_window.h"
#include "ui/dialog_host.h"
#include "ui/group_name_dialog.h"
#include "ui/image_info_dialog.h"
#include "ui/property_editor.h"

#include "qt/modal_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <bit>
#include <functional>
#include <gtest/gtest.h>

namespace zarn::testing {
namespace {

// The window is built over the editor, so e must stay declared before window: members are built in
// that order and destroyed in reverse. A test hands its acting part to when_open before it calls
// run, because run does not return until the dialog has closed.
struct dialog_fixture : ::testing::Test {
    editor e;
    main_window window{e};

};

using dialog_group_name = dialog_fixture;

TEST_F(dialog_group_name, typing_replaces_the_whole_proposal)
{
    group_name_dialog logic("Group 3");
    when_open([](QDialog &d) {
        EXPECT_EQ(d.objectName(), "group_name_dialog");
        EXPECT_EQ(d.windowTitle(), "Enter Group Name");
        auto *edit = child<QLineEdit>(d, "group_name_edit");
        EXPECT_EQ(edit->text(), "Group 3");
        // Nothing is cleared or selected first, so the single key can only leave "m" if the box
        // opens with the whole proposal selected. With just a caret in it, the text would keep
        // "Group 3" as well.
        QTest::keyClicks(edit, "m");
        press(d, "ok");
    });
    EXPECT_TRUE(current_dialogs().run(logic));
    EXPECT_EQ(logic.text(), "m");
}

TEST_F(dialog_group_name, an_empty_name_is_refused_with_a_warning_and_the_box_stays_open)
{
    group_name_dialog logic("Group 3");
    QString warning;
    bool stayed_open = false;
    when_open([&](QDialog &d) {
        auto *edit = child<QLineEdit>(d, "group_name_edit");
        edit->clear();
        // Queued before OK is pressed, because that press does not return while the warning is up.
        // The zero timer fires inside the message box's own loop, where the box is the active
        // modal widget, and accepts it there.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            warning = box->text();
            box->accept();
        });
        press(d, "ok");
        // Read after the first press has returned, so the warning is already gone. Comparing the
        // active modal widget with &d shows that the same dialog is back in charge, not merely
        // still drawn.
        stayed_open = d.isVisible() && QApplication::activeModalWidget() == &d;
        QTest::keyClicks(edit, "Monsters");
        press(d, "ok");
    });
    EXPECT_TRUE(current_dialogs().run(logic));
    EXPECT_EQ(warning, "Invalid name");
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(logic.text(), "Monsters");
}

TEST_F(dialog_group_name, escape_cancels_and_leaves_the_proposal)
{
    group_name_dialog logic("Group 3");
    when_open([](QDialog &d) {
        // The box must differ from the proposal before Escape. Otherwise the check on logic.text()
        // would hold even if a cancelled edit were copied into the logic.
        QTest::keyClicks(child<QLineEdit>(d, "group_name_edit"), "zzz");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(current_dialogs().run(logic));
    EXPECT_EQ(logic.text(), "Group 3");
}

using dialog_image_information = dialog_fixture;

TEST_F(dialog_image_information, shows_the_four_lines)
{
    // The logic's lines end in a carriage return and a line feed, while the expected lines carry
    // neither. The test therefore also covers that no stray carriage return shows in the box.
    image_info_dialog logic{"Dimensions: 64 x 32\r\nColor Depth: 8 Bpp\r\nPalette Color Count: "
                            "256\r\nColors Used: 17\r\n"};
    QStringList lines;
    bool read_only = false;
    when_open([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Image Information");
        auto *text = child<QPlainTextEdit>(d, "image_info_text");
        lines = text->toPlainText().split('\n');
        // The text ends with a line break, so splitting can give a fifth, empty piece. It is
        // dropped if present, which leaves a final blank line in the box neither required nor
        // forbidden.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.pop_back();
        read_only = text->isReadOnly();
        press(d, "ok");
    });
    current_dialogs().run(logic);
    EXPECT_EQ(lines, QStringList({"Dimensions: 64 x 32", "Color Depth: 8 Bpp",
                                  "Palette Color Count: 256", "Colors Used: 17"}));
    EXPECT_TRUE(read_only);
}

// The logic is built from original, so original has to be declared first. The tests use it
// afterwards as the untouched state to compare logic.list() with.
struct dialog_property_editor : dialog_fixture {
    std::vector<property> original{
        {"Origin X", property_integer, 8, 0, ""},
        // Shown as text and never typed into: it must come back with the
        // same bits, not as its rounded display reparsed.
        {"Duration", property_float, 0, std::bit_cast<uint32_t>(1.0f / 3), ""},
        {"Orientation", property_sprite_type, 2, 0, ""},
    };
    property_editor logic{"Frame Properties", original};

    // Moves the list's current row as a click would. Qt signals a row change only when the row
    // differs from the current one, so choosing the row already shown does nothing.
    static void select(QDialog &d, int row)
    {
        child<QListWidget>(d, "name_list")->setCurrentRow(row);
    }

    // Clicks through every entry, then gives Origin X the value 5.
    static void set_origin_x_to_5(QDialog &d)
    {
        // Passing row 1 shows Duration and leaves it again without typing, the case in which a
        // reparsed display would damage its bits. Row 0 comes last because value_box then belongs
        // to Origin X.
        select(d, 2);
        select(d, 1);
        select(d, 0);
        QLineEdit *edit = child<QComboBox>(d, "value_box")->lineEdit();
        // Without the selection the digit would be added to the 8 already there instead of
        // replacing it.
        edit->selectAll();
        QTest::keyClicks(edit, "5");
    }
};

TEST_F(dialog_property_editor, a_typed_value_is_stored_on_ok_and_the_others_stay_as_they_were)
{
    QStringList names;
    QString shown;
    when_open([&](QDialog &d) {
        EXPECT_EQ(d.objectName(), "property_editor_dialog");
        EXPECT_EQ(d.windowTitle(), "Frame Properties");
        auto *list = child<QListWidget>(d, "name_list");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        // Row 0 is left and chosen again before the value is read, so the "8" checked below has
        // been put back after another entry was shown.
        select(d, 2);
        select(d, 0);
        shown = child<QComboBox>(d, "value_box")->currentText();
        set_origin_x_to_5(d);
        press(d, "ok");
    });
    EXPECT_TRUE(current_dialogs().run(logic));
    EXPECT_EQ(names, QStringList({"Origin X", "Duration", "Orientation"}));
    EXPECT_EQ(shown, "8");
    // Comparing the complete list, not just entry 0, is what catches a change to Duration or
    // Orientation while the rows were being walked through.
    std::vector<property> expected = original;
    expected[0].value = 5;
    EXPECT_EQ(logic.list(), expected);
}

TEST_F(dialog_property_editor, cancel_reports_false)
{
    when_open([](QDialog &d) {
        set_origin_x_to_5(d);
        press(d, "cancel");
    });
    EXPECT_FALSE(current_dialogs().run(logic));
}

TEST_F(dialog_property_editor, an_item_chosen_from_the_value_list_is_stored)
{
    QString shown;
    when_open([&](QDialog &d) {
        select(d, 2);
        auto *box = child<QComboBox>(d, "value_box");
        // The key a user presses on the closed list: the next item, chosen.
        ASSERT_EQ(box->findText("Oriented"), box->currentIndex() + 1);
        QTest::keyClick(box, Qt::Key_Down);
        shown = box->currentText();
        press(d, "ok");
    });
    EXPECT_TRUE(current_dialogs().run(logic));
    EXPECT_EQ(shown, "Oriented");
    // Orientation starts at 2 and one Down key picks the next item, so the chosen text has to come
    // back as the number 3.
    EXPECT_EQ(logic.list()[2].value, 3);
}

TEST_F(dialog_property_editor, advanced_edit_opens_the_controls_that_add_an_entry)
{
    bool closed_before = false, open_after = false;
    QStringList names;
    int row_after = -1;
    QString value_after;
    when_open([&](QDialog &d) {
        auto *name = child<QLineEdit>(d, "name_box");
        auto *type = child<QComboBox>(d, "type_box");
        auto *add = child<QPushButton>(d, "add");
        auto *remove = child<QPushButton>(d, "remove");
        auto enabled = [&] {
            return name->isEnabled() && type->isEnabled() && add->isEnabled() &&
                   remove->isEnabled();
        };
        // Spelled out instead of using !enabled(), which would already be true with one of the
        // four controls disabled. Here all four have to be.
        closed_before =
            !name->isEnabled() && !type->isEnabled() && !add->isEnabled() && !remove->isEnabled();
        QTest::mouseClick(child<QCheckBox>(d, "advanced_edit"), Qt::LeftButton);
        open_after = enabled();
        // Selected first so that "Scale" replaces whatever name the box holds for the current
        // entry.
        name->selectAll();
        QTest::keyClicks(name, "Scale");
        type->setFocus();
        QTest::keyClicks(type, "F"); // "Float", as a user picks it by its letter
        QTest::mouseClick(add, Qt::LeftButton);
        auto *list = child<QListWidget>(d, "name_list");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        row_after = list->currentRow();
        value_after = child<QComboBox>(d, "value_box")->currentText();
        press(d, "ok");
    });
    EXPECT_TRUE(current_dialogs().run(logic));
    // The list is shown again from its first entry.
    EXPECT_EQ(row_after, 0);
    // This is the value of Origin X, so the value box has followed the list back to row 0 and does
    // not show the new entry's 0.
    EXPECT_EQ(value_after, "8");
    EXPECT_TRUE(closed_before);
    EXPECT_TRUE(open_after);
    EXPECT_TRUE(logic.advanced());
    EXPECT_EQ(names, QStringList({"Origin X", "Duration", "Orientation", "Scale"}));
    ASSERT_EQ(logic.list().size(), 4u);
    // The new entry goes to the end, at index 3, with the type picked in type_box and a value of
    // 0.
    EXPECT_EQ(logic.list()[3], (property{"Scale", property_float, 0, 0, ""}));
}

} // namespace
} // namespace zarn::testing
