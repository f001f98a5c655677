// zarn-thumbnailer: file-manager thumbnails of the Quake formats, by the
// freedesktop thumbnailer convention (zarn.thumbnailer runs it as
// "zarn-thumbnailer -s %s %i %o").
#include "desktop/program_dir.h"
#include "thumbnailer/thumbnailer.h"

#include <sys/resource.h>

#include <algorithm>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A file manager runs this on every file it shows, damaged and hostile ones
// included: whatever goes wrong costs this process a bounded time and
// memory, never the file manager's queue.
constexpr rlim_t cpu_seconds = 10;
constexpr rlim_t address_space = rlim_t{1} << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

void limit(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit now {};
    if (::getrlimit(resource, &now) != 0)
        return;
    // Never above a limit already set by whoever started us.
    struct rlimit wanted {
        std::min(soft, now.rlim_max), std::min(hard, now.rlim_max)
    };
    ::setrlimit(resource, &wanted);
}

} // namespace

int main(int argc, char **argv)
{
    limit(RLIMIT_CPU, cpu_seconds, cpu_seconds + 2);
    // AddressSanitizer reserves terabytes of address space for its shadow.
    if (!sanitized)
        limit(RLIMIT_AS, address_space, address_space);
    limit(RLIMIT_CORE, 0, 0);

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    zarn::thumb::request request;
    std::string error;
    if (!zarn::thumb::parse_arguments(args, request, error)) {
        std::fprintf(stderr, "zarn-thumbnailer: %s\n", error.c_str());
        return 2;
    }
    const int status = zarn::thumb::make_thumbnail_file(request, zarn::program_directory(), error);
    if (status != 0)
        std::fprintf(stderr, "zarn-thumbnailer: %s\n", error.c_str());
    return status;
}
