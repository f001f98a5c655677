#pragma once
// The dialogs of the tests: each dialog's logic is handed to a function the
// test sets, which plays the user (types, selects, presses OK) and says
// whether OK closed it. Without one, every dialog is cancelled.
#include "ui/adjust_dialog.h"
#include "ui/colormap_dialog.h"
#include "ui/dialog_host.h"
#include "ui/group_name_dialog.h"
#include "ui/image_info_dialog.h"
#include "ui/palette_editor.h"
#include "ui/property_editor.h"
#include "ui/resize_dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace zarn::testing {

struct scripted_dialogs final : dialog_host {
    std::function<bool(group_name_dialog &)> group_name;
    std::function<bool(property_editor &)> properties;
    std::function<bool(adjust_dialog &)> adjust;
    std::function<bool(resize_dialog &)> resize;
    std::function<bool(palette_editor &)> palette;
    std::function<bool(colormap_dialog &)> colormap;
    std::function<bool(colour_choice &)> colour;
    // Answers of the colour map's save dialog, and the names it offered.
    std::vector<std::string> colormap_files;
    std::vector<std::string> offered_colormap_files;
    std::vector<std::string> proposed_names;
    std::vector<std::string> property_titles;
    std::vector<std::string> info_texts;

    bool run(group_name_dialog &d) override
    {
        proposed_names.push_back(d.text());
        return group_name && group_name(d);
    }
    bool run(property_editor &d) override
    {
        property_titles.push_back(d.title());
        return properties && properties(d);
    }
    void run(image_info_dialog &d) override { info_texts.push_back(d.text); }
    bool run(adjust_dialog &d) override { return adjust && adjust(d); }
    bool run(resize_dialog &d) override { return resize && resize(d); }
    bool run(palette_editor &d) override { return palette && palette(d); }
    bool run(colormap_dialog &d) override { return colormap && colormap(d); }
    bool run(colour_choice &d) override { return colour && colour(d); }
    bool run(colormap_file_choice &d) override
    {
        offered_colormap_files.push_back(d.file_name);
        if (colormap_files.empty())
            return false;
        d.file_name = colormap_files.front();
        colormap_files.erase(colormap_files.begin());
        return true;
    }
};

// Installs fresh scripted dialogs for the life of the object.
class dialogs_scope {
public:
    dialogs_scope() { install_dialogs(&dialogs_); }
    ~dialogs_scope() { install_dialogs(nullptr); }
    scripted_dialogs *operator->() { return &dialogs_; }

private:
    scripted_dialogs dialogs_;
};

// A user who types `name` and presses OK (until the dialog lets them go).
inline std::function<bool(group_name_dialog &)> answer_name(std::string name)
{
    return [name](group_name_dialog &d) {
        d.set_text(name);
        return d.accept();
    };
}

} // namespace zarn::testing
