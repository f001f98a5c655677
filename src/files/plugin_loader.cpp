#include "files/plugin_loader.h"

#include "desktop/desktop.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The files layer has exactly one plug-in registry for the whole process.
plugin_registry registry;

constexpr uint32_t version_stamp = ZARN_VERSION_STAMP;

bool has_library_suffix(const std::string &name)
{
    static const std::string suffix = ".so";
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names of the candidate libraries, sorted so that the load order (which is
// also the order the dispatch asks them in) does not depend on the file system.
std::vector<std::string> library_names(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        std::string name = it->path().filename().string();
        std::error_code status_error;
        if (has_library_suffix(name) && it->is_regular_file(status_error))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void warn(const char *format, const std::string &file_name)
{
    std::string text = format;
    text.replace(text.find("%s"), 2, file_name);
    zarn::current_desktop().show_warning(text);
}

void load_one(const std::filesystem::path &folder, const std::string &name)
{
    std::string path = (folder / name).string();
    // Binding every symbol now makes a library that needs something nobody
    // provides fail here, skipped, instead of at its first call in a dispatch.
    // Local, because every plug-in exports the same two names.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        dlerror();
        return;
    }
    auto *info = static_cast<const zarn_plugin_info *>(dlsym(module, "zarn_info"));
    if (!info) {
        dlerror();
        dlclose(module);
        return;
    }
    if (info->version_stamp != version_stamp) {
        warn("Plugin %s is not for this version of Zarn", name);
        dlclose(module);
        return;
    }
    auto *handlers = static_cast<const zarn_handlers *>(dlsym(module, "zarn_api"));
    if (!handlers) {
        dlerror();
        warn("Plugin %s does not have a valid api structure", name);
        dlclose(module);
        return;
    }
    if (registry.plugin_count >= MAX_PLUGINS) {
        zarn::current_desktop().show_warning("Error Encountered: Too many plugins");
        dlclose(module);
        return;
    }
    plugin_slot &slot = registry.slots[registry.plugin_count++];
    // The record holds 259 characters; a longer name is cut, never overrun.
    std::memset(slot.file_name, 0, sizeof slot.file_name);
    std::memcpy(slot.file_name, name.data(), std::min(name.size(), sizeof slot.file_name - 1));
    slot.module = module;
    slot.handlers = handlers;
    slot.info = info;
}

} // namespace

const plugin_registry &plugins() { return registry; }

void plugins_load(const std::string &program_dir)
{
    // An unknown program folder must not turn into a search of "/plugins".
    if (program_dir.empty())
        return;
    const std::filesystem::path folder = std::filesystem::path(program_dir) / "plugins";
    for (const std::string &name : library_names(folder))
        load_one(folder, name);
}

void plugins_unload()
{
    for (int i = 0; i < registry.plugin_count; ++i) {
        dlclose(registry.slots[i].module);
        registry.slots[i] = plugin_slot{};
    }
    registry.plugin_count = 0;
}
