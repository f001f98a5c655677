// zarn-cli: the editor's core without a window.
#include "cli/cli_commands.h"

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // Past a file-size limit a write should fail with its reason, which the
    // save reports, not end the program on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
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
