#include "formats/generic/bmp_reader.h"

#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/archive/archive_path.h"
#include "formats/byte_io.h"
#include "formats/quake/palette.h"
#include "imaging/host_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <new>
#include <vector>

using zarn::api;

namespace {

// BITMAPFILEHEADER: "BM", the file's size, two reserved words, where the
// pixels start. The info header follows it.
namespace file_layout {
constexpr size_t pixels_offset_at = 10;
constexpr size_t size = 14;
} // namespace file_layout

// The info header's fields, counted from its start; each larger header
// extends the one before it.
namespace info_layout {
constexpr size_t width_at = 4;
constexpr size_t height_at = 8;
constexpr size_t bit_count_at = 14;
constexpr size_t compression_at = 16;
constexpr size_t colours_used_at = 32;
constexpr size_t masks_at = 40; // red, green, blue; alpha from the 56-byte header on
constexpr uint32_t basic = 40;  // BITMAPINFOHEADER
constexpr uint32_t rgb_masks = 52;
constexpr uint32_t alpha_mask = 56;
constexpr uint32_t v4 = 108;
constexpr uint32_t v5 = 124;
} // namespace info_layout

// Both headers at their largest: all that is read before the pixels and the
// colour table.
constexpr size_t head_size = file_layout::size + info_layout::v5;

enum compression : uint32_t {
    bi_rgb = 0,
    bi_rle8 = 1,
    bi_rle4 = 2,
    bi_bitfields = 3,
    bi_alphabitfields = 6, // Windows CE: four masks after the 40-byte header
};

bool is_modern(uint32_t header_size)
{
    return header_size == info_layout::rgb_masks || header_size == info_layout::alpha_mask ||
           header_size == info_layout::v4 || header_size == info_layout::v5;
}

// Whether the file is one this reader answers for, from its first bytes.
// DevIL reads the 40-byte header itself, except with masks after it.
bool claims(const uint8_t *data, size_t size)
{
    zarn::byte_reader in(data, size);
    uint8_t magic[2];
    uint32_t header_size, compression;
    if (!in.read(magic, 2) || magic[0] != 'B' || magic[1] != 'M' || !in.seek(file_layout::size) ||
        !in.read_u32(header_size))
        return false;
    const bool modern = is_modern(header_size);
    if (!modern && header_size != info_layout::basic)
        return false;
    // A modern header cut short is still this reader's, to refuse.
    if (!in.seek(file_layout::size + info_layout::compression_at) || !in.read_u32(compression))
        return modern;
    // Run-length pixels are declined rather than refused.
    if (compression == bi_rle8 || compression == bi_rle4)
        return false;
    return modern || compression == bi_bitfields || compression == bi_alphabitfields;
}

struct bmp_layout {
    int width = 0;
    int height = 0;
    bool bottom_up = true;
    int bit_count = 0;
    bool has_alpha = false;
    uint32_t masks[4] = {}; // red, green, blue, alpha; pixels of 16 bits and more
    size_t table_at = 0;    // the colour table, pixels of 8 bits and fewer
    int table_count = 0;
    size_t pixels_at = 0;
    size_t stride = 0; // rows are padded to four bytes
};

// One contiguous run of bits, lying inside the pixel.
bool mask_fits(uint32_t mask, int bit_count)
{
    if (bit_count < 32 && (mask >> bit_count) != 0)
        return false;
    if (mask == 0)
        return true;
    const uint64_t run = mask >> std::countr_zero(mask);
    return ((run + 1) & run) == 0;
}

bool read_masks(zarn::byte_reader &in, size_t at, int count, uint32_t *masks)
{
    if (!in.seek(at))
        return false;
    for (int i = 0; i < count; ++i)
        if (!in.read_u32(masks[i]))
            return false;
    return true;
}

// The layout from the headers in `head` (the file's first bytes), checked
// against a file of `file_size` bytes: false when the file is damaged or
// holds what this reader does not read.
bool read_layout(const uint8_t *head, size_t head_bytes, uint64_t file_size, bmp_layout &out)
{
    using namespace info_layout;
    zarn::byte_reader in(head, head_bytes);
    uint32_t pixels_at, header_size, compression, colours_used;
    int32_t width, height;
    int16_t bit_count;
    if (!in.seek(file_layout::pixels_offset_at) || !in.read_u32(pixels_at) ||
        !in.read_u32(header_size) || file_layout::size + uint64_t{header_size} > head_bytes)
        return false;
    const size_t info = file_layout::size;
    if (!in.seek(info + width_at) || !in.read_i32(width) || !in.seek(info + height_at) ||
        !in.read_i32(height) || !in.seek(info + bit_count_at) || !in.read_i16(bit_count) ||
        !in.seek(info + compression_at) || !in.read_u32(compression) ||
        !in.seek(info + colours_used_at) || !in.read_u32(colours_used))
        return false;

    const int64_t rows = height < 0 ? -int64_t{height} : height;
    if (width <= 0 || width > max_pixel_side || rows == 0 || rows > max_pixel_side)
        return false;
    out.width = width;
    out.height = static_cast<int>(rows);
    out.bottom_up = height > 0;
    out.bit_count = static_cast<uint16_t>(bit_count);

    uint64_t header_end = info + header_size;
    if (compression == bi_rgb) {
        switch (out.bit_count) {
        case 1:
        case 4:
        case 8: break;
        // Without masks, 16 bits are 5-5-5 and 32 bits leave the top byte unused.
        case 16: out.masks[0] = 0x7c00, out.masks[1] = 0x03e0, out.masks[2] = 0x001f; break;
        case 24:
        case 32: out.masks[0] = 0xff0000, out.masks[1] = 0xff00, out.masks[2] = 0xff; break;
        default: return false;
        }
    } else if (compression == bi_bitfields || compression == bi_alphabitfields) {
        if (out.bit_count != 16 && out.bit_count != 32)
            return false;
        if (header_size == basic) {
            const int count = compression == bi_alphabitfields ? 4 : 3;
            if (!read_masks(in, header_end, count, out.masks))
                return false;
            header_end += static_cast<uint64_t>(count) * 4;
        } else if (!read_masks(in, info + masks_at, header_size >= alpha_mask ? 4 : 3, out.masks)) {
            return false;
        }
        for (uint32_t mask : out.masks)
            if (!mask_fits(mask, out.bit_count))
                return false;
        out.has_alpha = out.masks[3] != 0;
    } else {
        return false;
    }

    if (out.bit_count <= 8) {
        const uint32_t most = 1u << out.bit_count;
        out.table_at = header_end;
        out.table_count =
            static_cast<int>(colours_used == 0 || colours_used > most ? most : colours_used);
        if (header_end + static_cast<uint64_t>(out.table_count) * 4 > file_size)
            return false;
    }

    const uint64_t bits_per_row =
        static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.bit_count);
    const uint64_t stride = (bits_per_row + 31) / 32 * 4;
    // The last row's padding may be missing; its pixels may not.
    const uint64_t pixel_bytes =
        stride * static_cast<uint64_t>(out.height - 1) + (bits_per_row + 7) / 8;
    if (pixels_at < header_end || pixels_at > file_size || pixel_bytes > file_size - pixels_at)
        return false;
    out.pixels_at = pixels_at;
    out.stride = static_cast<size_t>(stride);
    return true;
}

// One mask's bits of a pixel, widened or narrowed to eight bits.
class channel {
  public:
    explicit channel(uint32_t mask)
        : shift_(mask ? std::countr_zero(mask) : 0), bits_(std::popcount(mask))
    {
        if (bits_ == 0 || bits_ > 8)
            return;
        const uint32_t most = (1u << bits_) - 1;
        for (uint32_t v = 0; v <= most; ++v)
            widened_[v] = static_cast<uint8_t>((v * 255 + most / 2) / most);
    }
    uint8_t operator()(uint32_t pixel) const
    {
        if (bits_ == 0)
            return 0;
        const auto value = static_cast<uint32_t>((pixel >> shift_) & ((uint64_t{1} << bits_) - 1));
        return bits_ > 8 ? static_cast<uint8_t>(value >> (bits_ - 8)) : widened_[value];
    }

  private:
    int shift_;
    int bits_;
    uint8_t widened_[256] = {};
};

const uint8_t *stored_row(const uint8_t *data, const bmp_layout &layout, int y)
{
    const int row = layout.bottom_up ? layout.height - 1 - y : y;
    return data + layout.pixels_at + static_cast<size_t>(row) * layout.stride;
}

// R,G,B or R,G,B,A, top row first.
std::vector<uint8_t> decode_masked(const uint8_t *data, const bmp_layout &layout)
{
    const channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]),
        alpha(layout.masks[3]);
    const size_t step = layout.has_alpha ? 4 : 3;
    const int bytes = layout.bit_count / 8;
    const auto width = static_cast<size_t>(layout.width);
    std::vector<uint8_t> pixels(width * static_cast<size_t>(layout.height) * step);
    uint8_t *out = pixels.data();
    for (int y = 0; y < layout.height; ++y) {
        const uint8_t *in = stored_row(data, layout, y);
        for (size_t x = 0; x < width; ++x, in += bytes, out += step) {
            uint32_t value = 0;
            for (int b = 0; b < bytes; ++b)
                value |= static_cast<uint32_t>(in[b]) << (8 * b);
            out[0] = red(value);
            out[1] = green(value);
            out[2] = blue(value);
            if (step == 4)
                out[3] = alpha(value);
        }
    }
    return pixels;
}

// One index byte per pixel, top row first; `highest` is the largest index found.
std::vector<uint8_t> decode_indices(const uint8_t *data, const bmp_layout &layout, int &highest)
{
    const auto width = static_cast<size_t>(layout.width);
    const auto bits = static_cast<size_t>(layout.bit_count);
    const unsigned mask = (1u << bits) - 1;
    std::vector<uint8_t> pixels(width * static_cast<size_t>(layout.height));
    uint8_t *out = pixels.data();
    highest = 0;
    for (int y = 0; y < layout.height; ++y) {
        const uint8_t *in = stored_row(data, layout, y);
        // Pixels narrower than a byte are packed leftmost in the high bits.
        for (size_t x = 0; x < width; ++x) {
            const size_t bit = x * bits;
            const auto index = static_cast<uint8_t>((in[bit / 8] >> (8 - bits - bit % 8)) & mask);
            highest = index > highest ? index : highest;
            *out++ = index;
        }
    }
    return pixels;
}

// The colour table's B,G,R,reserved entries; filled up with opaque black to
// the full table when an index points past its end, so that nothing later
// reads past the palette.
std::vector<rgba_palette> read_table(const uint8_t *data, const bmp_layout &layout, int highest)
{
    const uint8_t *entry = data + layout.table_at;
    std::vector<rgba_palette> palette(static_cast<size_t>(layout.table_count));
    for (rgba_palette &e : palette) {
        e = {entry[2], entry[1], entry[0], 255};
        entry += 4;
    }
    if (highest >= layout.table_count)
        palette.resize(size_t{1} << layout.bit_count, rgba_palette{0, 0, 0, 255});
    return palette;
}

// A new "[no group]" group of one frame, as the generic loader makes it.
int append_picture(animation *doc, int format, int width, int height,
                   const std::vector<uint8_t> &pixels, const std::vector<rgba_palette> &palette)
{
    anim_group *group = anim_append_group(doc, no_group_name);
    if (!group)
        return -1;
    group_set_frame_count(group, 1);
    bool ok = group->frame_count == 1;
    if (ok) {
        anim_frame &frame = group->frames[0];
        prop_set_float(&frame.props, prop_names::duration, float_bits(0.f));
        prop_set(&frame.props, prop_names::origin_x, width >> 1, PROP_INTEGER);
        prop_set(&frame.props, prop_names::origin_y, height >> 1, PROP_INTEGER);
        fill_frame_image(&frame, format, width, height, pixels.data());
        if (format == ZARN_PIXEL_INDEX)
            api().set_palette(palette.data(), static_cast<int>(palette.size()));
        // DevIL out of memory leaves the image as it was.
        ok = api().get_width() == width && api().get_height() == height &&
             api().get_format() == format && api().get_data() != nullptr;
    }
    if (!ok) {
        int cur_group = 0, cur_frame = 0;
        anim_delete_group(doc, doc->group_count - 1, &cur_group, &cur_frame);
        return -1;
    }
    return 1;
}

// Up to head_size bytes from the start of a regular file; -1 when it cannot
// be read or is not a regular file. `file_size` is the file's size.
ssize_t read_head(const char *file_name, uint8_t *head, uint64_t &file_size)
{
    // Not blocking: a FIFO must not stall the open.
    const int fd = zarn::open_input(file_name);
    if (fd < 0)
        return -1;
    struct stat info;
    ssize_t done = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        file_size = static_cast<uint64_t>(info.st_size);
        done = 0;
        while (static_cast<size_t>(done) < head_size) {
            const ssize_t got = ::read(fd, head + done, head_size - static_cast<size_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
    }
    ::close(fd);
    return done;
}

} // namespace

int bmp_modern_read(const uint8_t *data, size_t size, animation *doc)
{
    if (!data || !claims(data, size))
        return 0;
    try {
        bmp_layout layout;
        if (!read_layout(data, size, size, layout))
            return -1;
        std::vector<rgba_palette> palette;
        if (layout.bit_count <= 8) {
            int highest = 0;
            const std::vector<uint8_t> indices = decode_indices(data, layout, highest);
            palette = read_table(data, layout, highest);
            return append_picture(doc, ZARN_PIXEL_INDEX, layout.width, layout.height, indices,
                                  palette);
        }
        const int format = layout.has_alpha ? ZARN_PIXEL_RGBA : ZARN_PIXEL_RGB;
        return append_picture(doc, format, layout.width, layout.height, decode_masked(data, layout),
                              palette);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

int bmp_modern_load(const char *file_name, animation *doc)
{
    if (!file_name)
        return 0;
    try {
        // Every picture the generic loader opens passes here first: only the
        // headers are read until the file shows itself to be one of ours.
        uint8_t head[head_size];
        uint64_t file_size = 0;
        const ssize_t got = read_head(file_name, head, file_size);
        if (got < 0 || !claims(head, static_cast<size_t>(got)))
            return 0;
        if (file_size > bmp_max_file_size) {
            errno = EFBIG;
            return -1;
        }
        bmp_layout layout;
        if (!read_layout(head, static_cast<size_t>(got), file_size, layout))
            return -1;
        std::vector<uint8_t> bytes;
        if (!zarn::read_whole_file(file_name, bytes) || bytes.size() > bmp_max_file_size)
            return -1;
        // The file may have changed since its head was read; it is read anew.
        const int read = bmp_modern_read(bytes.data(), bytes.size(), doc);
        return read == 0 ? -1 : read;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}
