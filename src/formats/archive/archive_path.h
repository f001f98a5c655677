#pragma once
// Names into archives: "pak0.pak/progs/s_explod.spr" names the entry
// progs/s_explod.spr of pak0.pak, when pak0.pak is an existing regular file
// named .pak or .pk3. Every reader of the program opens its files through
// open_input, so such a name reads like any file's, from memory: the entry
// is never extracted to disk.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct archive_location {
    std::string archive; // the archive file's path
    std::string inner;   // the entry's name inside it
};

// Where `path` leads into an archive; none when no leading part of it is an
// archive file (then it names an ordinary file, or nothing).
std::optional<archive_location> locate_in_archive(const std::string &path);

// The entry's bytes; false with `why` (which does not name the path).
bool read_archive_entry(const archive_location &where, std::vector<uint8_t> &bytes,
                        std::string &why);

// Why `path`, which leads into an archive, cannot be read; empty when it
// can, or when it leads into no archive.
std::string archive_entry_problem(const std::string &path);

// ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) that also opens entries
// of archives (a sealed in-memory file holding the entry's bytes); -1 with
// errno on failure.
int open_input(const char *path);
// ::stat that also knows entries of archives; 0, or -1 with errno.
int stat_input(const char *path, struct stat *info);

// The reason a name inside an archive cannot be written, for the writers'
// refusal.
std::string archive_save_refusal(const archive_location &where);

} // namespace zarn
