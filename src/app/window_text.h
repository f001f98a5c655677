#pragma once
// Texts of the main window that follow from the state alone.
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

// The caption: "Zarn - NAME [100%]", with a star after the name while the
// document has changes not saved.
std::string title_text(const std::string &file_name, bool modified, float zoom);

// The file a command line names: the text after any leading double quotes,
// up to the next double quote or the end. The whole text is one name, blanks
// and all; there are no options.
std::string command_line_path(std::string_view text);
// The program's arguments (those the window system did not take) as that
// text: joined by single blanks.
std::string joined_arguments(const std::vector<std::string> &arguments);

} // namespace zarn
