#pragma once
// Quake's PAK: "PACK", the directory's offset and length (little-endian
// int32), and a directory of 64-byte entries: a NUL-padded 56-byte name, the
// entry's offset and size. Every number is checked against the file's size
// before it is used.
#include "formats/archive/archive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zarn {

namespace pak_layout {
inline constexpr char magic[4] = {'P', 'A', 'C', 'K'};
inline constexpr size_t header_size = 12;
inline constexpr size_t entry_size = 64;
inline constexpr size_t name_size = 56;
// Far beyond the game's 2048 files a PAK; the bound keeps a damaged
// directory from costing more than a few tens of megabytes.
inline constexpr size_t max_entries = size_t{1} << 20;
} // namespace pak_layout

// Where an archive's bytes come from: a file, or memory (the fuzzer's).
class byte_source {
  public:
    virtual ~byte_source() = default;
    virtual uint64_t size() const = 0;
    // Exactly `count` bytes at `offset`; false when they cannot be read.
    virtual bool read_at(uint64_t offset, void *out, size_t count) = 0;
};

// An open file's bytes, read with pread; it owns the descriptor.
std::unique_ptr<byte_source> file_source(int fd, uint64_t size);
// Bytes held elsewhere, which must outlive the source.
std::unique_ptr<byte_source> memory_source_of(const uint8_t *data, size_t size);

// The PAK in `source`; null with `why` when it is not one or is damaged.
std::unique_ptr<archive> open_pak(std::unique_ptr<byte_source> source, std::string &why);

} // namespace zarn
