#pragma once
// Where the main window's parts go in its client area.
#include "ui/geometry.h"

namespace zarn {

struct main_layout {
    bool toolbar_shown = false;
    rect preview;
    rect frame_slider;
    rect group_selector; // its height includes the drop-down list
    bool statusbar_shown = false;
    rect statusbar;
    rect progress; // within the status bar
};

// For a client area of `width` × `height`: the toolbar row (30 pixels) on
// top when shown, the preview below it, the slider and the group selector
// in the 28-pixel row under the preview, the status bar (20 pixels) at the
// bottom when shown. `progress_size` is the progress bar's own size.
main_layout layout_main_window(int width, int height, bool toolbar_visible, bool statusbar_visible,
                               rect progress_size = {0, 0, 200, 10});

} // namespace zarn
