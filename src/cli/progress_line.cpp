#include "cli/progress_line.h"

#include <cstdio>

namespace zarn {

void progress_line::show(size_t done, size_t total, const std::string &what)
{
    if (!on_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(50))
        return;
    last_ = now;
    // Long names are cut so the line never wraps (which would leave a trail).
    std::string name = what.size() > 50 ? what.substr(0, 47) + "..." : what;
    std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done + 1, total, name.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void progress_line::clear()
{
    if (!on_ || !shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

} // namespace zarn
