#pragma once
// Plug-ins: shared objects in "plugins/" beside the program, each exporting
// `zarn_info` and its handler record `zarn_api`.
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

// Loads `<program_dir>/plugins/*.so` in name order.
void plugins_load(const std::string &program_dir);
void plugins_unload();
