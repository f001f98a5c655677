#include "ui/colormap_dialog.h"

#include "desktop/desktop.h"

#include <cctype>
#include <cstdlib>
#include <limits>

namespace zarn {

long long saturated_integer(const std::string &text)
{
    std::string s = text.substr(0, 259);
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    constexpr long long most = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        int digit = s[i] - '0';
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return negative ? -value : value;
}

bool colormap_dialog::accept()
{
    long long count = saturated_integer(fullbright_text_);
    if (count < 0 || count > 256) {
        current_desktop().show_warning("Invalid number of fullbrights, must be 0 - 256");
        return false;
    }
    fullbright_count_ = static_cast<int>(count);
    std::string range = range_text_.substr(0, 259);
    light_range_ = static_cast<float>(std::strtod(range.c_str(), nullptr));
    return true;
}

} // namespace zarn
