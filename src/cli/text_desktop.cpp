#include "cli/text_desktop.h"

#include <cstdio>

namespace zarn {

void text_desktop::show_warning(const std::string &text)
{
    std::fprintf(stderr, "Zarn: %s\n", text.c_str());
}

bool text_desktop::ask_yes_no(const std::string &text)
{
    std::fprintf(stderr, "Zarn: %s\nZarn: answered %s\n", text.c_str(), answer_yes_ ? "Yes" : "No");
    return answer_yes_;
}

// Progress is for a window's progress bar; a script reading stderr wants the
// messages only.
void text_desktop::set_progress(int, int) {}

} // namespace zarn
