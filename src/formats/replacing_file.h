#pragma once
// Every writer goes through a temporary file beside its target, renamed over
// the target only when all was written, so a failed save never leaves a
// damaged file where a good one was.
#include <cstddef>
#include <cstdio>
#include <string>

namespace zarn {

class replacing_file {
public:
    // Creates the temporary file in the target's folder. `keep_extension`
    // makes the temporary name end in the target's extension (DevIL picks its
    // writer by extension).
    explicit replacing_file(std::string target, bool keep_extension = false);
    ~replacing_file(); // abandons unless committed
    replacing_file(const replacing_file &) = delete;
    replacing_file &operator=(const replacing_file &) = delete;

    bool ok() const { return stream_ != nullptr || committed_; }
    const std::string &temp_path() const { return temp_path_; }
    FILE *stream() { return stream_; }

    // False (and the file is poisoned) on a short write.
    bool write(const void *data, size_t size);
    // Closes the temporary file (whether written through stream() or by
    // another writer at temp_path()) and renames it over the target. False on
    // any earlier write error or when closing or renaming fails.
    bool commit();
    // Deletes the temporary file; the target is untouched.
    void abandon();

private:
    std::string target_;
    std::string temp_path_;
    FILE *stream_ = nullptr;
    bool failed_ = false;
    bool committed_ = false;
};

// Writes `size` bytes as the whole new content of `target`.
bool write_file_replacing(const std::string &target, const void *data, size_t size);

} // namespace zarn
