#include "formats/archive/archive_path.h"

#include "formats/archive/archive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

namespace zarn {
namespace {

// "a//b/./c" is "a/b/c": the archive's names have neither.
std::string clean_inner(const std::string &inner)
{
    std::string out;
    size_t at = 0;
    while (at <= inner.size()) {
        size_t slash = inner.find('/', at);
        if (slash == std::string::npos)
            slash = inner.size();
        std::string part = inner.substr(at, slash - at);
        if (!part.empty() && part != ".") {
            if (!out.empty())
                out += '/';
            out += part;
        }
        at = slash + 1;
    }
    return out;
}

// One entry held in a sealed in-memory file, for as long as the archive is
// the same file: a load asks for its file several times (each reader in line
// opens it), and the entry is read from the archive once.
struct held_entry {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
    uint64_t bytes = 0;
    int fd = -1;
};

constexpr size_t max_held_entries = 4;
constexpr uint64_t max_held_bytes = max_archive_entry_size;

archive_entry_reader &installed_reader()
{
    static archive_entry_reader reader = nullptr;
    return reader;
}

struct entry_cache {
    std::mutex lock;
    std::deque<held_entry> held; // newest first

    ~entry_cache()
    {
        for (held_entry &h : held)
            ::close(h.fd);
    }
};

entry_cache &cache()
{
    static entry_cache c;
    return c;
}

bool same_file(const held_entry &h, const struct stat &info)
{
    return h.device == info.st_dev && h.inode == info.st_ino && h.size == info.st_size &&
           h.modified.tv_sec == info.st_mtim.tv_sec && h.modified.tv_nsec == info.st_mtim.tv_nsec;
}

// A read-only, sealed in-memory file holding `bytes`; -1 with `why`.
int sealed_file(const std::vector<uint8_t> &bytes, std::string &why)
{
    const int fd = ::memfd_create("zarn-archive-entry", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            why = std::strerror(put < 0 ? errno : ENOSPC);
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(put);
    }
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// A descriptor of its own (its own offset) on a held entry.
int reopen(int held)
{
    const std::string self = "/proc/self/fd/" + std::to_string(held);
    int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    fd = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

void install_archive_entry_reader(archive_entry_reader reader) { installed_reader() = reader; }

int open_archive_entry(const std::string &path, const archive_location &where, std::string &why,
                       int &code)
{
    struct stat info;
    if (::stat(where.archive.c_str(), &info) != 0) {
        code = errno;
        why = std::strerror(code);
        return -1;
    }
    entry_cache &c = cache();
    {
        std::lock_guard<std::mutex> held(c.lock);
        for (auto h = c.held.begin(); h != c.held.end(); ++h) {
            if (h->path != path)
                continue;
            if (same_file(*h, info))
                return reopen(h->fd);
            ::close(h->fd);
            c.held.erase(h);
            break;
        }
    }
    std::vector<uint8_t> bytes;
    const archive_entry_reader reader = installed_reader();
    if (!reader) {
        code = ENOENT;
        why = "this program does not read archives";
        return -1;
    }
    if (!reader(where, bytes, why)) {
        code = errno;
        return -1;
    }
    const int fd = sealed_file(bytes, why);
    if (fd < 0) {
        code = errno;
        return -1;
    }
    held_entry entry{path, info.st_dev, info.st_ino, info.st_size, info.st_mtim, bytes.size(), fd};
    std::lock_guard<std::mutex> held(c.lock);
    c.held.push_front(entry);
    uint64_t total = 0;
    for (size_t i = 0; i < c.held.size(); ++i) {
        total += c.held[i].bytes;
        // The newest stays, whatever its size.
        if (i > 0 && (i >= max_held_entries || total > max_held_bytes)) {
            for (size_t j = i; j < c.held.size(); ++j)
                ::close(c.held[j].fd);
            c.held.resize(i);
            break;
        }
    }
    return reopen(fd);
}

bool has_archive_extension(const std::string &name)
{
    auto ends_with = [&name](const char *suffix) {
        const size_t n = std::strlen(suffix);
        if (name.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != suffix[i])
                return false;
        return true;
    };
    return ends_with(".pak") || ends_with(".pk3");
}

std::optional<archive_location> locate_in_archive(const std::string &path)
{
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string leading = path.substr(0, slash);
        if (!has_archive_extension(leading))
            continue;
        struct stat info;
        if (::stat(leading.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return archive_location{leading, clean_inner(path.substr(slash + 1))};
    }
    return std::nullopt;
}

int open_input(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 || errno != ENOTDIR)
        return fd;
    // Only a name that runs through a file may lead into an archive.
    std::optional<archive_location> where = locate_in_archive(path);
    if (!where) {
        errno = ENOTDIR;
        return -1;
    }
    std::string why;
    int code = 0;
    const int entry = open_archive_entry(path, *where, why, code);
    if (entry < 0)
        errno = code ? code : EIO;
    return entry;
}

int stat_input(const char *path, struct stat *info)
{
    if (::stat(path, info) == 0)
        return 0;
    if (errno != ENOTDIR)
        return -1;
    const int fd = open_input(path);
    if (fd < 0)
        return -1;
    const int result = ::fstat(fd, info);
    const int code = errno;
    ::close(fd);
    errno = code;
    return result;
}

std::string archive_save_refusal(const archive_location &where)
{
    return "it lies inside the archive " + where.archive +
           ", which Zarn does not write into; choose a name outside it";
}

} // namespace zarn
