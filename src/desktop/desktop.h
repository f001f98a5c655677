#pragma once
// What the code below the window system asks of the desktop. Every layer may
// call these; the editor installs its Qt implementation, zarn-cli a text one,
// the tests a scripted one. Without any installed, warnings go nowhere and
// every question is answered No, so core code never blocks on a missing window.
#include <string>

namespace zarn {

class desktop {
public:
    virtual ~desktop() = default;

    // A warning box captioned "Zarn".
    virtual void show_warning(const std::string &text) = 0;
    // A Yes/No question captioned "Zarn"; true only for Yes.
    virtual bool ask_yes_no(const std::string &text) = 0;
    // Progress of a long file operation: entry `done` of `total`; (0, 0) ends it.
    virtual void set_progress(int done, int total) = 0;
};

// The installed implementation; never null.
desktop &current_desktop();
// Installs `d` (not owned); null restores the silent default.
void install_desktop(desktop *d);

} // namespace zarn
