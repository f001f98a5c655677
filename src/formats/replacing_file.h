#pragma once
// Every writer goes through a temporary file in its target's folder, renamed
// over the target only when all was written, so a failed save never leaves a
// damaged file where a good one was. The temporary file has no name until it
// is complete (where the file system allows: elsewhere it is a hidden name
// beside the target), so a save cut short even by a kill leaves nothing.
// The target is a new file: other hard links to the old one keep the old
// content. Saving through a symbolic link writes the file it points to.
#include <cstddef>
#include <cstdio>
#include <string>

namespace zarn {

class replacing_file {
public:
    // Creates the temporary file in the target's folder. `keep_extension`
    // is for a writer that opens the file by its name: it gets a hidden name
    // from the start, ending in the target's extension (DevIL picks its
    // writer by extension).
    explicit replacing_file(std::string target, bool keep_extension = false);
    ~replacing_file(); // abandons unless committed
    replacing_file(const replacing_file &) = delete;
    replacing_file &operator=(const replacing_file &) = delete;

    bool ok() const { return stream_ != nullptr || committed_; }
    // Where another writer may open the temporary file (for an unnamed
    // one, its /proc/self/fd path).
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
    void drop_temporary();

    std::string target_;
    std::string temp_path_;
    std::string link_pattern_; // the hidden name an unnamed file takes to be renamed
    bool unnamed_ = false;
    FILE *stream_ = nullptr;
    bool failed_ = false;
    bool committed_ = false;
};

// Writes `size` bytes as the whole new content of `target`.
bool write_file_replacing(const std::string &target, const void *data, size_t size);

// A replaced file is let go (closed, and so freed) on a thread of its own
// after the rename; this waits until every one replaced so far has been.
void wait_for_replaced_files();

// Whether replacing files made from now on may be unnamed (the default); off,
// every one takes a hidden name, as on a file system without unnamed files.
// For the tests of that way.
void allow_unnamed_temporaries(bool allowed);

} // namespace zarn
