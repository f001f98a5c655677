/*
 * Gives a test a uniquely named folder that lives as long as its object, and lists a folder's
 * names in a fixed order.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace zarn::testing {

temp_dir::temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer itself, so path_ is copied from it only
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    // With an error_code a failed removal is dropped instead of throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> list_dir(const std::filesystem::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zarn::testing
