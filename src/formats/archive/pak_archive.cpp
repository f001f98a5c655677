#include "formats/archive/pak_archive.h"

#include "formats/byte_io.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace zarn {
namespace {

class fd_source final : public byte_source {
  public:
    fd_source(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~fd_source() override { ::close(fd_); }
    fd_source(const fd_source &) = delete;
    fd_source &operator=(const fd_source &) = delete;

    uint64_t size() const override { return size_; }
    bool read_at(uint64_t offset, void *out, size_t count) override
    {
        return zarn::read_fd_at(fd_, offset, out, count);
    }

  private:
    int fd_;
    uint64_t size_;
};

class bytes_source final : public byte_source {
  public:
    bytes_source(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read_at(uint64_t offset, void *out, size_t count) override
    {
        if (offset > size_ || count > size_ - offset)
            return false;
        if (count)
            std::memcpy(out, data_ + offset, count);
        return true;
    }

  private:
    const uint8_t *data_;
    size_t size_;
};

int32_t le_i32(const uint8_t *b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 |
                                static_cast<uint32_t>(b[3]) << 24);
}

// A name the game could have written: printable, NUL-ended within its 56
// bytes, neither empty nor rooted nor leading out of the archive.
std::string name_problem(const uint8_t *field, std::string &name)
{
    const void *end = std::memchr(field, 0, pak_layout::name_size);
    if (!end)
        return "its name is not ended within its 56 bytes";
    name.assign(reinterpret_cast<const char *>(field),
                static_cast<size_t>(static_cast<const uint8_t *>(end) - field));
    if (name.empty())
        return "its name is empty";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return "its name holds a control character";
    if (name[0] == '/')
        return "its name begins with \"/\"";
    return {};
}

std::string entry_label(size_t index, const std::string &name)
{
    std::string label = "entry " + std::to_string(index + 1);
    if (!name.empty())
        label += " (" + name + ")";
    return label;
}

class pak_archive final : public archive {
  public:
    pak_archive(std::unique_ptr<byte_source> source, std::vector<archive_entry> entries,
                std::vector<uint64_t> offsets)
        : source_(std::move(source)), entries_(std::move(entries)), offsets_(std::move(offsets))
    {
    }

    const std::vector<archive_entry> &entries() const override { return entries_; }

    bool read(size_t index, std::vector<uint8_t> &bytes, std::string &why) override
    {
        bytes.clear();
        if (index >= entries_.size()) {
            why = "the archive has no such entry";
            return false;
        }
        const uint64_t size = entries_[index].size;
        if (size > max_archive_entry_size) {
            why = entries_[index].name + " is larger (" + std::to_string(size) +
                  " bytes) than any file Zarn reads from an archive";
            return false;
        }
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc &) {
            why = std::strerror(ENOMEM);
            return false;
        }
        if (!source_->read_at(offsets_[index], bytes.data(), bytes.size())) {
            bytes.clear();
            why = "the archive could not be read (it may have been cut short since it was opened)";
            return false;
        }
        return true;
    }

  private:
    std::unique_ptr<byte_source> source_;
    std::vector<archive_entry> entries_;
    std::vector<uint64_t> offsets_;
};

} // namespace

std::unique_ptr<byte_source> file_source(int fd, uint64_t size)
{
    return std::make_unique<fd_source>(fd, size);
}

std::unique_ptr<byte_source> memory_source_of(const uint8_t *data, size_t size)
{
    return std::make_unique<bytes_source>(data, size);
}

std::unique_ptr<archive> open_pak(std::unique_ptr<byte_source> source, std::string &why)
{
    const uint64_t file_size = source->size();
    uint8_t header[pak_layout::header_size];
    if (file_size < pak_layout::header_size || !source->read_at(0, header, sizeof header) ||
        std::memcmp(header, pak_layout::magic, sizeof pak_layout::magic) != 0) {
        why = "it is not a PAK archive (it does not begin with PACK)";
        return nullptr;
    }
    const int32_t dir_offset = le_i32(header + 4);
    const int32_t dir_length = le_i32(header + 8);
    const std::string damaged = "the PAK archive is damaged: ";
    if (dir_offset < 0 || dir_length < 0 ||
        static_cast<uint64_t>(dir_offset) + static_cast<uint64_t>(dir_length) > file_size) {
        why = damaged + "its directory lies past the end of the file";
        return nullptr;
    }
    if (dir_length % pak_layout::entry_size != 0) {
        why = damaged + "its directory's length is not a whole number of entries";
        return nullptr;
    }
    const size_t count = static_cast<size_t>(dir_length) / pak_layout::entry_size;
    if (count > pak_layout::max_entries) {
        why = damaged + "its directory claims " + std::to_string(count) + " entries";
        return nullptr;
    }
    std::vector<uint8_t> directory;
    std::vector<archive_entry> entries;
    std::vector<uint64_t> offsets;
    try {
        directory.resize(static_cast<size_t>(dir_length));
        entries.reserve(count);
        offsets.reserve(count);
    } catch (const std::bad_alloc &) {
        why = std::strerror(ENOMEM);
        return nullptr;
    }
    if (!source->read_at(static_cast<uint64_t>(dir_offset), directory.data(), directory.size())) {
        why = "its directory could not be read";
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *e = directory.data() + i * pak_layout::entry_size;
        archive_entry entry;
        std::string problem = name_problem(e, entry.name);
        if (!problem.empty()) {
            why = damaged + entry_label(i, {}) + ": " + problem;
            return nullptr;
        }
        const int32_t offset = le_i32(e + pak_layout::name_size);
        const int32_t size = le_i32(e + pak_layout::name_size + 4);
        if (offset < 0 || size < 0 ||
            static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > file_size) {
            why = damaged + entry_label(i, entry.name) + " lies past the end of the file";
            return nullptr;
        }
        entry.size = static_cast<uint64_t>(size);
        entries.push_back(std::move(entry));
        offsets.push_back(static_cast<uint64_t>(offset));
    }
    return std::make_unique<pak_archive>(std::move(source), std::move(entries), std::move(offsets));
}

} // namespace zarn
