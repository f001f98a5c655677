#include "ui/group_name_dialog.h"

#include "desktop/desktop.h"

namespace zarn {

bool group_name_dialog::accept()
{
    // Blank names and names another group has are the user's business.
    if (text_.empty()) {
        current_desktop().show_warning(invalid_name_message);
        return false;
    }
    return true;
}

} // namespace zarn
