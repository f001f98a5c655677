// zarn-cli: the editor's core without a window.
#include "cli/cli_commands.h"

#include <malloc.h>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // Past a file-size limit a write should fail with its reason, which the
    // save reports, not end the program on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
    // A batch frees each entry's pictures before the next: handing the top
    // of the heap back to the system every time costs a system call each
    // way and buys nothing, since the peak stays what it was.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    std::vector<std::string> args(argv + 1, argv + argc);
    zarn::cli_options options;
    std::string error = zarn::parse_command_line(args, options);
    if (!error.empty()) {
        std::fprintf(stderr, "zarn-cli: %s\n%s", error.c_str(), zarn::usage_text());
        return 2;
    }
    if (options.help) {
        std::fputs(zarn::usage_text(), stdout);
        return 0;
    }
    return zarn::run_cli(options);
}
