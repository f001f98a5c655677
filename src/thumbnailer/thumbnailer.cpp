/*
 * Carries a thumbnail request from command-line arguments to a PNG on disk. parse_arguments fills
 * the request; make_thumbnail_file then resolves the input to a local path, reads the file whole,
 * finds the palette, extracts the pictures, renders and encodes them, and writes the output last,
 * so an earlier failure leaves the output alone. Each step that fails stops the run with a message
 * in `error`.
 */
#include "thumbnailer/thumbnailer.h"

#include "formats/replacing_file.h"
#include "thumbnailer/palette_setting.h"
#include "thumbnailer/png_output.h"
#include "thumbnailer/quake_pictures.h"
#include "thumbnailer/sheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zarn::thumb {
namespace {

bool read_size(const std::string &text, int &size)
{
    // Six digits at most keep atoi within int; signs and spaces are refused as well.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    size = std::atoi(text.c_str());
    return size >= 1 && size <= max_size;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The input read whole, when it is a regular file no larger than max_input.
// Opened without blocking: a named pipe given as input must not hang the
// file manager's thumbnail queue.
bool read_input(const std::string &path, std::vector<uint8_t> &bytes, std::string &error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Checked on the open descriptor, not the path, so the file examined is the one read, and its
    // size is bounded before memory is taken for it.
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok)
        error = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        error = "it is not a regular file";
    else if (static_cast<uint64_t>(info.st_size) > max_input)
        error = "it is larger than any file zarn-thumbnailer reads (" +
                std::to_string(max_input >> 20) + " MiB)";
    // An empty `error` stands for success here, so the caller must pass it in empty.
    ok = ok && error.empty();
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            // A read may return fewer bytes than asked, hence the loop. Only the size seen by
            // fstat is read; bytes added to the file meanwhile are ignored.
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (n < 0)
                error = std::strerror(errno);
            else if (n == 0)
                error = "it became shorter while it was read";
            else
                done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

bool parse_arguments(const std::vector<std::string> &args, request &r, std::string &error)
{
    r = {};
    std::vector<std::string> names;
    bool sized = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        std::string value;
        if (a == "-s" || a == "--size") {
            if (i + 1 == args.size()) {
                error = "-s needs a size";
                return false;
            }
            value = args[++i];
        } else if (a.size() > 2 && a.rfind("-s", 0) == 0) {
            // The joined form: "-s128" gives "128". "--size" does not match, as its second
            // character is a dash.
            value = a.substr(2);
        } else if (a.rfind("--size=", 0) == 0) {
            value = a.substr(7);
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not an option and falls through to the names.
            error = "unknown option " + a;
            return false;
        } else {
            names.push_back(a);
            continue;
        }
        if (!read_size(value, r.size)) {
            error = "the size must be a whole number from 1 to " + std::to_string(max_size) +
                    ", not \"" + value + "\"";
            return false;
        }
        // A repeated size is accepted, and the last one holds.
        sized = true;
    }
    if (!sized || names.size() != 2) {
        error = "usage: zarn-thumbnailer -s SIZE INPUT OUTPUT";
        return false;
    }
    r.input = names[0];
    r.output = names[1];
    return true;
}

bool input_path(const std::string &input, std::string &path)
{
    static const std::string scheme = "file://";
    if (input.rfind(scheme, 0) != 0) {
        // A plain path is taken as it stands, without decoding, so a "%20" in a file name stays.
        // Any other scheme is refused by its "://".
        path = input;
        return input.find("://") == std::string::npos;
    }
    // file:///path, or file://localhost/path; another host's file is not ours.
    std::string rest = input.substr(scheme.size());
    if (rest.rfind("localhost/", 0) == 0)
        rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/')
        return false;
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // "%41" gives 4 and 1, so 4 * 16 + 1 = 65, an "A". An escape cut off by the end gives -1
        // before any digit is read, and fails below.
        const int high = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(rest[i + 2]) : -1;
        // "%00" is refused because a zero byte would end the path early when it is passed to open
        // as a C string.
        if (low < 0 || (high == 0 && low == 0))
            return false;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

int make_thumbnail_file(const request &r, const std::string &program_dir, std::string &error)
{
    std::string path;
    if (!input_path(r.input, path)) {
        error = r.input + ": only local files can be read";
        // 2 marks an input that is not a local path; the failures below return 1.
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!read_input(path, bytes, reason)) {
        error = "Unable to read " + path + ": " + reason;
        return 1;
    }
    const palette_256 palette = find_palette(program_dir);
    file_pictures pictures;
    if (!read_pictures(bytes, path, palette, pictures, reason)) {
        error = "Unable to make a thumbnail of " + path + ": " + reason;
        return 1;
    }
    // The pictures hold their own copies of the pixels, so the input's memory can be released
    // before rendering.
    bytes = {};
    std::vector<uint8_t> png;
    // An empty thumbnail also ends here, since encode_png refuses one without width or height.
    if (!encode_png(render_thumbnail(pictures, r.size), png)) {
        error = "Unable to make a thumbnail of " + path + ": the picture could not be encoded";
        return 1;
    }
    if (!write_file_replacing(r.output, png.data(), png.size())) {
        error = "Unable to write " + r.output + ": " + std::strerror(errno);
        return 1;
    }
    return 0;
}

} // namespace zarn::thumb
