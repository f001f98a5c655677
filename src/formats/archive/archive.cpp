#include "formats/archive/archive.h"

#include "formats/archive/pak_archive.h"
#include "formats/archive/zip_archive.h"
#include "formats/handler_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

namespace zarn {
namespace {

bool same_without_case(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ends_without_case(const std::string &name, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return name.size() >= n && same_without_case(name.substr(name.size() - n), suffix);
}

// Every program linked with the readers reads entries by name.
struct reader_installer {
    reader_installer() { install_archive_entry_reader(read_archive_entry); }
} const installed;

} // namespace

long archive::find(const std::string &name) const
{
    const std::vector<archive_entry> &list = entries();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<long>(i);
    for (size_t i = 0; i < list.size(); ++i)
        if (same_without_case(list[i].name, name))
            return static_cast<long>(i);
    return -1;
}

std::unique_ptr<archive> open_archive(const std::string &path, std::string &why)
{
    // Not blocking: a named pipe must be refused, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        why = known ? special_file_reason(info.st_mode) : std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    uint8_t head[4] = {};
    const bool have_head = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    if (have_head && std::memcmp(head, pak_layout::magic, sizeof head) == 0)
        return open_pak(file_source(fd, static_cast<uint64_t>(info.st_size)), why);
    // A zip file begins with a file's local header, or (empty) with the
    // end of its directory.
    if (have_head && head[0] == 'P' && head[1] == 'K' &&
        ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6)))
        return open_zip(fd, why);
    ::close(fd);
    why = ends_without_case(path, ".pk3") ? "it is not a PK3 archive (a zip file)"
                                          : "it is not a PAK archive (it does not begin with PACK)";
    return nullptr;
}

bool read_archive_entry(const archive_location &where, std::vector<uint8_t> &bytes,
                        std::string &why)
{
    bytes.clear();
    std::unique_ptr<archive> a = open_archive(where.archive, why);
    if (!a) {
        errno = EIO;
        return false;
    }
    const long index = a->find(where.inner);
    if (index < 0) {
        why = where.archive + " holds no " + (where.inner.empty() ? "such entry" : where.inner);
        errno = ENOENT;
        return false;
    }
    if (!a->read(static_cast<size_t>(index), bytes, why)) {
        errno = EIO;
        return false;
    }
    return true;
}

std::string archive_entry_problem(const std::string &path)
{
    std::optional<archive_location> where = locate_in_archive(path);
    if (!where)
        return {};
    std::string why;
    int code = 0;
    const int fd = open_archive_entry(path, *where, why, code);
    if (fd < 0)
        return why.empty() ? std::strerror(code) : why;
    ::close(fd);
    return {};
}

} // namespace zarn
