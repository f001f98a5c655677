#pragma once
// What the program and the decoder process (zarn-decode) say to each other
// over their socket. The program sends a request and, beside it, the open
// file; the decoder answers with a header and a body. The program reads the
// body as it reads a file, every count and size checked before anything is
// made of it: a decoder fed a hostile file may itself be the hostile party.
#include "formats/byte_io.h"

#include <zarn/plugin.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace decoder_stream {

// Request: magic, kind, GifHack, name length, then the name (whose extension
// picks DevIL's reader).
inline constexpr uint32_t request_magic = 0x3151445A; // "ZDQ1"
inline constexpr size_t request_header_size = 16;
inline constexpr uint32_t max_name_size = 4096;

enum request_kind : uint32_t { read_document = 1, read_palette = 2 };

// Reply: magic, status, body length (64-bit), then the body.
inline constexpr uint32_t reply_magic = 0x3152445A; // "ZDR1"
inline constexpr size_t reply_header_size = 16;
// "shared": a succeeded document whose body is in the memory sent beside the
// header (shared_reply.h), not on the socket. "progress": not the answer but
// a word on the way to it, how far the reader has read into the file (two
// 64-bit counts, done and total); the answer still follows.
enum reply_status : uint32_t { succeeded = 0, failed = 1, shared = 2, progress = 3 };
inline constexpr uint64_t progress_body_size = 16;

// A document body: the frame count, then per frame width, height, pixel
// format code, palette count, "Duration" (float bits), "Origin X",
// "Origin Y", the palette (RGBA entries) and the pixels, top row first.
inline constexpr size_t frame_record_size = 28;
inline constexpr uint32_t max_frames = 65536;
inline constexpr int32_t max_side = 16384;
// A palette body: the count, then that many RGBA entries.
// A failed body: why, in the words that follow "Unable to read FILE: ", at
// most this long.
inline constexpr uint32_t max_failure_text = 4096;
// No answer of a picture Zarn reads comes near this.
inline constexpr uint64_t max_body_size = uint64_t{3} << 30;

} // namespace decoder_stream

struct decoder_request {
    uint32_t kind = decoder_stream::read_document;
    uint32_t gif_hack = 1;
    std::string name;
};

std::vector<uint8_t> encode_request(const decoder_request &request);
// The name's length from a request's header; false when the header is not one.
bool request_name_size(const uint8_t *header, decoder_request &request, uint32_t &name_size);

// Where a reply's bytes go: false when they could not be sent.
using reply_sink = std::function<bool(const void *data, size_t size)>;

// The decoder's answers. A document whose frames cannot be sent (a side
// past 16384) gives a failed reply instead. The pixels go to the sink
// straight from the images, not through a copy.
bool send_document_reply(const animation *doc, const reply_sink &sink);
std::vector<uint8_t> document_reply(const animation *doc);
std::vector<uint8_t> palette_reply(const rgba_palette *palette, int count);
std::vector<uint8_t> failed_reply(const std::string &text);
std::vector<uint8_t> progress_reply(uint64_t done, uint64_t total);
// A progress body's counts; false when they do not hold together.
bool read_progress_body(const uint8_t *body, uint64_t &done, uint64_t &total);

// The program's side. False when the header is not a reply.
bool read_reply_header(const uint8_t *header, uint32_t &status, uint64_t &body_size);
// Where a body's bytes come from, `size` of them in all (what the reply's
// header declared): the socket, or memory.
class body_source {
  public:
    explicit body_source(uint64_t size) : left_(size) {}
    virtual ~body_source() = default;
    uint64_t remaining() const { return left_; }
    // Exactly `count` bytes; false when fewer remain or the source fails.
    bool read(void *out, size_t count)
    {
        if (count > left_ || !fetch(out, count))
            return false;
        left_ -= count;
        return true;
    }

  protected:
    virtual bool fetch(void *out, size_t count) = 0;

  private:
    uint64_t left_;
};

class memory_source final : public body_source {
  public:
    explicit memory_source(zarn::byte_reader &in) : body_source(in.remaining()), in_(in) {}

  private:
    bool fetch(void *out, size_t count) override { return in_.read(out, count); }
    zarn::byte_reader &in_;
};

// Fills the empty `doc` with one group "[no group]" of the body's frames;
// false (and `doc` empty) when the body is malformed. Each frame's pixels
// are read straight into its image, once its size has been checked against
// what the body has left.
bool read_document_body(body_source &body, animation *doc);
bool read_document_body(zarn::byte_reader &body, animation *doc);
// The palette's count (1..256) into `palette`; 0 when the body is malformed.
int read_palette_body(zarn::byte_reader &body, rgba_palette *palette);
// The failure text, control characters replaced, cut to its bound.
std::string read_failed_body(zarn::byte_reader &body);
