/*
 * Carries a reply either as a plain byte stream or, when a successful body is large, as a sealed
 * memory file whose descriptor travels beside the header. The writer's put holds the header back
 * until it is complete, then picks the route; finish must follow the last put, since only there is
 * a shared reply sent. On the receiving side, open checks the file it is handed and maps it
 * read-only. Both ends use the same set of seals: the writer adds them and the reader refuses a
 * file lacking one.
 */
#include "formats/generic/shared_reply.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ds = decoder_stream;

namespace {

uint32_t u32_at(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

void put_u32_at(uint8_t *p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

// Shrinking is barred because touching a mapped page beyond a shortened file's end raises SIGBUS;
// the write seal keeps the bytes from changing under the reader.
int decoder_stream::shared_seals() { return F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE; }

long decoder_stream::send_with_file(int socket, const void *data, size_t size, int file)
{
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{const_cast<void *>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &file, sizeof(int));
    ssize_t sent;
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. The count
    // returned can be less than size, and sending 0 bytes counts as failure.
    do
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent > 0 ? static_cast<long>(sent) : -1;
}

shared_reply_writer::shared_reply_writer(reply_sink out, file_sink out_with_file)
    : out_(std::move(out)), out_with_file_(std::move(out_with_file))
{
}

shared_reply_writer::~shared_reply_writer()
{
    if (mapping_)
        ::munmap(mapping_, size_);
    if (file_ >= 0)
        ::close(file_);
}

bool shared_reply_writer::start_shared(uint64_t body_size)
{
    // Without MFD_ALLOW_SEALING the seals that finish adds would be refused.
    file_ = ::memfd_create("zarn-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file_ < 0)
        return false;
    void *at = MAP_FAILED;
    if (::ftruncate(file_, static_cast<off_t>(body_size)) == 0)
        at = ::mmap(nullptr, body_size, PROT_READ | PROT_WRITE, MAP_SHARED, file_, 0);
    if (at == MAP_FAILED) {
        ::close(file_);
        file_ = -1;
        return false;
    }
    mapping_ = static_cast<uint8_t *>(at);
    size_ = body_size;
    return true;
}

bool shared_reply_writer::put(const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    if (!decided_) {
        const size_t n = std::min(size, sizeof header_ - header_got_);
        std::memcpy(header_ + header_got_, bytes, n);
        header_got_ += n;
        bytes += n;
        size -= n;
        if (header_got_ < sizeof header_)
            return true;
        decided_ = true;
        // Low word at offset 8, high word at 12: a low word of 0 and a high word of 1 mean
        // 4294967296 bytes.
        const uint64_t body_size = u32_at(header_ + 8) | uint64_t{u32_at(header_ + 12)} << 32;
        const bool large = u32_at(header_) == ds::reply_magic &&
                           u32_at(header_ + 4) == ds::succeeded &&
                           body_size >= ds::shared_threshold && body_size <= ds::max_body_size;
        // If the memory file cannot be made, mapping_ stays null and the reply is streamed like a
        // small one, header first.
        if (!large || !start_shared(body_size)) {
            if (!out_(header_, sizeof header_))
                return false;
        }
    }
    if (!mapping_)
        return size == 0 || out_(bytes, size);
    // Compared by subtraction, so a huge size cannot wrap a sum past the check; a body longer than
    // its header declared is refused.
    if (size > size_ - written_)
        return false;
    std::memcpy(mapping_ + written_, bytes, size);
    written_ += size;
    return true;
}

bool shared_reply_writer::finish()
{
    if (!mapping_)
        return decided_;
    // No writable mapping may remain for the write seal to hold.
    ::munmap(mapping_, size_);
    mapping_ = nullptr;
    // A body that fell short is not sent: until now the receiver has had nothing, not even the
    // header.
    if (written_ != size_ || ::fcntl(file_, F_ADD_SEALS, ds::shared_seals()) != 0)
        return false;
    put_u32_at(header_ + 4, ds::shared);
    const bool sent = out_with_file_(header_, sizeof header_, file_);
    ::close(file_);
    file_ = -1;
    return sent;
}

shared_body::~shared_body()
{
    if (data_)
        ::munmap(const_cast<uint8_t *>(data_), size_);
    if (file_ >= 0)
        ::close(file_);
}

// Takes ownership of file at once, so the destructor closes it after a failure too; every false
// return sets why.
bool shared_body::open(int file, uint64_t size, std::string &why)
{
    file_ = file;
    if (file < 0) {
        why = "its reader gave a shared answer without the memory that holds it";
        return false;
    }
    struct stat info;
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "its reader shared something that is not memory";
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) != size || size == 0) {
        why = "its reader shared " + std::to_string(info.st_size) +
              " bytes for an answer it says holds " + std::to_string(size);
        return false;
    }
    // A file that does not support seals gives -1 here. Extra seals are accepted, as only the
    // required bits are compared.
    const int seals = ::fcntl(file, F_GET_SEALS);
    if (seals < 0 || (seals & ds::shared_seals()) != ds::shared_seals()) {
        why = "its reader shared memory that it could still change";
        return false;
    }
    void *at = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, file, 0);
    if (at == MAP_FAILED) {
        why = "its answer of " + std::to_string(size >> 20) + " MiB could not be mapped";
        return false;
    }
    data_ = static_cast<const uint8_t *>(at);
    size_ = static_cast<size_t>(size);
    return true;
}
