#include "cli/staged_folder.h"

#include "desktop/system_error.h"
#include "formats/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zarn {
namespace {

constexpr const char *name_taken = "it is there already (--force replaces it)";

// Moves `from` to `to` unless `to` names anything, a dangling link included.
bool move_unless_taken(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the exclusive rename: a new link is refused
    // just the same where the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

std::string reason_of(int code)
{
    if (code == EEXIST)
        return name_taken;
    if (code == EISDIR || code == ENOTEMPTY)
        return "it is a folder";
    return system_error_text(code);
}

// Writes all of `data` to `fd`, as short writes allow; false with errno.
bool write_all(int fd, const void *data, size_t size)
{
    const auto *at = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

staged_folder::~staged_folder()
{
    if (!placed_)
        take_back();
    if (dir_fd_ >= 0)
        ::close(dir_fd_);
}

bool staged_folder::open(const std::string &dir, std::string &why)
{
    dir_ = dir;
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        std::string parent = dir.substr(0, slash);
        if (::mkdir(parent.c_str(), 0777) == 0) // the last mkdir says what went wrong
            made_.push_back(parent);
    }
    struct stat info;
    if (::mkdir(dir.c_str(), 0777) == 0)
        made_.push_back(dir);
    else if (errno != EEXIST || ::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = errno == EEXIST ? "it exists and is not a folder" : system_error_text(errno);
        return false;
    }
    // Only this process's user may write in it: nothing can be planted there
    // for a writer to follow.
    std::string pattern = dir + "/.zarn-extract-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        why = system_error_text(errno);
        return false;
    }
    private_dir_ = pattern;
    dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) {
        why = system_error_text(errno);
        return false;
    }
    return true;
}

bool staged_folder::may_take(const std::string &name, std::string &why) const
{
    struct stat info;
    if (::lstat((dir_ + "/" + name).c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        why = system_error_text(errno);
        return false;
    }
    if (!replace_ || S_ISDIR(info.st_mode)) {
        why = reason_of(S_ISDIR(info.st_mode) ? EISDIR : EEXIST);
        return false;
    }
    return true;
}

std::string staged_folder::stage(const std::string &name, size_t order)
{
    std::lock_guard<std::mutex> hold(lock_);
    staged_.push_back({order, name});
    return private_dir_ + "/" + name;
}

staged_folder::outcome staged_folder::write(const std::string &name, const void *data, size_t size,
                                            size_t order)
{
    outcome out;
    // O_EXCL: a name that is taken, by a link above all (dangling or not),
    // is never opened, so nothing is written through what someone left.
    int fd =
        ::openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        struct stat info;
        if (code == EEXIST && ::fstatat(dir_fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (replace_ && !S_ISDIR(info.st_mode))
                return replace(name, data, size, order);
            out.kind = outcome::refused;
            out.why = reason_of(S_ISDIR(info.st_mode) ? EISDIR : EEXIST);
            return out;
        }
        out.kind = outcome::failed;
        out.error = code;
        return out;
    }
    bool written = write_all(fd, data, size);
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written) {
        ::unlinkat(dir_fd_, name.c_str(), 0);
        out.kind = outcome::failed;
        out.error = code;
        return out;
    }
    std::lock_guard<std::mutex> hold(lock_);
    created_.push_back(name);
    return out;
}

staged_folder::outcome staged_folder::replace(const std::string &name, const void *data,
                                              size_t size, size_t order)
{
    outcome out;
    if (!write_file_replacing(stage(name, order), data, size)) {
        out.kind = outcome::failed;
        out.error = errno;
    }
    return out;
}

bool staged_folder::place(std::string &failed_path, std::string &why)
{
    std::stable_sort(staged_.begin(), staged_.end(),
                     [](const staged &a, const staged &b) { return a.order < b.order; });
    for (const staged &entry : staged_) {
        const std::string &name = entry.name;
        std::string from = private_dir_ + "/" + name, to = dir_ + "/" + name;
        struct stat info;
        bool fresh = ::lstat(to.c_str(), &info) != 0;
        // rename() replaces a link itself, never what it points to.
        if (replace_ ? std::rename(from.c_str(), to.c_str()) == 0 : move_unless_taken(from, to)) {
            moved_.push_back({name, fresh});
            continue;
        }
        failed_path = to;
        why = reason_of(errno);
        take_back();
        return false;
    }
    ::rmdir(private_dir_.c_str());
    placed_ = true;
    return true;
}

void staged_folder::take_back()
{
    // What replaced a file of the user's stays: the file it replaced is gone.
    for (const moved &m : moved_)
        if (m.fresh)
            ::unlink((dir_ + "/" + m.name).c_str());
    moved_.clear();
    for (const std::string &name : created_)
        ::unlinkat(dir_fd_, name.c_str(), 0);
    created_.clear();
    if (!private_dir_.empty()) {
        for (const staged &entry : staged_)
            ::unlink((private_dir_ + "/" + entry.name).c_str());
        ::rmdir(private_dir_.c_str());
    }
    staged_.clear();
    for (auto made = made_.rbegin(); made != made_.rend(); ++made)
        ::rmdir(made->c_str()); // a folder someone else wrote in meanwhile stays
    made_.clear();
}

} // namespace zarn
