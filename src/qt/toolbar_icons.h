#pragma once
// Icons for the toolbar and the program. The desktop's icon theme is used when
// it has the named icon; otherwise the glyph is drawn here, so a machine without
// any icon theme still shows every button.
#include <QIcon>

namespace zarn {

// The theme's `theme_name` icon if the current theme has one (a null or empty
// name skips the theme), else the drawn glyph of `command_id`. A command with no
// drawn glyph and no theme icon gets a null icon.
QIcon toolbar_icon(int command_id, const char *theme_name);

// The program's icon, 16 to 256 pixels.
QIcon application_icon();

} // namespace zarn
