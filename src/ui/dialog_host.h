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

class dialog_host {
public:
    virtual ~dialog_host() = default;
    virtual bool run(group_name_dialog &) { return false; }
    virtual bool run(property_editor &) { return false; }
    virtual void run(image_info_dialog &) {}
    virtual bool run(adjust_dialog &) { return false; }
    virtual bool run(resize_dialog &) { return false; }
};

// The installed host; never null.
dialog_host &current_dialogs();
// Installs `h` (not owned); null restores the default.
void install_dialogs(dialog_host *h);

} // namespace zarn
