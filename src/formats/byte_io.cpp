#include "formats/byte_io.h"

#include "formats/archive/archive_path.h"
#include "formats/handler_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace zarn {
namespace {

// What a read found wrong, kept for the caller's report.
struct read_outcome {
    int error = 0;
    unsigned mode = S_IFREG;
};

// Enough of a file's start for any reader to say what the file is instead.
constexpr size_t head_size = 64;

bool read_all(int fd, uint8_t *data, size_t size, read_outcome &outcome)
{
    if (read_fd_exactly(fd, data, size))
        return true;
    outcome.error = errno;
    return false;
}

// Opens `path` for reading if it is a regular file (-1 otherwise, the
// outcome saying why), and gives its size.
int open_regular(const std::string &path, read_outcome &outcome, uint64_t &size)
{
    // Non-blocking: opening a named pipe for reading would otherwise wait for
    // a writer that never comes, before the check below could refuse it.
    int fd = open_input(path.c_str());
    if (fd < 0) {
        outcome.error = errno;
        return -1;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok)
        outcome.error = errno;
    // Only regular files have a size to trust (a folder or a pipe does not).
    if (ok && !S_ISREG(info.st_mode)) {
        outcome.mode = info.st_mode;
        outcome.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

// Notes a failed read for the dispatch's report.
void note_failure(const read_outcome &outcome)
{
    std::string special = special_file_reason(outcome.mode);
    if (!special.empty())
        fail_reason(special);
    else
        fail_system(outcome.error);
}

bool read_into(const std::string &path, std::vector<uint8_t> &bytes, read_outcome &outcome,
               std::string_view magic = {})
{
    bytes.clear();
    uint64_t file_size = 0;
    int fd = open_regular(path, outcome, file_size);
    if (fd < 0)
        return false;
    bool ok = true;
    // A file of another kind is not read in whole just to be refused: its
    // first bytes say what it is.
    if (ok && !magic.empty()) {
        uint8_t head[head_size];
        const size_t have = static_cast<size_t>(std::min<uint64_t>(file_size, head_size));
        ok = read_all(fd, head, have, outcome);
        if (ok && (have < magic.size() || std::memcmp(head, magic.data(), magic.size()) != 0)) {
            bytes.assign(head, head + have);
            ::close(fd);
            return true;
        }
        if (ok && ::lseek(fd, 0, SEEK_SET) != 0) {
            outcome.error = errno;
            ok = false;
        }
    }
    if (ok && file_size > max_input_file_size) {
        outcome.error = EFBIG;
        ok = false;
    }
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(file_size));
        } catch (const std::bad_alloc &) {
            outcome.error = ENOMEM;
            ok = false;
        }
    }
    ok = ok && read_all(fd, bytes.data(), bytes.size(), outcome);
    ::close(fd);
    if (!ok) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

} // namespace

bool read_fd_exactly(int fd, void *out, size_t count)
{
    auto *bytes = static_cast<uint8_t *>(out);
    while (count > 0) {
        const ssize_t got = ::read(fd, bytes, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO; // the file ended (or shrank while it was read)
            return false;
        }
        bytes += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

bool read_fd_at(int fd, uint64_t offset, void *out, size_t count)
{
    auto *bytes = static_cast<uint8_t *>(out);
    while (count > 0) {
        const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool read_whole_file(const std::string &path, std::vector<uint8_t> &bytes)
{
    read_outcome outcome;
    if (read_into(path, bytes, outcome))
        return true;
    errno = outcome.error;
    return false;
}

bool read_input_file(const std::string &path, std::vector<uint8_t> &bytes, std::string_view magic)
{
    read_outcome outcome;
    if (read_into(path, bytes, outcome, magic))
        return true;
    note_failure(outcome);
    errno = outcome.error;
    return false;
}

input_file::input_file(const std::string &path)
{
    read_outcome outcome;
    fd_ = open_regular(path, outcome, size_);
    if (fd_ < 0) {
        note_failure(outcome);
        errno = outcome.error;
    }
}

input_file::~input_file()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool input_file::read_up_to(std::vector<uint8_t> &bytes, uint64_t count)
{
    if (fd_ < 0)
        return false;
    const size_t take = static_cast<size_t>(std::min(count, size_ - std::min(size_, position_)));
    const size_t at = bytes.size();
    read_outcome outcome;
    try {
        bytes.resize(at + take);
    } catch (const std::bad_alloc &) {
        outcome.error = ENOMEM;
    }
    if (!outcome.error && !read_all(fd_, bytes.data() + at, take, outcome))
        bytes.resize(at);
    if (outcome.error) {
        note_failure(outcome);
        errno = outcome.error;
        return false;
    }
    position_ += take;
    return true;
}

} // namespace zarn
