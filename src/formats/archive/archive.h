#pragma once
// The game's archives: Quake's PAK files and the zip files later engines
// call PK3. One interface lists an archive's entries and reads one of them
// into memory; every size is checked before anything is allocated, so a
// damaged or hostile archive costs a message, never the program's memory.
#include "formats/archive/archive_path.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarn {

// No asset the game loads comes near this; an entry that claims more is
// refused before anything is allocated for it.
inline constexpr uint64_t max_archive_entry_size = uint64_t{256} << 20;

struct archive_entry {
    std::string name; // "progs/s_explod.spr": folders by "/", none leading
    uint64_t size = 0;
};

class archive {
  public:
    virtual ~archive() = default;
    virtual const std::vector<archive_entry> &entries() const = 0;
    // The bytes of entries()[index]; false with `why` when they cannot be
    // read (too large, damaged, the file gone short).
    virtual bool read(size_t index, std::vector<uint8_t> &bytes, std::string &why) = 0;

    // The entry named `name`: the exact name first, then one that differs
    // only in case (the game's own names are lower case, a user's may not
    // be); -1 when there is none.
    long find(const std::string &name) const;
};

// Opens the PAK or PK3 `path` (chosen by its first bytes, not its name);
// null with `why` when it is neither or is damaged. `why` does not name the
// file: the caller does.
std::unique_ptr<archive> open_archive(const std::string &path, std::string &why);

// The entry's bytes; false with `why` (which does not name the path) and
// errno. What open_input reads entries with, once this library is linked in.
bool read_archive_entry(const archive_location &where, std::vector<uint8_t> &bytes,
                        std::string &why);

// Why `path`, which leads into an archive, cannot be read; empty when it
// can (the entry is then held for the readers to open), or when it leads
// into no archive.
std::string archive_entry_problem(const std::string &path);

} // namespace zarn
