#pragma once
// Where the programs find their parts, given the folder of the running
// executable. Two layouts: a program folder (a build tree, a portable copy)
// keeps the decoder, plugins/, zarn.chm and zarn.ini beside the executable;
// an install keeps them where the FHS puts them, relative to bin/, so a
// moved prefix still works. What is beside the executable comes first.
#include <string>
#include <vector>

namespace zarn {

// The decoder process's executable.
std::string decoder_path(const std::string &program_dir);
// The folders plug-ins are loaded from, in order: the program's own (none
// when `program_dir` is empty), then the user's ($XDG_DATA_HOME/zarn/plugins).
std::vector<std::string> plugin_folders(const std::string &program_dir);
// The manual.
std::string help_file(const std::string &program_dir);
// The settings file: a zarn.ini beside the executable that can be rewritten
// there (the portable layout), else $XDG_CONFIG_HOME/zarn/zarn.ini; empty
// when neither folder is known.
std::string settings_location(const std::string &program_dir);

} // namespace zarn
