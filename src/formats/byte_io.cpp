#include "formats/byte_io.h"

#include "formats/handler_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace zarn {
namespace {

// What a read found wrong, kept for the caller's report.
struct read_outcome {
    int error = 0;
    unsigned mode = S_IFREG;
};

bool read_into(const std::string &path, std::vector<uint8_t> &bytes, read_outcome &outcome)
{
    bytes.clear();
    // Non-blocking: opening a named pipe for reading would otherwise wait for
    // a writer that never comes, before the check below could refuse it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        outcome.error = errno;
        return false;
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
    if (ok && static_cast<uint64_t>(info.st_size) > max_input_file_size) {
        outcome.error = EFBIG;
        ok = false;
    }
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(info.st_size));
        } catch (const std::bad_alloc &) {
            outcome.error = ENOMEM;
            ok = false;
        }
    }
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            outcome.error = errno;
        else if (got == 0)
            outcome.error = EIO; // the file shrank while it was read
        ok = got > 0;
        if (ok)
            done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (!ok) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

} // namespace

bool read_whole_file(const std::string &path, std::vector<uint8_t> &bytes)
{
    read_outcome outcome;
    if (read_into(path, bytes, outcome))
        return true;
    errno = outcome.error;
    return false;
}

bool read_input_file(const std::string &path, std::vector<uint8_t> &bytes)
{
    read_outcome outcome;
    if (read_into(path, bytes, outcome))
        return true;
    std::string special = special_file_message(path, outcome.mode);
    if (!special.empty())
        fail_message(special);
    else
        fail_system(outcome.error);
    errno = outcome.error;
    return false;
}

} // namespace zarn
