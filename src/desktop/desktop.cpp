#include "desktop/desktop.h"

namespace zarn {
namespace {

class silent_desktop final : public desktop {
public:
    void show_warning(const std::string &) override {}
    bool ask_yes_no(const std::string &) override { return false; }
    void set_progress(int, int) override {}
};

silent_desktop silent;
desktop *installed = &silent;

} // namespace

desktop &current_desktop() { return *installed; }

void install_desktop(desktop *d) { installed = d ? d : &silent; }

} // namespace zarn
