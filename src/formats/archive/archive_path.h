#pragma once
// Names into archives: "pak0.pak/progs/s_explod.spr" names the entry
// progs/s_explod.spr of pak0.pak, when pak0.pak is an existing regular file
// named .pak or .pk3. Every reader of the program opens its files through
// open_input, so such a name reads like any file's, from memory: the entry
// is never extracted to disk. The archive readers themselves (archive.h)
// live in a library of their own, for the zip library they bring with them:
// a program linked with them reads entries, the decoder process (which is
// handed open files) does not.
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

// True when the name ends in .pak or .pk3, in any case.
bool has_archive_extension(const std::string &name);

// Where `path` leads into an archive; none when no leading part of it is an
// archive file (then it names an ordinary file, or nothing).
std::optional<archive_location> locate_in_archive(const std::string &path);

// How open_input reads an entry it does not hold yet: its bytes, or false
// with `why` (which does not name the path) and errno.
using archive_entry_reader = bool (*)(const archive_location &where, std::vector<uint8_t> &bytes,
                                      std::string &why);
// Installed by the archive readers, when they are linked in.
void install_archive_entry_reader(archive_entry_reader reader);

// A descriptor on the entry `path` names (read through the installed
// reader unless held already), or -1 with `why` and `code` (an errno value).
int open_archive_entry(const std::string &path, const archive_location &where, std::string &why,
                       int &code);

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
