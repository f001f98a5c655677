#pragma once
// The user's own folders, as the XDG base directory rules name them.
#include <string>

namespace zarn {

// $XDG_CONFIG_HOME, else ~/.config; empty when no home folder is known.
std::string config_home();
// $XDG_DATA_HOME, else ~/.local/share; empty when no home folder is known.
std::string data_home();
// Makes `folder` and any missing parents, each only for the user (0700);
// true when it exists as a folder afterwards.
bool make_private_folders(const std::string &folder);

} // namespace zarn
