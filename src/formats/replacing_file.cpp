#include "formats/replacing_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zarn {
namespace {

// The umask from /proc, so that finding it does not mean changing it (which
// would race with anything another thread creates meanwhile). Read once: a
// file made with the kernel's own creation mode needs none, only one made
// private first (mkstemp's 0600) and opened up after.
mode_t read_umask()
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

mode_t process_umask()
{
    static const mode_t mask = read_umask();
    return mask;
}

// The permissions a replaced file keeps, or -1 when the target is new.
int kept_mode(const std::string &target)
{
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return static_cast<int>(st.st_mode & 07777);
    return -1;
}

// Keeps errno across clean-up, so the caller can still report why the save
// failed.
void unlink_quietly(const std::string &path)
{
    int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
}

// Saving through a symbolic link writes the file it points to, as cp does,
// whether that file exists yet or not: the link stays a link. A chain of
// links is followed as far as the system would follow it.
std::string resolve_link(std::string target)
{
    const int saved = errno; // a missing target is the usual case, not an error
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string points_to(PATH_MAX, '\0');
        const ssize_t length = readlink(target.c_str(), points_to.data(), points_to.size());
        if (length <= 0 || static_cast<size_t>(length) >= points_to.size())
            break;
        points_to.resize(static_cast<size_t>(length));
        // A relative link is read from the link's own folder.
        const size_t slash = target.rfind('/');
        if (points_to[0] != '/' && slash != std::string::npos)
            points_to = target.substr(0, slash + 1) + points_to;
        target = std::move(points_to);
    }
    errno = saved;
    return target;
}

std::atomic<bool> unnamed_allowed{true};

// File systems without unnamed files say so in one of these.
bool unnamed_unsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A hidden name beside the target that nothing has: the same file system,
// so the final rename is atomic, and out of the way of folder listings. A
// long name is shortened so the temporary name still fits in NAME_MAX.
std::string hidden_name_pattern(const std::string &folder, const std::string &base)
{
    return folder + "." + base.substr(0, 160) + ".XXXXXX";
}

// Gives the unnamed file open at `fd` a hidden name made from `pattern`
// (its XXXXXX replaced), or an empty string (errno saying why).
std::string link_unnamed(int fd, const std::string &pattern)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        uint8_t noise[6];
        if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise))
            return {};
        for (size_t i = 0; i < sizeof noise; ++i)
            name[name.size() - sizeof noise + i] = letters[noise[i] % (sizeof letters - 1)];
        int linked = linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc only the privileged way is left.
        if (linked != 0 && errno == ENOENT)
            linked = linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// The files a rename replaced, let go on a thread of their own. Freeing a
// replaced file waits for the writing out that ext4 starts when a file is
// replaced (its pages may not be freed while they are being written): a
// save of a large WAD over the last one would wait several milliseconds
// for the disk. Holding the old file open past the rename and closing it
// here moves that wait off the save.
class replaced_files {
  public:
    static replaced_files &instance()
    {
        static replaced_files closer;
        return closer;
    }

    void let_go(int fd)
    {
        {
            std::lock_guard held(lock_);
            if (!stopping_) {
                if (!thread_.joinable())
                    thread_ = std::thread([this] { run(); });
                pending_.push_back(fd);
                ++unclosed_;
                fd = -1;
            }
        }
        if (fd >= 0)
            ::close(fd);
        else
            woken_.notify_one();
    }

    void wait_until_let_go()
    {
        std::unique_lock held(lock_);
        closed_.wait(held, [this] { return unclosed_ == 0; });
    }

    ~replaced_files()
    {
        {
            std::lock_guard held(lock_);
            stopping_ = true;
        }
        woken_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

  private:
    void run()
    {
        std::unique_lock held(lock_);
        for (;;) {
            woken_.wait(held, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty())
                return;
            const int fd = pending_.front();
            pending_.pop_front();
            held.unlock();
            ::close(fd);
            held.lock();
            if (--unclosed_ == 0)
                closed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable woken_, closed_;
    std::deque<int> pending_;
    size_t unclosed_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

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
    // The file is written unnamed and named only when complete, so that a
    // save cut short by a kill leaves nothing behind. A writer that opens
    // the file by its name (`keep_extension`) needs a name from the start.
    // A new file gets what open(…, 0666) would have given it, umask and
    // default ACL applied by the kernel; a replaced file keeps its own
    // permissions.
    const int kept = kept_mode(target_);
    int fd = -1;
    if (!keep_extension && unnamed_allowed) {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                    kept < 0 ? 0666 : 0600);
        if (fd < 0 && !unnamed_unsupported(errno))
            return;
        if (fd >= 0) {
            unnamed_ = true;
            temp_path_ = "/proc/self/fd/" + std::to_string(fd);
            link_pattern_ = hidden_name_pattern(folder, base);
        }
    }
    if (fd < 0) {
        std::string extension;
        if (keep_extension) {
            const size_t dot = base.rfind('.');
            if (dot != std::string::npos && dot > 0)
                extension = base.substr(dot);
        }
        std::string path = hidden_name_pattern(folder, base) + extension;
        fd = mkstemps(path.data(), static_cast<int>(extension.size()));
        if (fd < 0)
            return;
        temp_path_ = path;
    }
    // An unnamed file has no name to be opened by until it takes the
    // target's, so it may have its final mode from the start.
    const bool mode_given = unnamed_ && kept < 0;
    const mode_t mode = kept >= 0 ? static_cast<mode_t>(kept) : 0666 & ~process_umask();
    if ((!mode_given && fchmod(fd, mode) != 0) || !(stream_ = fdopen(fd, "wb"))) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        drop_temporary();
        return;
    }
    // Looking the target up may have left ENOENT behind; that is no failure.
    errno = saved_errno;
}

void replacing_file::drop_temporary()
{
    if (!unnamed_ && !temp_path_.empty())
        unlink_quietly(temp_path_);
    temp_path_.clear();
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
    // The flush is where a full disk often shows.
    bool written = !failed_ && std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    // An unnamed file takes its name while it is still open: closing it
    // would let it go.
    std::string named = unnamed_ ? std::string() : temp_path_;
    if (written && unnamed_) {
        named = link_unnamed(fileno(stream_), link_pattern_);
        written = !named.empty();
    }
    const int saved = errno;
    if (std::fclose(stream_) != 0)
        written = false;
    else
        errno = saved;
    stream_ = nullptr;
    temp_path_.clear();
    // The file about to be replaced, held so that it is let go elsewhere.
    const int replaced = written ? ::open(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (!written || std::rename(named.c_str(), target_.c_str()) != 0) {
        const int saved_error = errno;
        if (replaced >= 0)
            ::close(replaced);
        errno = saved_error;
        failed_ = true;
        if (!named.empty())
            unlink_quietly(named);
        return false;
    }
    if (replaced >= 0)
        replaced_files::instance().let_go(replaced);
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
    if (!committed_)
        drop_temporary();
    temp_path_.clear();
    failed_ = true;
}

void wait_for_replaced_files() { replaced_files::instance().wait_until_let_go(); }

bool write_file_replacing(const std::string &target, const void *data, size_t size)
{
    replacing_file file(target);
    return file.write(data, size) && file.commit();
}

void allow_unnamed_temporaries(bool allowed) { unnamed_allowed = allowed; }

} // namespace zarn
