/*
 * Reads and writes GIMP's text palettes. Loading takes a path to bytes and parses them into a
 * local table, which is copied to the caller's palette only when parsing succeeds. The parser
 * hands its reason back as text, and the load function reports it. Saving builds the whole text in
 * memory first, then replaces the file with it.
 */
#include "formats/generic/gimp_palette.h"

#include "formats/byte_io.h"
#include "formats/file_stem.h"
#include "formats/handler_failure.h"
#include "formats/replacing_file.h"
#include "formats/text_line.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

constexpr const char *format = "GIMP Palette (*.gpl)";
// A 256-colour file with names is about 8 KiB; GIMP's largest, 30.
constexpr off_t max_file = 1 << 20;

using zarn::trimmed;

bool starts_with_word(std::string_view line, std::string_view word)
{
    // The size test comes first: a view has no terminating null, so strncasecmp could otherwise
    // read past its end.
    return line.size() >= word.size() && strncasecmp(line.data(), word.data(), word.size()) == 0;
}

// The next blank-separated whole number of `line`, 0..255.
bool take_channel(std::string_view &line, uint8_t &value)
{
    line = trimmed(line);
    unsigned number = 0;
    // from_chars skips no blanks, hence the trimming before it. For an unsigned it refuses a minus
    // sign, and a number too large for the type is an error, not a wrapped value.
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
    if (error != std::errc() || number > 255)
        return false;
    // Moving the view lets three calls in a row take the channels: "255 128 0 Sky" leaves " 128 0
    // Sky" after the first.
    line.remove_prefix(static_cast<size_t>(end - line.data()));
    // "12abc" is no number: a channel ends at a blank or the line's end.
    if (!line.empty() && line.front() != ' ' && line.front() != '\t')
        return false;
    value = static_cast<uint8_t>(number);
    return true;
}

} // namespace

int gimp_palette_parse(const uint8_t *data, size_t size, rgba_palette *palette, std::string &reason)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    // A byte-order mark, as some editors leave at the start.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    rgba_palette read[gimp_palette_max_colours];
    int count = 0;
    int line_number = 0;
    // A full table ends the loop, so lines after the last colour that fits are neither read nor
    // checked.
    while (!text.empty() && count < gimp_palette_max_colours) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline gives npos; the text is then emptied, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so the number in the failure text is the line's place
        // in the file.
        if (++line_number == 1) {
            if (line != "GIMP Palette") {
                reason = "it does not begin with \"GIMP Palette\"";
                return 0;
            }
            continue;
        }
        if (line.empty() || line.front() == '#' || starts_with_word(line, "Name:") ||
            starts_with_word(line, "Columns:"))
            continue;
        std::string_view rest = line;
        rgba_palette &c = read[count];
        // What follows the blue channel, the colour's name, is ignored.
        if (!take_channel(rest, c.red) || !take_channel(rest, c.green) ||
            !take_channel(rest, c.blue)) {
            reason = "it is damaged (line " + std::to_string(line_number) +
                     " is not a colour \"R G B name\" of numbers 0 to 255)";
            return 0;
        }
        c.alpha = 255;
        ++count;
    }
    if (count == 0) {
        // No line was read at all, as with a file holding only a byte-order mark.
        reason = line_number == 0 ? "it is empty" : "it holds no colour";
        return 0;
    }
    std::copy(read, read + count, palette);
    return count;
}

std::string gimp_palette_text(const std::string &name, const rgba_palette *entries, int count)
{
    count = std::clamp(count, 0, gimp_palette_max_colours);
    // Names run to the line's end; a line break in one would start a colour.
    std::string safe = name;
    std::replace_if(
        safe.begin(), safe.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    std::string text = "GIMP Palette\nName: " + safe + "\nColumns: 16\n#\n";
    for (int i = 0; i < count; ++i) {
        char line[40];
        // Channels are bytes, so they fill 11 characters; even a ten-digit index would make only
        // 29 of the 40.
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", entries[i].red,
                      entries[i].green, entries[i].blue, i);
        text += line;
    }
    return text;
}

int gimp_palette_load(const char *file_name, rgba_palette *palette)
{
    struct stat info;
    // Checked before the bytes are read into memory. Exactly 1048576 bytes still pass, and a
    // failed stat is left for the read to meet.
    if (::stat(file_name, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > max_file) {
        zarn::fail_format(format, "it is far larger than any palette file");
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!zarn::read_input_file(file_name, bytes))
        return 0;
    std::string reason;
    const int count = gimp_palette_parse(bytes.data(), bytes.size(), palette, reason);
    if (count == 0)
        zarn::fail_format(format, reason);
    return count;
}

int gimp_palette_save(const char *file_name, const rgba_palette *entries, int count)
{
    if (!entries || count <= 0)
        return 0;
    const std::string text = gimp_palette_text(zarn::file_stem(file_name), entries, count);
    if (zarn::write_file_replacing(file_name, text.data(), text.size()))
        return 1;
    // errno is read at once, before another call can change it.
    zarn::fail_system(errno);
    return 0;
}
