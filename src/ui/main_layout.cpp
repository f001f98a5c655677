#include "ui/main_layout.h"

namespace zarn {

main_layout layout_main_window(int width, int height, bool toolbar_visible, bool statusbar_visible,
                               rect progress_size)
{
    constexpr int toolbar_row = 30, bar_row_height = 28, statusbar_height = 20,
                  selector_width = 198;
    int top = 0, preview_height = height - 30, bar_row = height - bar_row_height;
    if (toolbar_visible) {
        top = toolbar_row;
        preview_height -= toolbar_row;
    }
    if (statusbar_visible) {
        preview_height -= statusbar_height;
        bar_row -= statusbar_height;
    }
    main_layout l;
    l.toolbar_shown = toolbar_visible;
    l.preview = {0, top, width, preview_height};
    l.frame_slider = {0, bar_row, width - selector_width, bar_row_height};
    l.group_selector = {width - selector_width, bar_row, selector_width, 300};
    l.progress = {width - 220, 5, progress_size.width, progress_size.height};
    l.statusbar_shown = statusbar_visible;
    l.statusbar = {0, bar_row + 30, width, statusbar_height};
    return l;
}

} // namespace zarn
