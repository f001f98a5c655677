#pragma once
// The lines of the small text files Zarn reads (zarn.ini, GIMP palettes):
// a value without the blanks around it, and names compared as the INI
// files of the Windows original compare them, without regard to case.
#include <strings.h>

#include <string_view>

namespace zarn {

inline std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

inline bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace zarn
