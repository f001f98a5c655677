#include "cli/batch_support.h"

#include "files/dispatch.h"
#include "formats/archive/archive_path.h"
#include "formats/load_damage.h"
#include "formats/quake/exact_match.h"
#include "formats/quake/palette.h"
#include "imaging/host_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace zarn {

namespace {

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

void file_desktop::show_warning(const std::string &shown)
{
    std::string text = replaced(shown, staged, file);
    progress_.clear();
    if (!file.empty() && text.find(file) == std::string::npos)
        std::fprintf(stderr, "zarn-cli: %s: %s\n", file.c_str(), text.c_str());
    else
        std::fprintf(stderr, "zarn-cli: %s\n", text.c_str());
    ++warnings;
}

bool file_desktop::ask_yes_no(const std::string &text)
{
    progress_.clear();
    return outer_.ask_yes_no(file + ": " + replaced(text, staged, file));
}

batch::batch(const batch_options &options)
    : outer_(current_desktop()), progress_(options.progress), desk_(outer_, progress_)
{
    install_desktop(&desk_);
}

batch::~batch()
{
    progress_.clear();
    install_desktop(&outer_);
}

void batch::fail(const std::string &file, const std::string &why)
{
    about(file);
    desk_.show_warning(why);
    ++failed;
}

void batch::warn(const std::string &file, const std::string &text)
{
    about(file);
    desk_.show_warning(text);
}

bool starts_with_magic(const std::string &file, const char (&magic)[4])
{
    // Not blocking, and a regular file only: what is there may have been
    // swapped for a pipe since it was looked at.
    int fd = open_input(file.c_str());
    if (fd < 0)
        return false;
    char head[4] = {};
    struct stat info;
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ssize_t n = regular ? ::read(fd, head, sizeof head) : 0;
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, magic, sizeof head) == 0;
}

std::string extension_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

void count_damage(batch &work, const std::string &file, const std::vector<std::string> &names)
{
    if (!names.empty())
        work.fail(file, damage_message(file, names));
}

bool load_file(batch &work, const std::string &file, animation *doc)
{
    if (!work.attempt(file, "it could not be read",
                      [&] { return format_load(file.c_str(), doc) != 0; }))
        return false;
    count_damage(work, file, last_load_damage());
    return true;
}

bool first_frame(const animation *doc, int &group)
{
    for (group = 0; group < doc->group_count; ++group)
        if (doc->groups[group].frame_count > 0 && doc->groups[group].frames)
            return true;
    return false;
}

void copy_into(anim_frame &frame, uint32_t source)
{
    api().bind_image(frame.image);
    api().copy_image(source);
}

namespace {

// The bound image's pixels as RGBA, alpha made what `use` says.
std::vector<uint8_t> rgba_pixels(alpha_use use)
{
    api().convert(ZARN_PIXEL_RGBA);
    size_t n = static_cast<size_t>(api().get_width()) * static_cast<size_t>(api().get_height());
    const uint8_t *data = api().get_data();
    if (!data)
        return {};
    std::vector<uint8_t> rgba(data, data + n * 4);
    if (use == alpha_use::ignored)
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgba[i + 3] = 255;
    return rgba;
}

} // namespace

pending_match take_pixels(uint32_t image, alpha_use use)
{
    api().bind_image(image);
    pending_match p{image, api().get_width(), api().get_height(), {}, {}};
    p.rgba = rgba_pixels(use);
    return p;
}

void match_and_store(std::vector<pending_match> &pending, const colour_rule &rule)
{
    std::vector<match_job> jobs;
    for (pending_match &p : pending) {
        p.indices.resize(p.rgba.size() / 4);
        jobs.push_back({p.rgba.data(), p.indices.size(), p.indices.data()});
    }
    match_exactly(jobs, rule);
    for (pending_match &p : pending) {
        api().bind_image(p.image);
        set_indexed_image(p.width, p.height, p.indices.data(), rule.palette(), rule.count());
    }
    pending.clear();
}

} // namespace zarn
