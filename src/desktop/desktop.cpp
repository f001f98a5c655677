/*
 * Keeps the one desktop pointer that callers reach, starting at a silent fallback, and turns entry
 * counts into the status text and bar position of the default progress display.
 */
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

// `d` must outlive its installation, since only the pointer is kept.
void install_desktop(desktop *d) { installed = d ? d : &silent; }

int progress_percent(int done, int total)
{
    // Avoids dividing by zero: the closing (0, 0) gives 0, which puts the bar back at its start.
    if (total == 0)
        return done;
    // In 64 bits: an entry count near INT32_MAX times 100 must not wrap.
    return static_cast<int>(int64_t{done} * 100 / total);
}

std::string progress_text(int done, int total)
{
    if (total == 0)
        return "Ready.";
    return "File Operation: " + std::to_string(progress_percent(done, total)) + "%";
}

void desktop::set_progress(int done, int total)
{
    set_status_text(progress_text(done, total));
    set_progress_position(progress_percent(done, total));
}

} // namespace zarn
