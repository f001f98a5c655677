#include "formats/generic/decoder_client.h"

#include "desktop/desktop.h"
#include "desktop/program_dir.h"
#include "desktop/program_paths.h"
#include "formats/archive/archive_path.h"
#include "formats/generic/awake_wait.h"
#include "formats/generic/decoder_stream.h"
#include "formats/generic/generic_image.h"
#include "formats/generic/palette_files.h"
#include "formats/generic/shared_reply.h"
#include "formats/handler_failure.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

extern char **environ;

namespace zarn {
namespace {

namespace ds = decoder_stream;
using clock = std::chrono::steady_clock;

// The fd the decoder finds its socket on.
constexpr int decoder_socket_fd = 3;
// A second of reading time for every this many bytes of file, on top of the
// setting's seconds for an ordinary picture.
constexpr int64_t bytes_per_second = int64_t{16} << 20;
constexpr size_t staging_size = 64 * 1024;
// How long a read waits awake for the answer before it sleeps on it.
constexpr int spin_microseconds = 300;

// The one decoder process; a read holds the lock from request to answer.
struct decoder_state {
    std::mutex lock;
    pid_t pid = 0;
    int socket = -1;
    // The pid for onlookers that must not wait for a read to end.
    std::atomic<int> shown_pid{0};
    std::atomic<int> starts{0};
    // Bytes taken from the socket ahead of need: a small answer's header,
    // records and pixels arrive in one read rather than one each.
    std::vector<uint8_t> staged = std::vector<uint8_t>(staging_size);
    size_t staged_at = 0, staged_end = 0;
    // The descriptor that came with the reply (a shared body), or -1.
    int passed = -1;

    void drop_passed()
    {
        if (passed >= 0)
            ::close(passed);
        passed = -1;
    }

    ~decoder_state() { stop(); }

    // Closing the socket tells an idle decoder to leave; one that does not
    // is killed.
    void stop()
    {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
        if (pid <= 0)
            return;
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) != 0) {
                pid = 0;
                shown_pid = 0;
                return;
            }
            ::usleep(2000);
        }
        kill_and_reap();
    }

    void kill_and_reap()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid = 0;
        shown_pid = 0;
        if (socket >= 0)
            ::close(socket);
        socket = -1;
        staged_at = staged_end = 0;
        drop_passed();
    }

    // What became of a decoder that closed its end: it crashed, or left.
    std::string reap_after_end()
    {
        int status = 0;
        pid_t done = 0;
        // It has closed the socket, so it is on its way out; give it a moment.
        for (int i = 0; i < 500 && done == 0; ++i) {
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == 0)
                ::usleep(2000);
        }
        std::string what = "its reader ended without an answer";
        if (done == pid && WIFSIGNALED(status))
            what = std::string("its reader crashed (") + strsignal(WTERMSIG(status)) + ")";
        else if (done == pid && WIFEXITED(status))
            what = "its reader ended without an answer (exit status " +
                   std::to_string(WEXITSTATUS(status)) + ")";
        if (done == pid)
            pid = 0;
        kill_and_reap();
        return what;
    }

    // False for a decoder that has ended since the last read (it is reaped).
    bool alive()
    {
        if (pid <= 0)
            return false;
        if (::waitpid(pid, nullptr, WNOHANG) != pid)
            return true;
        pid = 0;
        return false;
    }

    static std::string executable() { return decoder_path(program_directory()); }

    bool start(std::string &why)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            why = std::string("the picture reader could not be started: ") + std::strerror(errno);
            return false;
        }
        const std::string program = executable();
        const std::string memory =
            "--memory-limit=" + std::to_string(generic_settings().decoder_memory);
        const std::string progress =
            "--progress-every=" + std::to_string(generic_settings().decoder_progress_ms);
        std::vector<char *> argv = {const_cast<char *>(program.c_str()),
                                    const_cast<char *>(memory.c_str()),
                                    const_cast<char *>(progress.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], decoder_socket_fd);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Whatever a library prints must not mix with the program's output,
        // nor its complaints on the way down with the program's messages; an
        // instrumented build keeps the sanitizers' reports.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
#if !defined(__SANITIZE_ADDRESS__)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#endif
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t child = 0;
        const int spawned =
            ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pair[1]);
        if (spawned != 0) {
            ::close(pair[0]);
            why = "the picture reader " + program +
                  " could not be started: " + std::strerror(spawned);
            return false;
        }
        pid = child;
        shown_pid = child;
        ++starts;
        socket = pair[0];
        return true;
    }
};

decoder_state &decoder() noexcept
{
    static decoder_state state;
    return state;
}

// The request and, with its first byte, the open file.
bool send_request(int socket, int file, const std::vector<uint8_t> &request)
{
    const long sent = decoder_stream::send_with_file(socket, request.data(), request.size(), file);
    if (sent < 0)
        return false;
    size_t done = static_cast<size_t>(sent);
    while (done < request.size()) {
        ssize_t more = ::send(socket, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (more < 0 && errno == EINTR)
            continue;
        if (more <= 0)
            return false;
        done += static_cast<size_t>(more);
    }
    return true;
}

enum class received { all, timed_out, ended };

// Keeps the first descriptor that came with a reply's bytes; closes the rest.
void take_descriptors(msghdr &message)
{
    decoder_state &d = decoder();
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int file = -1;
            std::memcpy(&file, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            if (d.passed < 0)
                d.passed = file;
            else
                ::close(file);
        }
    }
}

// Up to `count` bytes into `out` before the deadline; `got` says how many.
// Some bytes from the socket into `out`, at most `room`; 0 with `ended` or
// `timed_out` set when none came.
size_t receive_some(int socket, uint8_t *out, size_t room, clock::time_point deadline,
                    received &why)
{
    // Called with the decoder's lock held: one waiter for the one decoder.
    static awake_wait waiting{std::chrono::microseconds{spin_microseconds}};
    bool awake = waiting.begin();
    for (;;) {
        // Room for more descriptors than a reply carries: any beyond the
        // first are closed rather than left in this process.
        char control[CMSG_SPACE(4 * sizeof(int))];
        iovec part{out, room};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n > 0) {
            take_descriptors(message);
            return static_cast<size_t>(n);
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            why = received::ended;
            return 0;
        }
        if (awake && (awake = waiting.again()))
            continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            why = received::timed_out;
            return 0;
        }
        pollfd readable{socket, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
        if (ready == 0) {
            why = received::timed_out;
            return 0;
        }
    }
}

// Exactly `count` bytes of the decoder's answer before the deadline.
received receive(uint8_t *out, size_t count, clock::time_point deadline)
{
    decoder_state &d = decoder();
    size_t got = 0;
    while (got < count) {
        if (d.staged_at < d.staged_end) {
            const size_t n = std::min(count - got, d.staged_end - d.staged_at);
            std::memcpy(out + got, d.staged.data() + d.staged_at, n);
            d.staged_at += n;
            got += n;
            continue;
        }
        received why = received::all;
        // Large pieces go straight where they belong.
        if (count - got >= staging_size) {
            const size_t n = receive_some(d.socket, out + got, count - got, deadline, why);
            if (n == 0)
                return why;
            got += n;
            continue;
        }
        const size_t n = receive_some(d.socket, d.staged.data(), d.staged.size(), deadline, why);
        if (n == 0)
            return why;
        d.staged_at = 0;
        d.staged_end = n;
    }
    return received::all;
}

// A reply's body straight from the socket, before the read's deadline.
class socket_source final : public body_source {
  public:
    socket_source(uint64_t size, clock::time_point deadline)
        : body_source(size), deadline_(deadline)
    {
    }
    received outcome = received::all;

  private:
    bool fetch(void *out, size_t count) override
    {
        outcome = receive(static_cast<uint8_t *>(out), count, deadline_);
        return outcome == received::all;
    }
    clock::time_point deadline_;
};

// A request in flight: sent, its reply's header read, its body waiting.
struct exchange {
    int seconds = 0;
    clock::time_point deadline{};
    uint32_t status = ds::failed;
    uint64_t body_size = 0;

    // Notes why the decoder is gone (it crashed, or ran out of time) and
    // makes sure it is.
    void lost(received why)
    {
        decoder_state &d = decoder();
        if (why == received::timed_out) {
            d.kill_and_reap();
            fail_reason("its reader stopped responding and was stopped after " +
                        std::to_string(seconds) + " seconds; the file is probably damaged");
        } else {
            fail_reason(d.reap_after_end() + "; the file is probably damaged");
        }
    }

    void nonsense()
    {
        decoder().kill_and_reap();
        fail_reason("its reader gave an answer Zarn does not understand");
    }

    // Sends the request with the file and reads the reply's header. False,
    // with the reason noted, when the decoder could not be started, crashed,
    // overran its time or answered nonsense; the decoder is then gone and
    // the next read starts a new one.
    bool start(int file, uint64_t file_size, const decoder_request &request)
    {
        decoder_state &d = decoder();
        const std::vector<uint8_t> bytes = encode_request(request);
        bool sent = false;
        // A decoder that died while idle (killed from outside, say) is replaced once.
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            std::string why;
            if (d.socket >= 0 && !d.alive())
                d.kill_and_reap();
            if (d.socket < 0 && !d.start(why)) {
                fail_reason(why);
                return false;
            }
            sent = send_request(d.socket, file, bytes);
            if (!sent)
                d.kill_and_reap();
        }
        if (!sent) {
            fail_reason("its reader could not be reached");
            return false;
        }
        seconds = std::max(1, generic_settings().decoder_seconds) +
                  static_cast<int>(file_size / bytes_per_second);
        deadline = clock::now() + std::chrono::seconds(seconds);
        uint64_t furthest = 0;
        for (;;) {
            uint8_t header[ds::reply_header_size];
            received r = receive(header, sizeof header, deadline);
            if (r != received::all) {
                lost(r);
                return false;
            }
            if (!read_reply_header(header, status, body_size)) {
                nonsense();
                return false;
            }
            if (status != ds::progress)
                return true;
            uint8_t counts[ds::progress_body_size];
            uint64_t done = 0, total = 0;
            r = receive(counts, sizeof counts, deadline);
            if (r != received::all) {
                lost(r);
                return false;
            }
            if (!read_progress_body(counts, done, total)) {
                nonsense();
                return false;
            }
            // A reader that is still getting further into the file is not
            // stuck: its time starts again. One that only says so is.
            if (done > furthest) {
                furthest = done;
                deadline = clock::now() + std::chrono::seconds(seconds);
                // Counts of a hostile decoder may be near 2^64: the product
                // is taken only where it fits.
                const uint64_t per_mille = total <= UINT64_MAX / 1000
                                               ? done * 1000 / total
                                               : done / (total / 1000);
                current_desktop().set_progress(
                    static_cast<int>(std::min<uint64_t>(1000, per_mille)), 1000);
            }
        }
    }

    // The whole body of a small answer (a failure, a palette).
    bool small_body(std::vector<uint8_t> &body, uint64_t most)
    {
        if (body_size > most) {
            nonsense();
            return false;
        }
        body.resize(static_cast<size_t>(body_size));
        const received r = receive(body.data(), body.size(), deadline);
        if (r != received::all) {
            lost(r);
            return false;
        }
        return true;
    }
};

// The file opened for the decoder: a regular file, without waiting on a pipe.
int open_for_decoder(const char *file_name, uint64_t &size)
{
    const int fd = open_input(file_name);
    if (fd < 0) {
        fail_system(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        fail_system(errno);
        ::close(fd);
        return -1;
    }
    std::string special = special_file_reason(info.st_mode);
    if (!special.empty()) {
        fail_reason(special);
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

// The decoder needs only the name's extension.
std::string base_name(const char *file_name)
{
    const char *slash = std::strrchr(file_name, '/');
    return slash ? slash + 1 : file_name;
}

// A body in the memory that came with the reply's header: read once its size
// and seals are what they must be, refused (and the decoder stopped, for it
// is not one of Zarn's) when they are not.
template <typename take_body> int take_shared(exchange &reading, take_body take)
{
    decoder_state &d = decoder();
    const int passed = d.passed;
    d.passed = -1;
    shared_body shared;
    std::string why;
    if (!shared.open(passed, reading.body_size, why)) {
        d.kill_and_reap();
        fail_reason(why);
        return 0;
    }
    zarn::byte_reader in(shared.data(), shared.size());
    memory_source body(in);
    int result = 0;
    try {
        result = take(body, reading);
    } catch (const std::bad_alloc &) {
        fail_system(ENOMEM);
        return 0;
    }
    if (result == 0)
        reading.nonsense();
    return result;
}

// One read in the decoder. `take` makes the result of a succeeded answer
// from its body, straight from the socket; 0 is a body that does not hold
// together.
template <typename take_body> int decode(const char *file_name, uint32_t kind, take_body take)
{
    decoder_state &d = decoder();
    std::lock_guard<std::mutex> held(d.lock);
    uint64_t size = 0;
    const int file = open_for_decoder(file_name, size);
    if (file < 0)
        return 0;
    decoder_request request;
    request.kind = kind;
    request.gif_hack = generic_settings().gif_hack != 0;
    request.name = base_name(file_name);
    exchange reading;
    d.drop_passed();
    const bool answered = reading.start(file, size, request);
    ::close(file);
    if (!answered)
        return 0;
    if (reading.status == ds::shared)
        return take_shared(reading, take);
    d.drop_passed();
    if (reading.status != ds::succeeded) {
        std::vector<uint8_t> body;
        if (!reading.small_body(body, ds::max_failure_text))
            return 0;
        zarn::byte_reader in(body);
        // The decoder words its reason itself (a DevIL code mapped, its
        // memory limit named); the dispatch names the file.
        std::string text = read_failed_body(in);
        fail_reason(text.empty() ? "its reader could not read it" : text);
        return 0;
    }
    socket_source body(reading.body_size, reading.deadline);
    int result = 0;
    try {
        result = take(body, reading);
    } catch (const std::bad_alloc &) {
        d.kill_and_reap();
        fail_system(ENOMEM);
        return 0;
    }
    if (result == 0) {
        if (body.outcome != received::all)
            reading.lost(body.outcome);
        else
            reading.nonsense();
    }
    return result;
}

} // namespace

int decoded_load(const char *file_name, animation *doc)
{
    return decode(file_name, ds::read_document, [doc](body_source &body, exchange &) {
        return read_document_body(body, doc) ? 1 : 0;
    });
}

int decoded_palette_load(const char *file_name, rgba_palette *palette)
{
    return decode(file_name, ds::read_palette, [palette](body_source &body, exchange &) {
        std::vector<uint8_t> bytes(
            static_cast<size_t>(std::min<uint64_t>(body.remaining(), 4 + 256 * 4)));
        if (body.remaining() != bytes.size() || !body.read(bytes.data(), bytes.size()))
            return 0;
        zarn::byte_reader in(bytes);
        return read_palette_body(in, palette);
    });
}

void stop_decoder()
{
    decoder_state &d = decoder();
    std::lock_guard<std::mutex> held(d.lock);
    d.stop();
}

int decoder_pid() { return decoder().shown_pid.load(); }

int decoder_starts() { return decoder().starts.load(); }

} // namespace zarn

int generic_load(const char *file_name, animation *doc)
{
    return zarn::decoded_load(file_name, doc);
}

int image_palette_load(const char *file_name, rgba_palette *palette)
{
    return zarn::decoded_palette_load(file_name, palette);
}
