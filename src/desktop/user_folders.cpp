#include "desktop/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zarn {

namespace {

std::string home_folder()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // A session started without HOME (a service, a cron job) still has one
    // in the password database.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// The rules ignore a relative value: it would depend on the working folder.
std::string xdg_folder(const char *variable, const char *below_home)
{
    const char *value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    std::string home = home_folder();
    if (home.empty())
        return {};
    if (home.back() != '/')
        home += '/';
    return home + below_home;
}

bool is_folder(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string config_home() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

std::string data_home() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

bool make_private_folders(const std::string &folder)
{
    if (folder.empty())
        return false;
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // Folders that exist are left alone, even where a new one could not
        // be made (the parents of a home folder).
        if (!part.empty() && part.back() != '/' && !is_folder(part) &&
            ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return is_folder(folder);
}

} // namespace zarn
