#pragma once
// Large answers of the decoder travel through shared memory: the decoder
// writes the body into a memfd, seals it against any change and sends it
// beside the reply's header, whose status says "shared" and whose size is
// the body's. The program maps it read-only and reads it as it reads a
// body from the socket, once it has checked that the memory is as large as
// the header says and can no longer change under it.
#include "formats/generic/decoder_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace decoder_stream {

// A document body from this size on goes through shared memory; below it,
// the socket's copies cost less than making and mapping the memory.
inline constexpr uint64_t shared_threshold = uint64_t{1} << 20;
// The seals a shared body must carry before the program reads it.
int shared_seals();
// Sends the start of `data` over the unix socket with `file` beside its
// first byte (SCM_RIGHTS), as both ends pass descriptors: how many bytes
// went (the caller sends the rest as plain data), or -1.
long send_with_file(int socket, const void *data, size_t size, int file);

} // namespace decoder_stream

// The decoder's side: takes a reply as send_document_reply() gives it and
// passes it on to `out` as it comes, unless it is a document body of
// shared_threshold bytes or more, which goes to a sealed memfd sent with the
// header through `out_with_file` when finish() is called. A memfd that
// cannot be made leaves the reply on the socket.
class shared_reply_writer {
  public:
    using file_sink = std::function<bool(const void *header, size_t size, int file)>;
    shared_reply_writer(reply_sink out, file_sink out_with_file);
    ~shared_reply_writer();
    shared_reply_writer(const shared_reply_writer &) = delete;
    shared_reply_writer &operator=(const shared_reply_writer &) = delete;

    bool put(const void *data, size_t size);
    bool finish();

  private:
    bool start_shared(uint64_t body_size);
    reply_sink out_;
    file_sink out_with_file_;
    uint8_t header_[decoder_stream::reply_header_size] = {};
    size_t header_got_ = 0;
    bool decided_ = false;
    int file_ = -1;
    uint8_t *mapping_ = nullptr;
    uint64_t size_ = 0, written_ = 0;
};

// The program's side: the body of a shared reply, mapped read-only.
class shared_body {
  public:
    shared_body() = default;
    ~shared_body();
    shared_body(const shared_body &) = delete;
    shared_body &operator=(const shared_body &) = delete;

    // Takes `file` (closed with this object, also when refused) and maps it
    // if it is a sealed memory file of exactly `size` bytes; false with
    // `why`, worded to follow "Unable to read FILE: ", otherwise.
    bool open(int file, uint64_t size, std::string &why);
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

  private:
    int file_ = -1;
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};
