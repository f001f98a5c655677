#include "files/game_palette_file.h"

#include "desktop/desktop.h"
#include "files/dispatch.h"
#include "formats/archive/archive_path.h"
#include "formats/quake/game_palette.h"

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>

namespace zarn {
namespace {

constexpr uint8_t builtin_palette[768] = {
#include "builtin_game_palette.inc"
};

// The game reads pak0.pak, pak1.pak … until one is missing; ten is more
// than any release or mod ships.
constexpr int max_pak_number = 9;

std::string &origin()
{
    static std::string text = builtin_game_palette_name;
    return text;
}

// Keeps the dispatch's first complaint instead of showing it, so a failed
// palette costs one message that says what happens next.
class first_warning final : public desktop {
  public:
    std::string text;
    void show_warning(const std::string &said) override
    {
        if (text.empty())
            text = said;
    }
    bool ask_yes_no(const std::string &) override { return false; }
    void set_progress(int, int) override {}
};

// Only a name that leads nowhere is "no palette here"; anything that is
// there (a folder, a file without read permission) is the user's and worth
// a word.
bool exists(const std::string &file_name)
{
    struct stat info;
    return zarn::stat_input(file_name.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool is_folder(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A game folder's palettes as the game looks for them: its highest-numbered
// PAK first (a later PAK replaces an earlier one's files), the loose file
// after them all.
void add_game_directory(const std::string &dir, std::vector<std::string> &out)
{
    for (int n = max_pak_number; n >= 0; --n)
        out.push_back(dir + "/pak" + std::to_string(n) + ".pak/gfx/palette.lmp");
    out.push_back(dir + "/gfx/palette.lmp");
}

} // namespace

void use_builtin_game_palette()
{
    rgba_palette *palette = game_palette();
    for (int i = 0; i < 256; ++i)
        palette[i] = {builtin_palette[3 * i], builtin_palette[3 * i + 1],
                      builtin_palette[3 * i + 2], static_cast<uint8_t>(i == 255 ? 0 : 255)};
    origin() = builtin_game_palette_name;
}

bool load_game_palette(const std::string &file_name, std::string &reason)
{
    rgba_palette read[256] = {};
    first_warning said;
    desktop &shown = current_desktop();
    install_desktop(&said);
    int colours = format_load_palette(file_name.c_str(), read);
    install_desktop(&shown);
    if (colours <= 0) {
        reason = said.text.empty() ? "Unable to read the palette " + file_name : said.text;
        return false;
    }
    // A .pal or .act carries no transparency, and a paletted picture its own;
    // the Quake formats know only index 255 as transparent.
    rgba_palette *palette = game_palette();
    for (int i = 0; i < 256; ++i) {
        palette[i] = read[i];
        palette[i].alpha = i == 255 ? 0 : 255;
    }
    origin() = file_name;
    return true;
}

void find_game_palette(const std::vector<std::string> &candidates)
{
    for (const std::string &file : candidates) {
        if (file.empty() || !exists(file))
            continue;
        std::string reason;
        if (load_game_palette(file, reason))
            return;
        use_builtin_game_palette();
        current_desktop().show_warning(reason + "; using the " +
                                       std::string(builtin_game_palette_name) + " game palette");
        return;
    }
    use_builtin_game_palette();
}

std::string first_present(const std::vector<std::string> &candidates)
{
    for (const std::string &file : candidates)
        if (!file.empty() && exists(file))
            return file;
    return {};
}

std::vector<std::string> game_folder_palettes(const std::string &folder)
{
    std::vector<std::string> out;
    if (folder.empty())
        return out;
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // A mod folder's own files come before the game's, as when the game
    // runs it; the game itself is id1, in the folder or beside the mod.
    if (is_folder(dir + "/id1")) {
        add_game_directory(dir + "/id1", out);
        return out;
    }
    add_game_directory(dir, out);
    const size_t slash = dir.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : dir.substr(0, slash);
    if (dir.substr(slash == std::string::npos ? 0 : slash + 1) != "id1" &&
        is_folder(parent + "/id1"))
        add_game_directory(parent + "/id1", out);
    return out;
}

const std::string &game_palette_origin() { return origin(); }

std::string game_palette_text() { return "Game palette: " + game_palette_origin(); }

} // namespace zarn
