#pragma once
// Who shows the dialogs. Each dialog's logic lives here in ui/ and is
// handed to the host, which shows it modally, forwards the user's doing to
// it and reports whether it closed with OK; the editor installs its Qt
// host, the tests a scripted one. The default cancels every dialog.
namespace zarn {

class group_name_dialog;
class property_editor;
struct image_info_dialog;
class adjust_dialog;
class resize_dialog;
class palette_editor;
class colormap_dialog;
struct colour_choice;
struct colormap_file_choice;

class dialog_host {
public:
    virtual ~dialog_host() = default;
    virtual bool run(group_name_dialog &) { return false; }
    virtual bool run(property_editor &) { return false; }
    virtual void run(image_info_dialog &) {}
    virtual bool run(adjust_dialog &) { return false; }
    virtual bool run(resize_dialog &) { return false; }
    virtual bool run(palette_editor &) { return false; }
    virtual bool run(colormap_dialog &) { return false; }
    // The colour chooser; custom colours come back whatever it answers.
    virtual bool run(colour_choice &) { return false; }
    virtual bool run(colormap_file_choice &) { return false; }
};

// The installed host; never null.
dialog_host &current_dialogs();
// Installs `h` (not owned); null restores the default.
void install_dialogs(dialog_host *h);

} // namespace zarn
