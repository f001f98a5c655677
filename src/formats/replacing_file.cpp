#include "formats/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zarn {
namespace {

// The umask from /proc, so that finding it does not mean changing it (which
// would race with anything the other thread creates meanwhile).
mode_t current_umask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// A new file gets what open(…, 0666) would have given it; a replaced file
// keeps its own permissions.
mode_t mode_for(const std::string &target)
{
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0666 & ~current_umask();
}

// Keeps errno across clean-up, so the caller can still report why the save
// failed.
void unlink_quietly(const std::string &path)
{
    int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
}

// Saving through a symbolic link replaces the file it points to, not the link.
std::string resolve_link(std::string target)
{
    const int saved = errno; // a missing target is the usual case, not an error
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    errno = saved;
    return target;
}

} // namespace

replacing_file::replacing_file(std::string target, bool keep_extension)
    : target_(resolve_link(std::move(target)))
{
    const int saved_errno = errno;
    const size_t slash = target_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        return;
    }
    // Renaming over the target would replace a file its owner made read-only;
    // saving must be refused as writing it in place would be.
    if (::access(target_.c_str(), F_OK) == 0 && ::access(target_.c_str(), W_OK) != 0)
        return;
    std::string extension;
    if (keep_extension) {
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0)
            extension = base.substr(dot);
    }
    // A hidden name beside the target: the same file system, so the final
    // rename is atomic, and out of the way of folder listings meanwhile. A
    // long name is shortened so the temporary name still fits in NAME_MAX.
    const std::string stem = base.substr(0, 160);
    std::string path = folder + "." + stem + ".XXXXXX" + extension;
    const int fd = mkstemps(path.data(), static_cast<int>(extension.size()));
    if (fd < 0)
        return;
    temp_path_ = path;
    if (fchmod(fd, mode_for(target_)) != 0 || !(stream_ = fdopen(fd, "wb"))) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        unlink_quietly(temp_path_);
        temp_path_.clear();
        return;
    }
    // Looking the target up may have left ENOENT behind; that is no failure.
    errno = saved_errno;
}

replacing_file::~replacing_file()
{
    if (!committed_)
        abandon();
}

bool replacing_file::write(const void *data, size_t size)
{
    if (!stream_ || failed_)
        return false;
    if (size > 0 && std::fwrite(data, 1, size, stream_) != size)
        failed_ = true;
    return !failed_;
}

bool replacing_file::commit()
{
    if (committed_)
        return true;
    if (!stream_)
        return false;
    // fclose flushes: a full disk often shows only here.
    bool written = !failed_ && std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    if (std::fclose(stream_) != 0)
        written = false;
    stream_ = nullptr;
    if (!written || std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        unlink_quietly(temp_path_);
        temp_path_.clear();
        return false;
    }
    committed_ = true;
    return true;
}

void replacing_file::abandon()
{
    if (stream_) {
        int saved = errno;
        std::fclose(stream_);
        errno = saved;
        stream_ = nullptr;
    }
    if (!temp_path_.empty() && !committed_)
        unlink_quietly(temp_path_);
    temp_path_.clear();
    failed_ = true;
}

bool write_file_replacing(const std::string &target, const void *data, size_t size)
{
    replacing_file file(target);
    return file.write(data, size) && file.commit();
}

} // namespace zarn
