#include "formats/handler_failure.h"

#include "desktop/system_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace zarn {
namespace {

thread_local handler_failure noted;

// The first reason wins: a later, more general failure of the same handler
// (its clean-up, say) must not replace the one that explains it.
void note(failure_kind kind, std::string text)
{
    if (noted.kind == failure_kind::none)
        noted = {kind, std::move(text)};
}

} // namespace

void fail_cancelled() { note(failure_kind::cancelled, {}); }
void fail_reported() { note(failure_kind::reported, {}); }
void fail_message(std::string text) { note(failure_kind::message, std::move(text)); }
void fail_system(int code) { fail_message(system_error_message(code)); }

void fail_format(const char *format, const std::string &reason)
{
    fail_message(std::string("Unable to read the file as a ") + format + ": " + reason);
}

void fail_format_save(const char *format, const std::string &reason)
{
    fail_message(std::string("Unable to save the file as a ") + format + ": " + reason);
}

handler_failure take_failure() { return std::exchange(noted, {}); }

std::string special_file_message(const std::string &path, unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return system_error_message(EISDIR);
    const char *kind = S_ISFIFO(mode)                   ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "not a regular file";
    return "Unable to open " + path + ": it is " + kind + ", not a file";
}

} // namespace zarn
