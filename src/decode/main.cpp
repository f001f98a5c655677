// zarn-decode: the program's readers of common picture formats (DevIL's,
// libpng's and Zarn's own), in a process of their own. It takes requests on
// fd 3, each with an open file beside it, and answers with the decoded
// frames (decoder_stream.h). A damaged file that crashes or hangs a reader
// ends this process, never the editor and its unsaved document.
#include "decode/sandbox.h"
#include "doc/animation.h"
#include "formats/byte_io.h"
#include "formats/generic/awake_wait.h"
#include "formats/generic/decoder_stream.h"
#include "formats/generic/generic_image.h"
#include "formats/generic/palette_files.h"
#include "formats/generic/shared_reply.h"
#include "formats/handler_failure.h"
#include "imaging/devil_errors.h"
#include "imaging/host_api.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace ds = decoder_stream;

constexpr int socket_fd = 3;
constexpr int awake_microseconds = 500;

// The memory this process may use (--memory-limit), for the reason of a
// read that ran out of it.
uint64_t memory_allowed = uint64_t{4} << 30;

// A reader stopped by the memory limit: the file asks for more than any
// picture Zarn reads needs.
std::string out_of_memory_reason()
{
    return "its reader ran out of the " + std::to_string(memory_allowed >> 20) +
           " MiB it may use; the file is probably damaged";
}

bool write_all(const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = ::write(socket_fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Small pieces of a reply (headers, records) are gathered into one write;
// pixels go out from where they are.
class reply_writer {
  public:
    bool put(const void *data, size_t size)
    {
        if (size >= gather_limit)
            return flush() && write_all(data, size);
        const auto *bytes = static_cast<const uint8_t *>(data);
        gathered_.insert(gathered_.end(), bytes, bytes + size);
        return gathered_.size() < gather_limit || flush();
    }
    // A header with a descriptor beside its first byte.
    bool put_with_file(const void *data, size_t size, int file)
    {
        if (!flush())
            return false;
        const long sent = ds::send_with_file(socket_fd, data, size, file);
        if (sent < 0)
            return false;
        const size_t done = static_cast<size_t>(sent);
        return done == size || write_all(static_cast<const uint8_t *>(data) + done, size - done);
    }
    bool flush()
    {
        const bool ok = write_all(gathered_.data(), gathered_.size());
        gathered_.clear();
        return ok;
    }

  private:
    static constexpr size_t gather_limit = 64 * 1024;
    std::vector<uint8_t> gathered_;
};

// A request's header and, beside it, the file; false when the program has
// gone (the socket closed) or sent something else.
bool next_request(decoder_request &request, int &file)
{
    file = -1;
    uint8_t header[ds::request_header_size];
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{header, sizeof header};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Batch work sends the next request at once: looking for it awake for a
    // moment spares a wake-up per file.
    static zarn::awake_wait waiting{std::chrono::microseconds{awake_microseconds}};
    ssize_t got = -1;
    for (bool awake = waiting.begin(); awake && got < 0;) {
        got = ::recvmsg(socket_fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        awake = got < 0 && waiting.again();
    }
    while (got < 0) {
        got = ::recvmsg(socket_fd, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno != EINTR)
            return false;
    }
    if (got <= 0)
        return false;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&file, CMSG_DATA(c), sizeof(int));
    uint32_t name_size = 0;
    if (!zarn::read_fd_exactly(socket_fd, header + got, sizeof header - static_cast<size_t>(got)) ||
        !request_name_size(header, request, name_size))
        return false;
    request.name.resize(name_size);
    return zarn::read_fd_exactly(socket_fd, reinterpret_cast<uint8_t *>(request.name.data()),
                                 name_size);
}

// The file the program opened, mapped rather than read: a reader looks at
// what it needs (a header, often), so a huge file that is no picture costs
// next to nothing before it is refused.
struct mapped_file {
    static constexpr size_t small_file = size_t{1} << 20;
    const uint8_t *data = nullptr;
    size_t size = 0;
    void *mapping = nullptr;
    std::vector<uint8_t> copy;

    mapped_file() = default;
    mapped_file(const mapped_file &) = delete;
    mapped_file &operator=(const mapped_file &) = delete;
    ~mapped_file()
    {
        if (mapping)
            ::munmap(mapping, size);
    }

    bool map(int file, std::string &why)
    {
        struct stat info;
        if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
            why = "it is not a regular file";
            return false;
        }
        size = static_cast<size_t>(info.st_size);
        if (size == 0) {
            static const uint8_t nothing = 0;
            data = &nothing;
            return true;
        }
        // A small file is read at once: mapping it costs more than copying.
        if (size <= small_file) {
            copy.resize(size);
            if (!zarn::read_fd_exactly(file, copy.data(), size)) {
                why = "it could not be read to its end";
                return false;
            }
            data = copy.data();
            return true;
        }
        void *at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
        if (at == MAP_FAILED) {
            size = 0;
            why = out_of_memory_reason();
            return false;
        }
        mapping = at;
        data = static_cast<const uint8_t *>(at);
        return true;
    }
};

// Why the read failed, worded to follow "Unable to read FILE: ".
std::string failure_text(const std::string &name)
{
    zarn::handler_failure noted = zarn::take_failure();
    if (noted.kind == zarn::failure_kind::reason)
        return noted.system_code == ENOMEM ? out_of_memory_reason() : noted.reason;
    if (const unsigned code = zarn::take_devil_error())
        return code == zarn::devil_out_of_memory
                   ? out_of_memory_reason()
                   : zarn::devil_error_reason(code, zarn::devil_type_of(name.c_str()),
                                              zarn::devil_act::reading);
    return "its reader could not read it";
}

// A long read says every so often how far it has come: the program shows
// it, and knows that the reader is not stuck. A short one says nothing.
std::chrono::milliseconds progress_interval{100};
// The clock is looked at once this many more bytes have been read.
constexpr size_t progress_stride = 64 * 1024;
std::chrono::steady_clock::time_point next_progress;
size_t next_progress_bytes = 0;

void start_progress()
{
    next_progress = std::chrono::steady_clock::now() + progress_interval;
    next_progress_bytes = progress_stride;
}

void report_progress(size_t done, size_t total)
{
    if (done < next_progress_bytes)
        return;
    next_progress_bytes = done + progress_stride;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_progress)
        return;
    next_progress = now + progress_interval;
    // Nothing of the answer has gone yet: this goes out on its own. A
    // socket that fails here fails the answer too.
    const std::vector<uint8_t> word = progress_reply(done, total);
    write_all(word.data(), word.size());
}

bool send(reply_writer &out, const std::vector<uint8_t> &reply)
{
    return out.put(reply.data(), reply.size());
}

bool answer(const decoder_request &request, int file, reply_writer &out)
{
    // Each read starts with nothing left over from the one before.
    while (zarn::api().get_error_string()) {
    }
    zarn::take_failure();
    mapped_file bytes;
    std::string why;
    if (file < 0)
        return send(out, failed_reply("it did not reach the picture reader"));
    if (!bytes.map(file, why))
        return send(out, failed_reply(why));
    generic_settings().gif_hack = static_cast<int>(request.gif_hack);
    if (request.kind == ds::read_palette) {
        rgba_palette palette[256] = {};
        const int count =
            image_palette_decode_memory(bytes.data, bytes.size, request.name.c_str(), palette);
        return send(out, count > 0 ? palette_reply(palette, count)
                                   : failed_reply(failure_text(request.name)));
    }
    scoped_animation doc;
    start_progress();
    if (!generic_decode_memory(bytes.data, bytes.size, request.name.c_str(), doc.get()))
        return send(out, failed_reply(failure_text(request.name)));
    // A large picture goes through shared memory rather than through the socket.
    shared_reply_writer shared(
        [&out](const void *data, size_t size) { return out.put(data, size); },
        [&out](const void *data, size_t size, int shared_file) {
            return out.put_with_file(data, size, shared_file);
        });
    return send_document_reply(
               doc.get(),
               [&shared](const void *data, size_t size) { return shared.put(data, size); }) &&
           shared.finish();
}

// What a decoder can no longer do once it reads: open a file or a socket.
// Prints each attempt; 0 when both were refused.
int check_sandbox()
{
    std::string why;
    if (!zarn::enter_decoder_sandbox(uint64_t{1} << 30, &why)) {
        std::printf("sandbox: %s\n", why.c_str());
        return 1;
    }
    const int file = ::open("/etc/passwd", O_RDONLY);
    const int file_error = errno;
    const int unix_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const int socket_error = errno;
    std::printf("open: %s\nsocket: %s\n", file < 0 ? std::strerror(file_error) : "allowed",
                unix_socket < 0 ? std::strerror(socket_error) : "allowed");
    std::fflush(stdout);
    return file < 0 && unix_socket < 0 ? 0 : 1;
}

// The number after `option` ("--memory-limit=") on the command line, or `absent`.
uint64_t number_option(int argc, char **argv, const std::string &option, uint64_t absent)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option.c_str(), option.size()) == 0)
            return std::strtoull(argv[i] + option.size(), nullptr, 10);
    return absent;
}

} // namespace

int main(int argc, char **argv)
{
    // Gone with the program, whatever ends it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::strcmp(argv[1], "--check-sandbox") == 0)
        ::_exit(check_sandbox());
    struct stat socket_info;
    if (::fstat(socket_fd, &socket_info) != 0 || !S_ISSOCK(socket_info.st_mode)) {
        std::fprintf(stderr, "zarn-decode: Zarn starts this program itself\n");
        return 2;
    }
    // Nothing but the socket and the standard streams is kept.
    ::close_range(socket_fd + 1, ~0u, 0);
    // Memory freed after one read is kept for the next: handing it back to
    // the system and faulting it in again costs a small read more than its
    // decoding.
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    zarn_api.init();
    set_read_progress(report_progress);
    memory_allowed = number_option(argc, argv, "--memory-limit=", uint64_t{4} << 30);
    progress_interval = std::chrono::milliseconds{
        std::min<uint64_t>(number_option(argc, argv, "--progress-every=", 100), 60000)};
    std::string why;
    if (!zarn::enter_decoder_sandbox(memory_allowed, &why)) {
        std::fprintf(stderr, "zarn-decode: %s\n", why.c_str());
        return 1;
    }
    decoder_request request;
    int file = -1;
    reply_writer out;
    while (next_request(request, file)) {
        const bool sent = answer(request, file, out) && out.flush();
        if (file >= 0)
            ::close(file);
        if (!sent)
            break;
    }
    // _exit: no clean-up to do for a process about to vanish, and the leak
    // checker of instrumented builds would need calls the sandbox forbids.
    ::_exit(0);
}
