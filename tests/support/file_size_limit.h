#pragma once
// Saving against a full disk, without one: the process's file-size limit.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>

namespace zarn::testing {

// Runs `save` with the process's file-size limit at `limit` bytes (the
// signal ignored, so a write past it just fails, as on a full disk), and
// keeps the errno the save left.
template <typename save_fn> bool with_file_size_limit(rlim_t limit, save_fn save)
{
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit tight = saved;
    tight.rlim_cur = limit;
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    const bool result = save();
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    errno = error;
    return result;
}

} // namespace zarn::testing
