#include "desktop/program_paths.h"

#include "desktop/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace zarn {

namespace {

// From bin/ to the install's other folders, as the build configured them.
constexpr const char *installed_libexec = ZARN_LIBEXEC_FROM_BIN;
constexpr const char *installed_plugins = ZARN_PLUGINS_FROM_BIN;
constexpr const char *installed_data = ZARN_DATA_FROM_BIN;

std::string joined(const std::string &folder, const std::string &below)
{
    // /proc/self/exe names the real file, so no link makes ".." go astray.
    return (std::filesystem::path(folder) / below).lexically_normal().string();
}

bool exists_as(const std::string &path, mode_t type)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// The file beside the executable if it is there, else the installed one if
// that is, else the one beside (so that a message names a sensible place).
std::string beside_or_installed(const std::string &program_dir, const std::string &installed,
                                const std::string &name, mode_t type)
{
    const std::string beside = program_dir + "/" + name;
    if (exists_as(beside, type))
        return beside;
    const std::string other = joined(program_dir, installed) + "/" + name;
    return exists_as(other, type) ? other : beside;
}

} // namespace

std::string decoder_path(const std::string &program_dir)
{
    return beside_or_installed(program_dir, installed_libexec, "zarn-decode", S_IFREG);
}

std::vector<std::string> plugin_folders(const std::string &program_dir)
{
    std::vector<std::string> folders;
    // An unknown program folder must not turn into a search of "/plugins".
    if (!program_dir.empty()) {
        const std::string beside = program_dir + "/plugins";
        const std::string installed = joined(program_dir, installed_plugins);
        folders.push_back(exists_as(beside, S_IFDIR) || !exists_as(installed, S_IFDIR) ? beside
                                                                                       : installed);
    }
    const std::string data = data_home();
    if (!data.empty()) {
        const std::string user = joined(data, "zarn/plugins");
        if (folders.empty() || folders[0] != user)
            folders.push_back(user);
    }
    return folders;
}

std::string help_file(const std::string &program_dir)
{
    return beside_or_installed(program_dir, installed_data, "zarn.chm", S_IFREG);
}

std::string settings_location(const std::string &program_dir)
{
    if (!program_dir.empty()) {
        // Saving replaces the file through a new one made in its folder, so
        // both must take writing for the portable file to be kept.
        const std::string beside = program_dir + "/zarn.ini";
        if (exists_as(beside, S_IFREG) && ::access(beside.c_str(), W_OK) == 0 &&
            ::access(program_dir.c_str(), W_OK | X_OK) == 0)
            return beside;
    }
    const std::string config = config_home();
    return config.empty() ? std::string() : joined(config, "zarn/zarn.ini");
}

} // namespace zarn
