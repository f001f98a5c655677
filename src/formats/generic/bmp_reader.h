#pragma once
// Windows bitmaps whose info header DevIL 1.7.8 refuses: the version 4 and 5
// headers (108 and 124 bytes, what GIMP and ImageMagick write by default),
// the 52- and 56-byte ones that hold the masks in the header, and the
// 40-byte header followed by bit-field masks. Uncompressed and bit-field
// pixels only; the colour-space, gamma and profile fields are skipped.
#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>

// Larger files are refused unread; the largest picture the readers accept
// (16384 × 16384 at 32 bits) takes 1 GiB.
inline constexpr uint64_t bmp_max_file_size = uint64_t{1} << 30;

// 1: the file is a BMP with a v4/v5 header and was read into `doc` (one group
// "[no group]" with one frame). 0: not such a file (caller goes on to DevIL),
// doc untouched. -1: such a file but damaged/unsupported; doc untouched, errno or nothing set.
int bmp_modern_load(const char *file_name, animation *doc);
// Same on bytes in memory (what the fuzz target and tests can use too).
int bmp_modern_read(const uint8_t *data, size_t size, animation *doc);
