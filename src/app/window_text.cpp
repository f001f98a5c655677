#include "app/window_text.h"

#include "ui/preview_geometry.h"

namespace zarn {

std::string title_text(const std::string &file_name, bool modified, float zoom)
{
    return "Zarn - " + file_name + (modified ? "*" : "") + " [" +
           std::to_string(zoom_percent(zoom)) + "%]";
}

std::string command_line_path(std::string_view text)
{
    const size_t start = text.find_first_not_of('"');
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start);
    return std::string(text.substr(0, text.find('"')));
}

std::string joined_arguments(const std::vector<std::string> &arguments)
{
    std::string text;
    for (const std::string &a : arguments)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

} // namespace zarn
