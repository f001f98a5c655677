#include "formats/generic/palette_files.h"

#include "formats/archive/archive_path.h"
#include "formats/byte_io.h"
#include "formats/generic/generic_image.h"
#include "formats/generic/png_indexed.h"
#include "formats/handler_failure.h"
#include "formats/replacing_file.h"
#include "imaging/host_api.h"

#include <IL/il.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// DevIL 1.7.8's readers of .act, .col and Dr. Halo .pal files read through
// its file handle of the previous image load (already closed: a crash when
// there was none, a use after free otherwise), and its JASC reader loops
// forever on a line that ends in CR LF at the end of the file and allocates
// whatever colour count the header claims. So the palette files are read
// here, in the layouts DevIL gives them.

namespace {

constexpr int max_colours = 256;
// Far more than any palette file of these layouts needs (a 256-colour JASC
// file is about 3 KiB); a larger file is not one of them.
constexpr long max_palette_file = 1 << 20;

// The whole file, or false when it cannot be read or is implausibly large.
bool read_small_file(const char *file_name, std::vector<uint8_t> &bytes)
{
    struct stat info;
    if (zarn::stat_input(file_name, &info) != 0)
        return false;
    if (S_ISREG(info.st_mode) && info.st_size > max_palette_file) {
        errno = EFBIG;
        return false;
    }
    errno = 0;
    return zarn::read_whole_file(file_name, bytes) && bytes.size() <= max_palette_file;
}

// The extension from the last ".", compared as DevIL does, ignoring case.
bool has_extension(const char *file_name, const char *extension)
{
    const char *dot = std::strrchr(file_name, '.');
    return dot && strcasecmp(dot + 1, extension) == 0;
}

int copy_rgb(const uint8_t *rgb, int count, rgba_palette *palette)
{
    count = std::min(count, max_colours);
    for (int i = 0; i < count; ++i)
        palette[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
    return count;
}

// Photoshop colour table: 256 R,G,B triples. The 772-byte variant's trailing
// count and transparent index are ignored, as DevIL ignores them.
int read_act(const std::vector<uint8_t> &bytes, rgba_palette *palette)
{
    if (bytes.size() < 768)
        return 0;
    return copy_rgb(bytes.data(), 256, palette);
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
unsigned le16(const uint8_t *p) { return p[0] | p[1] << 8; }

// Autodesk Animator: 768 bytes of R,G,B, or (Animator Pro) the same after an
// 8-byte header of file size, magic 0xB123 and version 0.
int read_col(const std::vector<uint8_t> &bytes, rgba_palette *palette)
{
    size_t at = 0;
    if (bytes.size() > 768) {
        if (bytes.size() < 8 + 768 || (le32(bytes.data()) - 8) % 3 != 0 ||
            le16(bytes.data() + 4) != 0xB123 || le16(bytes.data() + 6) != 0)
            return 0;
        at = 8;
    } else if (bytes.size() < 768) {
        return 0;
    }
    return copy_rgb(bytes.data() + at, 256, palette);
}

// Dr. Halo: a 40-byte header ("AH", version 0xE3, …, the highest index at
// offset 12), then 16-bit R,G,B words of which DevIL keeps the low byte.
int read_halo(const std::vector<uint8_t> &bytes, rgba_palette *palette)
{
    constexpr size_t header = 40;
    if (bytes.size() < header || bytes[0] != 'A' || bytes[1] != 'H' || le16(&bytes[2]) != 0xE3)
        return 0;
    const size_t count = le16(&bytes[12]) + size_t{1};
    if (bytes.size() < header + count * 6)
        return 0;
    const size_t kept = std::min<size_t>(count, max_colours);
    for (size_t i = 0; i < kept; ++i) {
        const uint8_t *p = &bytes[header + i * 6];
        palette[i] = {p[0], p[2], p[4], 255};
    }
    return static_cast<int>(kept);
}

// The next line without its end (LF, CR LF or CR), trimmed of blanks.
bool next_line(std::string_view &text, std::string_view &line)
{
    if (text.empty())
        return false;
    size_t end = text.find_first_of("\r\n");
    line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    if (!text.empty() && text[0] == '\r')
        text.remove_prefix(1);
    if (!text.empty() && text[0] == '\n')
        text.remove_prefix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return true;
}

// Reads up to `wanted` whole numbers separated by blanks; false on anything else.
bool read_numbers(std::string_view line, long *numbers, int wanted)
{
    std::string text(line);
    const char *p = text.c_str();
    for (int i = 0; i < wanted; ++i) {
        char *end = nullptr;
        errno = 0;
        numbers[i] = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE)
            return false;
        p = end;
    }
    return true;
}

// Paint Shop Pro: "JASC-PAL", "0100", the colour count, then one "R G B"
// line per colour.
int read_jasc(const std::vector<uint8_t> &bytes, rgba_palette *palette)
{
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    std::string_view line;
    long count = 0;
    if (!next_line(text, line) || strncasecmp(std::string(line).c_str(), "JASC-PAL", 9) != 0 ||
        !next_line(text, line) || line != "0100" || !next_line(text, line) ||
        !read_numbers(line, &count, 1) || count <= 0)
        return 0;
    rgba_palette read[max_colours];
    long colours = 0;
    while (colours < count && next_line(text, line)) {
        if (line.empty())
            continue;
        long rgb[3];
        if (!read_numbers(line, rgb, 3))
            return 0;
        if (colours < max_colours)
            read[colours] = {static_cast<uint8_t>(std::clamp(rgb[0], 0L, 255L)),
                             static_cast<uint8_t>(std::clamp(rgb[1], 0L, 255L)),
                             static_cast<uint8_t>(std::clamp(rgb[2], 0L, 255L)), 255};
        ++colours;
    }
    if (colours < count)
        return 0;
    const int kept = static_cast<int>(std::min<long>(count, max_colours));
    std::copy(read, read + kept, palette);
    return kept;
}

bool is_jasc(const std::vector<uint8_t> &bytes)
{
    return bytes.size() >= 8 &&
           strncasecmp(reinterpret_cast<const char *>(bytes.data()), "JASC-PAL", 8) == 0;
}

} // namespace

int image_palette_decode(const char *file_name, rgba_palette *palette)
{
    std::vector<uint8_t> bytes;
    if (!zarn::read_input_file(file_name, bytes))
        return 0;
    return image_palette_decode_memory(bytes.data(), bytes.size(), file_name, palette);
}

int image_palette_decode_memory(const uint8_t *data, size_t size, const char *file_name,
                                rgba_palette *palette)
{
    // With the transparency DevIL's reader would drop.
    if (int count = png_palette_read(data, size, palette))
        return count;
    const uint32_t image = zarn::api().gen_image();
    int count = 0;
    // A failed read can leave a half-made palette behind (DevIL allocates it
    // before reading the entries), so only a read image offers one.
    const bool read = devil_load_memory(data, size, file_name);
    if (read && !ilGetPalette())
        zarn::fail_reason("it is a picture without a palette");
    if (read && ilGetPalette()) {
        ilConvertPal(IL_PAL_RGBA32);
        const uint8_t *entries = ilGetPalette();
        if (entries && ilGetInteger(IL_PALETTE_TYPE) == IL_PAL_RGBA32 &&
            ilGetInteger(IL_PALETTE_BPP) == 4) {
            count = std::clamp(ilGetInteger(IL_PALETTE_NUM_COLS), 0, max_colours);
            std::memcpy(palette, entries, static_cast<size_t>(count) * 4);
        }
    }
    zarn::api().delete_image(image);
    return count;
}

int palette_file_load(const char *file_name, rgba_palette *palette)
{
    const bool act = has_extension(file_name, "act");
    const bool col = has_extension(file_name, "col");
    const bool pal = has_extension(file_name, "pal");
    if (!act && !col && !pal)
        return 0;
    const char *format = act   ? "Photoshop Color Table (*.act)"
                         : col ? "Autodesk Color Palette (*.col)"
                               : "Dr. Halo / Jasc Palette (*.pal)";
    std::vector<uint8_t> bytes;
    if (!read_small_file(file_name, bytes)) {
        if (errno == EFBIG)
            zarn::fail_format(format, "it is far larger than any palette file");
        else if (errno)
            zarn::fail_system(errno);
        return 0;
    }
    // Read into a scratch copy, so a file that turns out broken halfway
    // leaves the caller's palette as it was.
    rgba_palette read[max_colours];
    int count = 0;
    if (act)
        count = read_act(bytes, read);
    else if (col)
        count = read_col(bytes, read);
    else
        count = is_jasc(bytes) ? read_jasc(bytes, read) : read_halo(bytes, read);
    if (count == 0)
        zarn::fail_format(format, "it is damaged or a file of another kind");
    std::copy(read, read + count, palette);
    return count;
}

int palette_file_save(const char *file_name, const rgba_palette *entries, int count)
{
    // The JASC text DevIL writes for ".pal", written here: DevIL's writer
    // reports no write error, and always lists 256 colours, reading past a
    // shorter palette.
    if (!entries || count <= 0 || !has_extension(file_name, "pal"))
        return 0;
    count = std::min(count, max_colours);
    std::string text = "JASC-PAL\n0100\n" + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        text += std::to_string(entries[i].red) + " " + std::to_string(entries[i].green) + " " +
                std::to_string(entries[i].blue) + "\n";
    if (zarn::write_file_replacing(file_name, text.data(), text.size()))
        return 1;
    zarn::fail_system(errno);
    return 0;
}
