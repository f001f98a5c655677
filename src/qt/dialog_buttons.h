#pragma once
// The push buttons of the editor's dialogs, named so tests find them.
#include <QPushButton>

namespace zarn {

// "OK", the button Enter presses.
inline QPushButton *ok_button(QWidget *parent)
{
    auto *ok = new QPushButton("OK", parent);
    ok->setObjectName("ok");
    ok->setDefault(true);
    return ok;
}

// A button Enter never presses, even when it has the focus.
inline QPushButton *side_button(const char *text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace zarn
