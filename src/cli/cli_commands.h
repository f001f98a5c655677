#pragma once
// The commands of zarn-cli, each returning the process's exit code.
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct cli_options {
    std::vector<std::string> words; // the command and its operands
    std::optional<std::string> palette;
    int fullbrights = 32;
    bool fullbrights_given = false; // pack: true-colour textures may use them
    bool fullbrights_bare = false;  // given without a number
    std::string format = "png";
    std::optional<double> duration;
    float light_range = 2.0f;
    bool yes = false;
    bool force = false; // extract: replace what the folder holds of the same names
    bool halflife = false; // pack: a .wad is a Half-Life WAD3
    bool help = false;
};

// Options may stand anywhere on the line. Empty result: the line is fine.
std::string parse_command_line(const std::vector<std::string> &args, cli_options &options);
const char *usage_text();

// Runs a parsed command line with the desktop, plug-ins and DevIL set up.
int run_cli(const cli_options &options);

int run_info(const std::string &file);
int run_convert(const std::string &in, const std::string &out);
int run_palette(const std::string &in, const std::string &out);
int run_colormap(const std::string &palette_file, const std::string &out, int fullbrights,
                 float light_range);

} // namespace zarn
