#include "fuzz_support.h"

#include "imaging/host_api.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace zarn::fuzz {
namespace {

[[noreturn]] void give_up(const char *what)
{
    std::perror(what);
    std::abort();
}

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

// Writing each input to a file on disk made the file system's flush on close
// cost a thousand times the read: a memfd never reaches a disk.
int input_memory()
{
    static const int fd = [] {
        int made = memfd_create("zarn-fuzz-input", MFD_CLOEXEC);
        if (made < 0)
            give_up("memfd_create");
        return made;
    }();
    return fd;
}

} // namespace

void setup()
{
    // The folder's name must exist before the clean-up that reads it is registered,
    // or it is destroyed first at exit.
    static const bool ready = (folder(), input_memory(), zarn_api.init(), std::atexit([] {
                                   std::error_code ignored;
                                   std::filesystem::remove_all(folder(), ignored);
                               }),
                               true);
    (void)ready;
}

std::string input_file(const uint8_t *data, size_t size, const char *name)
{
    setup();
    const int fd = input_memory();
    // Opening the link through /proc reopens the memfd itself, at offset 0.
    static std::set<std::string> linked;
    std::string path = folder() + "/" + name;
    if (linked.insert(name).second &&
        symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.c_str()) != 0)
        give_up("symlink");
    for (size_t done = 0; done < size;) {
        ssize_t wrote = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0)
            give_up("pwrite");
        done += static_cast<size_t>(wrote);
    }
    // Cut after writing: the pages the new input covers are kept, not freed and
    // taken again.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        give_up("ftruncate");
    return path;
}

} // namespace zarn::fuzz
