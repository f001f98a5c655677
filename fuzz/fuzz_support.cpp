#include "fuzz_support.h"

#include "imaging/host_api.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zarn::fuzz {
namespace {

const std::string &folder()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarn-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        return pattern;
    }();
    return path;
}

} // namespace

void setup()
{
    // The folder's name must exist before the clean-up that reads it is registered,
    // or it is destroyed first at exit.
    static const bool ready = (folder(), zarn_api.init(), std::atexit([] {
                                   std::error_code ignored;
                                   std::filesystem::remove_all(folder(), ignored);
                               }),
                               true);
    (void)ready;
}

std::string input_file(const uint8_t *data, size_t size, const char *name)
{
    std::string path = folder() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path;
}

} // namespace zarn::fuzz
