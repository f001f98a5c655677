#pragma once
// Playing the user of a modal dialog in the widget tests: the test starts
// the command that opens the dialog, and `when_open` acts inside it.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace zarn::testing {

// Runs `user` once the next modal dialog is up, handing it the dialog.
inline void when_open(std::function<void(QDialog &)> user)
{
    QTimer::singleShot(0, [user] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Focus moves, and a box loses it, only in the active window.
        dialog->activateWindow();
        QApplication::processEvents();
        user(*dialog);
        // A user who failed an assertion halfway must not hang the run.
        if (dialog->isVisible())
            dialog->reject();
    });
}

template <class T> T *child(QDialog &d, const char *name)
{
    T *found = d.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline void press(QDialog &d, const char *button)
{
    if (auto *b = child<QPushButton>(d, button))
        QTest::mouseClick(b, Qt::LeftButton);
}

// On the indicator: the button stretches past its text, and a click beside
// the text is not a click on the button.
inline void choose(QDialog &d, const char *radio)
{
    if (auto *r = child<QRadioButton>(d, radio))
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
}

} // namespace zarn::testing
