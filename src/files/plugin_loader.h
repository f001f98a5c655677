#pragma once
// Plug-ins: shared objects in the program's plug-in folder and the user's,
// each exporting `zarn_info` and its handler record `zarn_api`.
#include <zarn/plugin.h>

#include <string>

inline constexpr int MAX_PLUGINS = 256;

struct plugin_slot {
    char file_name[260]; // as found in the folder, no directory
    void *module;        // dlopen handle
    const zarn_handlers *handlers;
    const zarn_plugin_info *info;
};

struct plugin_registry {
    plugin_slot slots[MAX_PLUGINS];
    int plugin_count;
};

// Filled at start-up, read-only afterwards.
const plugin_registry &plugins();

// Whether a plug-in of that `version_stamp` finds the host table it was built
// for: this one's, or an older one (slots are only ever added at the end).
bool plugin_stamp_supported(uint32_t stamp);

// Loads the `*.so` of each of plugin_folders(program_dir) in name order, the
// program's own before the user's. Each is checked first and tried in a child
// process, so a damaged one is skipped with a message rather than crashing the
// program; call it before starting other threads.
void plugins_load(const std::string &program_dir);
void plugins_unload();
