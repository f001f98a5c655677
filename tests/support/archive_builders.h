#pragma once
// PAK and PK3 archives made in code, for the archive readers' tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarn::testing {

using archive_files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A PAK holding `files` in order, each name NUL-padded to 56 bytes, the
// directory after the data.
std::vector<uint8_t> build_pak(const archive_files &files);
// Entry `index`'s 64 bytes in a PAK build_pak made.
size_t pak_entry_at(const std::vector<uint8_t> &pak, size_t index);
void put_i32(std::vector<uint8_t> &bytes, size_t at, int32_t value);

// A zip file (PK3) at `path`, written by libzip, each file deflated.
void write_pk3(const std::string &path, const archive_files &files);

// The test data's file `name` (tests/data/quake).
std::vector<uint8_t> fixture_bytes(const std::string &name);

} // namespace zarn::testing
