#pragma once
// A built plug-in's handler record, reached as the program reaches it: the
// library opened once from the build's plugins/ folder. The target exports
// the host table, which the plug-in looks up in the executable.
#include <zarn/plugin.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zarn::fuzz {

inline const zarn_handlers &plugin_handlers(const char *name)
{
    static const zarn_handlers *handlers = [name] {
        std::string path = std::string(ZARN_PLUGIN_BUILD_DIR) + "/" + name;
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto *found =
            module ? static_cast<const zarn_handlers *>(dlsym(module, "zarn_api")) : nullptr;
        if (!found || !found->load) {
            std::fprintf(stderr, "cannot load the plug-in %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }
        return found;
    }();
    return *handlers;
}

} // namespace zarn::fuzz
