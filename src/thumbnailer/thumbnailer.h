#pragma once
// zarn-thumbnailer's work from its command line to the written file, apart
// from the limits main() sets on the process.
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::thumb {

// The largest thumbnail asked for; freedesktop's largest size is 1024.
inline constexpr int max_size = 4096;
// The largest input read: texture archives run to tens of megabytes.
inline constexpr uint64_t max_input = uint64_t{128} << 20;

struct request {
    int size = 0;
    std::string input, output;
};

// "-s SIZE INPUT OUTPUT" (also "--size SIZE", "-sSIZE", "-s" after the names);
// false, `error` saying why, for anything else.
bool parse_arguments(const std::vector<std::string> &args, request &r, std::string &error);

// A local file:// URI's path, percent escapes decoded; a plain path as it is.
// False for another scheme or a malformed escape.
bool input_path(const std::string &input, std::string &path);

// Reads the input, makes the thumbnail in the game palette (found from the
// settings and `program_dir`) and writes OUTPUT whole or not at all. 0 on
// success; otherwise `error` is the message for stderr and nothing was
// written.
int make_thumbnail_file(const request &r, const std::string &program_dir, std::string &error);

} // namespace zarn::thumb
