/*
 * Chooses the 256-colour palette for thumbnails. find_palette() tries the file named in the
 * program's settings, then palette.lmp in the program directory, and falls back to the built-in
 * table, so a missing or unusable file still leaves a palette. Settings and palette files both go
 * through read_small_file(), which accepts only regular files of limited size.
 */
#include "thumbnailer/palette_setting.h"

#include "desktop/program_paths.h"
#include "formats/text_line.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace zarn::thumb {
namespace {

constexpr uint8_t builtin_rgb[768] = {
#include "builtin_game_palette.inc"
};

// A settings file is a few hundred bytes; a palette file of these layouts 772.
constexpr off_t max_small_file = 1 << 16;

// True only when the whole file was read; an empty file counts as read. After a failure, bytes may
// hold a part or zeros.
bool read_small_file(const std::string &path, std::vector<uint8_t> &bytes)
{
    bytes.clear();
    // O_NONBLOCK keeps the open from waiting for a writer on a named pipe, which the S_ISREG test
    // then refuses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= max_small_file;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            // A 0 here means the file became shorter after fstat().
            ok = n > 0;
            if (ok)
                done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

std::string game_palette_value(std::string_view ini)
{
    bool inside = false;
    while (!ini.empty()) {
        const size_t end = ini.find('\n');
        std::string_view line = trimmed(ini.substr(0, end));
        ini.remove_prefix(end == std::string_view::npos ? ini.size() : end + 1);
        if (!line.empty() && line.front() == '[') {
            const size_t close = line.find(']');
            // For "[ZARN]" close is 5, so the name is the 4 characters from position 1. A bracket
            // that is not closed ends the section too.
            inside = close != std::string_view::npos &&
                     same_name(trimmed(line.substr(1, close - 1)), "ZARN");
            continue;
        }
        // Only the first = splits the line, so a path may contain others.
        const size_t equals = line.find('=');
        if (inside && equals != std::string_view::npos &&
            same_name(trimmed(line.substr(0, equals)), "GamePalette"))
            return std::string(trimmed(line.substr(equals + 1)));
    }
    return {};
}

palette_256 builtin_palette() { return palette_from_rgb(builtin_rgb); }

bool read_raw_palette(const std::string &file_name, palette_256 &palette)
{
    std::vector<uint8_t> bytes;
    // 768 is 256 colours of 3 bytes; the longer layout's 4 extra bytes are not needed. On failure
    // palette stays untouched.
    if (!read_small_file(file_name, bytes) || (bytes.size() != 768 && bytes.size() != 772))
        return false;
    palette = palette_from_rgb(bytes.data());
    return true;
}

palette_256 find_palette(const std::string &program_dir)
{
    std::vector<std::string> candidates;
    std::vector<uint8_t> ini;
    const std::string settings = settings_location(program_dir);
    if (!settings.empty() && read_small_file(settings, ini))
        candidates.push_back(
            game_palette_value({reinterpret_cast<const char *>(ini.data()), ini.size()}));
    if (!program_dir.empty())
        candidates.push_back(program_dir + "/palette.lmp");
    palette_256 palette;
    for (const std::string &file : candidates)
        if (!file.empty() && read_raw_palette(file, palette))
            return palette;
    return builtin_palette();
}

} // namespace zarn::thumb
