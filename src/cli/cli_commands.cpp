#include "cli/cli_commands.h"

#include "cli/batch_commands.h"
#include "cli/batch_support.h"
#include "cli/info_json.h"
#include "cli/text_desktop.h"
#include "desktop/program_dir.h"
#include "desktop/system_error.h"
#include "doc/animation.h"
#include "files/dispatch.h"
#include "files/game_palette_file.h"
#include "files/plugin_loader.h"
#include "formats/handler_failure.h"
#include "formats/load_damage.h"
#include "formats/quake/colormap.h"
#include "formats/quake/wad.h"
#include "imaging/host_api.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <unistd.h>

namespace zarn {
namespace {

struct command_shape {
    size_t operands;
    bool needs_game_palette;
    bool more_allowed = false; // the last operand may repeat
};

const std::map<std::string, command_shape> &commands()
{
    static const std::map<std::string, command_shape> table = {
        {"info", {1, true}},       {"convert", {2, true}}, {"palette", {2, false}},
        {"colormap", {2, false}},  {"extract", {2, true}}, {"build", {2, true}},
        {"pack", {2, true, true}},
    };
    return table;
}

// The game palette of --palette, else the one beside zarn-cli, else the
// built-in one. A palette asked for by name that cannot be used is an error,
// since every index written with it would be wrong.
bool set_up_game_palette(const cli_options &options, desktop &desk)
{
    if (!options.palette) {
        find_game_palette({program_directory() + "/palette.lmp"});
        return true;
    }
    const std::string &file = *options.palette;
    // A missing file is the usual mistake; say so rather than what the last
    // palette reader in line thought of the name.
    std::string reason;
    if (::access(file.c_str(), R_OK) != 0)
        reason = system_error_text(errno);
    else if (load_game_palette(file, reason))
        return true;
    desk.show_warning("Unable to load the game palette " + file +
                      (reason.empty() ? "" : " (" + reason + ")"));
    return false;
}

} // namespace

namespace {
bool is_whole_number(const std::string &text)
{
    size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return text.size() > digits &&
           text.find_first_not_of("0123456789", digits) == std::string::npos;
}
} // namespace

const char *usage_text()
{
    return "usage: zarn-cli [--palette FILE] [--yes] COMMAND ...\n"
           "  info FILE          print the document FILE opens into, as JSON\n"
           "  convert IN OUT     open IN and save it as OUT (the format follows OUT's extension)\n"
           "  palette IN OUT     read a palette from IN and write it to OUT\n"
           "  colormap PALETTE OUT [--fullbrights N] [--range R]\n"
           "                     write the lighting table (colormap.lmp) of PALETTE to OUT;\n"
           "                     N unlit entries at the palette's end (default 32), R the\n"
           "                     brightness of the lightest level (above 0, at most 16;\n"
           "                     default 2)\n"
           "  extract IN DIR [--format EXT] [--force]\n"
           "                     every frame of IN as a picture in DIR (PNG unless EXT says\n"
           "                     otherwise), and DIR/zarn.json with the names and properties;\n"
           "                     a name already in DIR is refused unless --force is given\n"
           "  build DIR OUT      OUT made again from DIR/zarn.json and its pictures\n"
           "  pack OUT FILE|DIR... [--duration S] [--fullbrights] [--halflife]\n"
           "                     pictures (a folder's in name order) into OUT: for a .wad\n"
           "                     each a texture named after its file (star_, plus_, minu_\n"
           "                     and divd_ stand for *, +, - and /); true-colour ones use\n"
           "                     the fullbright colours only when the name ends in _fbr or\n"
           "                     --fullbrights is given; for a .wad3 (or a .wad with\n"
           "                     --halflife) each a Half-Life texture with a palette of\n"
           "                     its own colours, a { name's see-through colour at 255;\n"
           "                     for a .spr the frames of one sprite, one group of S\n"
           "                     seconds a frame with --duration\n"
           "options:\n"
           "  --palette FILE     game palette (default: palette.lmp beside zarn-cli, else the\n"
           "                     built-in LibreQuake palette)\n"
           "  --yes              answer Yes to every question (default: No)\n";
}

std::string parse_command_line(const std::vector<std::string> &args, cli_options &options)
{
    bool operands_only = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (operands_only) {
            options.words.push_back(a);
        } else if (a == "--") {
            operands_only = true; // a file name may begin with "-"
        } else if (a == "--yes") {
            options.yes = true;
        } else if (a == "--force") {
            options.force = true;
        } else if (a == "--halflife") {
            options.halflife = true;
        } else if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--palette") {
            if (i + 1 >= args.size())
                return "--palette needs a file name";
            options.palette = args[++i];
        } else if (a == "--format") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return "--format needs an extension";
            options.format = args[++i];
            if (options.format.find('/') != std::string::npos)
                return "--format needs an extension, not " + options.format;
        } else if (a == "--duration") {
            if (i + 1 >= args.size())
                return "--duration needs a number of seconds";
            const std::string &value = args[++i];
            char *end = nullptr;
            double d = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end || !(d > 0) || d > 86400)
                return "--duration needs seconds above 0 (at most a day), not " + value;
            options.duration = d;
        } else if (a == "--fullbrights" &&
                   (i + 1 >= args.size() || !is_whole_number(args[i + 1]))) {
            // pack takes it alone: a number would belong to colormap
            options.fullbrights_given = true;
            options.fullbrights_bare = true;
        } else if (a == "--fullbrights" || a == "--range") {
            if (i + 1 >= args.size())
                return a + " needs a number";
            const std::string &value = args[++i];
            char *end = nullptr;
            errno = 0;
            if (a == "--fullbrights") {
                long n = std::strtol(value.c_str(), &end, 10);
                if (end == value.c_str() || *end || errno == ERANGE || n < -100000 || n > 100000)
                    return "--fullbrights needs a whole number, not " + value;
                options.fullbrights = static_cast<int>(n);
                options.fullbrights_given = true;
            } else {
                float r = std::strtof(value.c_str(), &end);
                // Past 16 every level but the darkest is white; nan and inf
                // are no brightness at all.
                if (end == value.c_str() || *end || !std::isfinite(r) || !(r > 0) || r > 16)
                    return "--range needs a number above 0, at most 16, not " + value;
                options.light_range = r;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            options.words.push_back(a);
        }
    }
    if (options.help)
        return {};
    if (options.words.empty())
        return "no command given";
    auto found = commands().find(options.words[0]);
    if (found == commands().end())
        return "unknown command " + options.words[0];
    if (options.fullbrights_bare && options.words[0] == "colormap")
        return "--fullbrights needs a whole number";
    size_t operands = options.words.size() - 1;
    if (found->second.more_allowed && operands >= found->second.operands)
        return {};
    if (operands != found->second.operands)
        return options.words[0] + " takes " + (found->second.more_allowed ? "at least " : "") +
               std::to_string(found->second.operands) +
               (found->second.operands == 1 ? " file name" : " file names");
    return {};
}

namespace {
// Names the entries the last load found damaged and loaded blank; true when
// there were any.
bool report_damage(const std::string &file)
{
    std::string text = damage_message(file, last_load_damage());
    if (text.empty())
        return false;
    current_desktop().show_warning(text);
    return true;
}
} // namespace

namespace {

// A script reading a cut-short description would take it for the file's.
int description_written()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zarn-cli: could not write the description: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

// A WAD2 archive is described an entry at a time, each group printed and
// let go before the next is loaded, so that a large one costs about its
// file's size in memory: the whole document beside the file, and its
// description beside both, would cost three times that. The description is
// the one the whole document's would be (the plug-ins read WAD3, as extract
// takes it too). -1: not such an archive here.
int describe_wad_by_entry(const std::string &file)
{
    if (!pattern_match("*.wad", file.c_str()) || !starts_with_magic(file, wad_layout::magic))
        return -1;
    wad_archive wad;
    if (!wad.open(file.c_str())) {
        take_failure(); // the whole load says why, if it cannot read it either
        return -1;
    }
    take_damaged_parts();
    std::vector<std::string> damaged;
    std::fputs("{\"props\":[],\"groups\":[", stdout);
    bool first = true;
    for (int32_t i = 0; i < wad.entry_count(); ++i) {
        scoped_animation part;
        wad.load_entries(i, i + 1, part.get());
        for (std::string &name : take_damaged_parts())
            damaged.push_back(std::move(name));
        for (int g = 0; g < part->group_count; ++g) {
            if (!first)
                std::fputc(',', stdout);
            first = false;
            std::fputs(group_json(part->groups[g]).c_str(), stdout);
        }
    }
    std::fputs("]}\n", stdout);
    std::string text = damage_message(file, damaged);
    if (!text.empty())
        current_desktop().show_warning(text);
    return description_written();
}

} // namespace

int run_info(const std::string &file)
{
    int streamed = describe_wad_by_entry(file);
    if (streamed >= 0)
        return streamed;
    scoped_animation doc;
    if (!format_load(file.c_str(), doc.get()))
        return 1;
    report_damage(file); // the description is still of the file as it could be read
    std::printf("%s\n", document_json(doc.doc).c_str());
    return description_written();
}

int run_convert(const std::string &in, const std::string &out)
{
    scoped_animation doc;
    if (!format_load(in.c_str(), doc.get()))
        return 1;
    // The rest is still worth writing; the blanks make it a failure all the same.
    bool damaged = report_damage(in);
    return format_save(out.c_str(), doc.get()) && !damaged ? 0 : 1;
}

int run_palette(const std::string &in, const std::string &out)
{
    rgba_palette palette[256] = {};
    int colours = format_load_palette(in.c_str(), palette);
    if (colours <= 0)
        return 1;
    return format_save_palette(out.c_str(), palette, colours) ? 0 : 1;
}

int run_colormap(const std::string &palette_file, const std::string &out, int fullbrights,
                 float light_range)
{
    if (!valid_fullbright_count(fullbrights)) {
        current_desktop().show_warning(invalid_fullbrights_text);
        return 1;
    }
    rgba_palette palette[256] = {};
    if (format_load_palette(palette_file.c_str(), palette) <= 0)
        return 1;
    return write_colormap(out, palette, fullbrights, light_range) ? 0 : 1;
}

int run_cli(const cli_options &options)
{
    text_desktop desk(options.yes);
    install_desktop(&desk);
    plugins_load(program_directory());
    zarn_api.init();

    const std::string &command = options.words[0];
    int result = 1;
    if (commands().at(command).needs_game_palette && !set_up_game_palette(options, desk))
        result = 1;
    else if (command == "info")
        result = run_info(options.words[1]);
    else if (command == "convert")
        result = run_convert(options.words[1], options.words[2]);
    else if (command == "palette")
        result = run_palette(options.words[1], options.words[2]);
    else if (command == "extract" || command == "build" || command == "pack") {
        batch_options batch;
        batch.format = options.format;
        batch.duration = options.duration;
        batch.fullbrights = options.fullbrights_given;
        batch.force = options.force;
        batch.halflife = options.halflife;
        batch.progress = ::isatty(STDERR_FILENO) == 1;
        if (command == "extract")
            result = run_extract(options.words[1], options.words[2], batch);
        else if (command == "build")
            result = run_build(options.words[1], options.words[2], batch);
        else
            result = run_pack(
                options.words[1],
                std::vector<std::string>(options.words.begin() + 2, options.words.end()), batch);
    } else if (command == "colormap")
        result = run_colormap(options.words[1], options.words[2], options.fullbrights,
                              options.light_range);

    zarn_api.shutdown();
    plugins_unload();
    install_desktop(nullptr);
    return result;
}

} // namespace zarn
