#pragma once
// Bounded reading of a file's bytes and building of a file's bytes in memory.
// Readers work on the file's bytes held in memory (the whole file, or as much
// as its header says it has), so every count and size taken from it is
// checked against what remains before anything is allocated or read; writers
// build the file and hand it to write_file_replacing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

// No format the program reads in whole has files this large: their offsets
// are signed 32-bit numbers.
inline constexpr uint64_t max_input_file_size = uint64_t{1} << 31;

// Exactly `count` bytes from `fd` (retrying interrupted and short reads);
// false at the end of the file or on an error (errno says which; EIO for the end).
bool read_fd_exactly(int fd, void *out, size_t count);
// Exactly `count` bytes of `fd` from `offset`, leaving its position alone;
// false when the file holds fewer or on an error.
bool read_fd_at(int fd, uint64_t offset, void *out, size_t count);

// The whole content of `path`; false, with errno saying why, when it is not a
// regular file, is larger than max_input_file_size, or cannot be read or held
// in memory. Never blocks on a named pipe.
bool read_whole_file(const std::string &path, std::vector<uint8_t> &bytes);
// The same, and a failure is noted for the dispatch's report (handler_failure.h).
// With a `magic`, a file that does not begin with it is not read in whole:
// `bytes` gets only its first 64 bytes, for the reader to say what it is.
bool read_input_file(const std::string &path, std::vector<uint8_t> &bytes,
                     std::string_view magic = {});

// A regular file read from its start in parts, for a reader whose header
// says how much follows it: the size is known before anything is read, and
// nothing past what is asked for is read or held. Failures are noted for the
// dispatch's report as read_input_file notes them.
class input_file {
  public:
    // Opens the file; ok() says whether it is a regular file that could be.
    explicit input_file(const std::string &path);
    ~input_file();
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;

    bool ok() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    // Appends the next `count` bytes to `bytes`, or as many as the file still
    // has when fewer; false (`bytes` as it was) when they cannot be read.
    bool read_up_to(std::vector<uint8_t> &bytes, uint64_t count);

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

class byte_reader {
  public:
    byte_reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    explicit byte_reader(const std::vector<uint8_t> &bytes)
        : byte_reader(bytes.data(), bytes.size())
    {
    }

    size_t position() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }

    bool seek(size_t position)
    {
        if (position > size_)
            return false;
        pos_ = position;
        return true;
    }
    bool skip(size_t count)
    {
        if (count > remaining())
            return false;
        pos_ += count;
        return true;
    }
    // `count` bytes at the position, and moves past them; null (position
    // unchanged) when fewer remain.
    const uint8_t *take(size_t count)
    {
        if (count > remaining())
            return nullptr;
        const uint8_t *at = data_ + pos_;
        pos_ += count;
        return at;
    }
    bool read(void *out, size_t count)
    {
        const uint8_t *at = take(count);
        if (at)
            std::memcpy(out, at, count);
        return at != nullptr;
    }
    bool read_i32(int32_t &value)
    {
        const uint8_t *b = take(4);
        if (b)
            value = static_cast<int32_t>(
                static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        return b != nullptr;
    }
    bool read_u32(uint32_t &value)
    {
        int32_t v;
        if (!read_i32(v))
            return false;
        value = static_cast<uint32_t>(v);
        return true;
    }
    bool read_i16(int16_t &value)
    {
        const uint8_t *b = take(2);
        if (b)
            value = static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
        return b != nullptr;
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

class byte_writer {
  public:
    std::vector<uint8_t> bytes;

    size_t position() const { return bytes.size(); }
    void put(const void *data, size_t count)
    {
        if (count == 0)
            return;
        size_t at = bytes.size();
        bytes.resize(at + count);
        std::memcpy(bytes.data() + at, data, count);
    }
    void put_u8(uint8_t value) { bytes.push_back(value); }
    void put_i16(int16_t value)
    {
        auto v = static_cast<uint16_t>(value);
        uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        put(b, 2);
    }
    void put_i32(int32_t value)
    {
        uint8_t b[4];
        encode_i32(b, value);
        put(b, 4);
    }
    void put_u32(uint32_t value) { put_i32(static_cast<int32_t>(value)); }
    void patch_i32(size_t at, int32_t value) { encode_i32(&bytes[at], value); }

  private:
    static void encode_i32(uint8_t *b, int32_t value)
    {
        auto v = static_cast<uint32_t>(value);
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
        b[2] = static_cast<uint8_t>(v >> 16);
        b[3] = static_cast<uint8_t>(v >> 24);
    }
};

} // namespace zarn
