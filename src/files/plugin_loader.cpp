#include "files/plugin_loader.h"

#include "desktop/desktop.h"
#include "desktop/program_paths.h"
#include "files/elf_check.h"
#include "files/plugin_probe.h"
#include "files/plugin_services.h"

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

// What the checks before dlopen found of one library.
struct candidate {
    // `shown` names it in messages: "plugins/x.so" for the program's own,
    // the whole path for the user's.
    std::string name, path, shown;
    zarn::elf_check elf;
    zarn::probe_verdict probe = zarn::probe_verdict::untried;
};

// Checks every library's headers, and tries those that pass in a child
// process, so that a file this process's dynamic loader would crash on is
// never handed to it.
std::vector<candidate> check_all(const std::filesystem::path &folder, const std::string &label)
{
    std::vector<candidate> found;
    std::vector<std::string> to_try;
    for (std::string &name : library_names(folder)) {
        candidate c;
        c.path = (folder / name).string();
        c.shown = label + name;
        c.name = std::move(name);
        c.elf = zarn::check_shared_object(c.path);
        if (c.elf.verdict == zarn::elf_verdict::complete)
            to_try.push_back(c.path);
        found.push_back(std::move(c));
    }
    std::vector<zarn::probe_verdict> tried = zarn::probe_plugins(to_try);
    size_t next = 0;
    for (candidate &c : found)
        if (c.elf.verdict == zarn::elf_verdict::complete)
            c.probe = tried[next++];
    return found;
}

void skip_damaged(const candidate &c, const std::string &what)
{
    zarn::current_desktop().show_warning(c.shown + " is damaged (" + what + ") and was skipped");
}

// Whether the library may be opened here; a damaged one is refused with a
// message, one the loader would merely fail to open (no ELF file, one for
// another machine) is left to fail quietly as any other.
bool safe_to_open(const candidate &c)
{
    switch (c.elf.verdict) {
    case zarn::elf_verdict::not_elf:
    case zarn::elf_verdict::foreign: return false;
    case zarn::elf_verdict::damaged: skip_damaged(c, c.elf.reason); return false;
    case zarn::elf_verdict::complete: break;
    }
    switch (c.probe) {
    case zarn::probe_verdict::survived: return true;
    // Without a child to try it in, the header check is all there is.
    case zarn::probe_verdict::untried: return true;
    case zarn::probe_verdict::crashed: skip_damaged(c, "the loader crashed on it"); break;
    case zarn::probe_verdict::ended: skip_damaged(c, "loading it ended the program"); break;
    case zarn::probe_verdict::hung:
        zarn::current_desktop().show_warning(c.shown + " did not finish loading and was skipped");
        break;
    }
    return false;
}

void load_one(const std::string &path, const std::string &name)
{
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
    if (!plugin_stamp_supported(info->version_stamp)) {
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

bool plugin_stamp_supported(uint32_t stamp)
{
    return stamp >= ZARN_FIRST_VERSION_STAMP && stamp <= ZARN_VERSION_STAMP;
}

void plugins_load(const std::string &program_dir)
{
    zarn::install_plugin_services();
    const std::vector<std::string> folders = zarn::plugin_folders(program_dir);
    for (size_t i = 0; i < folders.size(); ++i) {
        // The program's own folder is "plugins/" to the user whichever the
        // layout; the user's own is named in full, being theirs to fix.
        const bool own = i == 0 && !program_dir.empty();
        for (const candidate &c : check_all(folders[i], own ? "plugins/" : folders[i] + "/"))
            if (safe_to_open(c))
                load_one(c.path, c.name);
    }
}

void plugins_unload()
{
    for (int i = 0; i < registry.plugin_count; ++i) {
        dlclose(registry.slots[i].module);
        registry.slots[i] = plugin_slot{};
    }
    registry.plugin_count = 0;
}
