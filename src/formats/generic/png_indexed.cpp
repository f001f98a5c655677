#include "formats/generic/png_indexed.h"

#include "doc/animation.h"
#include "doc/prop_list.h"
#include "formats/archive/archive_path.h"
#include "formats/byte_io.h"
#include "formats/quake/palette.h"
#include "formats/replacing_file.h"
#include "imaging/host_api.h"

#include <IL/il.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

// libpng reports errors by longjmp. Every function below that calls setjmp
// holds only plain values and pointers; the buffers and records with
// destructors live in its callers, so a jump never skips a destructor.

namespace {

using zarn::api;

// The file's first bytes: the signature, the IHDR chunk's length and type,
// then its width, height, bit depth and colour type.
constexpr uint8_t png_head[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
constexpr size_t colour_type_offset = 25;
constexpr size_t head_size = colour_type_offset + 1;

// Deflate expands data at most 1032 times; an image needing more stored bytes
// than that cannot come from a file of that size.
constexpr uint64_t deflate_max_ratio = 1032;

// 1 with the whole file in `bytes` when it is a regular file whose header
// says it is a paletted PNG; 0 for any other file; -1 when such a PNG cannot
// be read. O_NONBLOCK: opening a fifo must not wait for a writer.
int read_paletted_png(const char *file_name, std::vector<uint8_t> &bytes)
{
    const int fd = zarn::open_input(file_name);
    if (fd < 0)
        return 0;
    int result = 0;
    struct stat info;
    uint8_t head[head_size];
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size >= static_cast<off_t>(head_size) &&
        zarn::read_fd_exactly(fd, head, head_size) &&
        std::memcmp(head, png_head, sizeof png_head) == 0 &&
        head[colour_type_offset] == PNG_COLOR_TYPE_PALETTE) {
        result = -1;
        try {
            bytes.resize(static_cast<size_t>(info.st_size));
            std::memcpy(bytes.data(), head, head_size);
            if (zarn::read_fd_exactly(fd, bytes.data() + head_size, bytes.size() - head_size))
                result = 1;
        } catch (const std::exception &) {
            // Too large to hold: no picture of ours is that big.
        }
    }
    ::close(fd);
    return result;
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, size_t count)
{
    auto *in = static_cast<zarn::byte_reader *>(png_get_io_ptr(png));
    if (!in->read(out, count))
        png_error(png, "unexpected end of file");
}

// libpng's read records over a file held in memory.
struct png_reading {
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit png_reading(zarn::byte_reader *in)
        : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning))
    {
        if (png)
            info = png_create_info_struct(png);
        if (info)
            png_set_read_fn(png, in, read_from_memory);
    }
    ~png_reading() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    png_reading(const png_reading &) = delete;
    png_reading &operator=(const png_reading &) = delete;
    bool ok() const { return info != nullptr; }
};

struct png_layout {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0;
    rgba_palette palette[256];
    int palette_count = 0;
};

// Reads up to the image data; false when the file is damaged or not paletted.
bool read_layout(png_structp png, png_infop info, png_layout &layout)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, max_pixel_side, max_pixel_side);
    // Only IHDR, PLTE, tRNS and the image data matter here; every other chunk
    // is skipped unparsed, so a damaged text or colour profile costs nothing.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    int colour_type = 0;
    png_get_IHDR(png, info, &layout.width, &layout.height, &layout.bit_depth, &colour_type, nullptr,
                 nullptr, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    if (colour_type != PNG_COLOR_TYPE_PALETTE || !png_get_PLTE(png, info, &colours, &count) ||
        count <= 0)
        return false;
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    if (!png_get_tRNS(png, info, &alpha, &alpha_count, nullptr))
        alpha_count = 0;
    layout.palette_count = std::min(count, 256);
    for (int i = 0; i < layout.palette_count; ++i)
        layout.palette[i] = {colours[i].red, colours[i].green, colours[i].blue,
                             i < alpha_count ? alpha[i] : png_byte{255}};
    return true;
}

// Rows of one index byte per pixel, whatever the stored bit depth and
// interlacing; false when the data is damaged or ends early.
bool read_indices(png_structp png, png_infop info, png_bytepp rows, png_uint_32 width)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width)
        return false;
    png_read_image(png, rows);
    // What follows the image data (IEND, late text) cannot change the
    // picture, so png_read_end is not asked to judge it.
    return true;
}

// Each stored row is its packed pixels and a filter byte.
bool plausible_size(const png_layout &layout, size_t file_size)
{
    const uint64_t row_bytes = (uint64_t{layout.width} * layout.bit_depth + 7) / 8 + 1;
    return layout.width > 0 && layout.height > 0 &&
           row_bytes * layout.height <= uint64_t{file_size} * deflate_max_ratio;
}

// Every index the image holds gets an entry (black), so nothing that looks a
// colour up by index reads past the palette.
void cover_used_indices(png_layout &layout, const std::vector<uint8_t> &pixels)
{
    const int highest = *std::max_element(pixels.begin(), pixels.end());
    for (int i = layout.palette_count; i <= highest; ++i)
        layout.palette[i] = {0, 0, 0, 255};
    layout.palette_count = std::max(layout.palette_count, highest + 1);
}

// Appends the group holding the picture as its one frame; on failure the
// document is as it was.
bool store_frame(animation *doc, const png_layout &layout, const uint8_t *pixels)
{
    anim_group *group = anim_append_group(doc, no_group_name);
    if (!group)
        return false;
    const int width = static_cast<int>(layout.width);
    const int height = static_cast<int>(layout.height);
    group_set_frame_count(group, 1);
    if (group->frame_count == 1) {
        anim_frame &frame = group->frames[0];
        fill_frame_image(&frame, ZARN_PIXEL_INDEX, width, height, pixels);
        if (api().get_width() == width && api().get_height() == height &&
            api().get_format() == ZARN_PIXEL_INDEX) {
            api().set_palette(layout.palette, layout.palette_count);
            // As DevIL's readers give a still picture.
            prop_set_float(&frame.props, prop_names::duration, float_bits(0.f));
            prop_set(&frame.props, prop_names::origin_x, width >> 1, PROP_INTEGER);
            prop_set(&frame.props, prop_names::origin_y, height >> 1, PROP_INTEGER);
            return true;
        }
    }
    int cur_group = 0, cur_frame = 0;
    anim_delete_group(doc, doc->group_count - 1, &cur_group, &cur_frame);
    return false;
}

// The bound image's palette as RGBA entries, whatever layout DevIL keeps it in.
int bound_palette(rgba_palette *out)
{
    const uint8_t *entries = api().get_palette();
    const int format = api().get_palette_format();
    const int size = zarn::bytes_per_pixel(format);
    const int count = entries ? std::clamp(api().get_palette_count(), 0, 256) : 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t *e = entries + i * size;
        switch (format) {
        case ZARN_PIXEL_RGB: out[i] = {e[0], e[1], e[2], 255}; break;
        case ZARN_PIXEL_BGR: out[i] = {e[2], e[1], e[0], 255}; break;
        case ZARN_PIXEL_BGRA: out[i] = {e[2], e[1], e[0], e[3]}; break;
        default: out[i] = {e[0], e[1], e[2], e[3]}; break;
        }
    }
    return count;
}

// Fills the picture's palette from the bound image's, with an entry for
// every index it uses: libpng refuses to write an index that has no PLTE entry.
void palette_chunks(png_indexed_picture &picture, const uint8_t *pixels, size_t pixel_count)
{
    rgba_palette entries[256];
    int count = bound_palette(entries);
    const int highest = *std::max_element(pixels, pixels + pixel_count);
    for (int i = count; i <= highest; ++i)
        entries[i] = {0, 0, 0, 255};
    count = std::max(count, highest + 1);
    picture.colour_count = count;
    picture.alpha_count = 0;
    for (int i = 0; i < count; ++i) {
        picture.colours[i][0] = entries[i].red;
        picture.colours[i][1] = entries[i].green;
        picture.colours[i][2] = entries[i].blue;
        picture.alpha[i] = entries[i].alpha;
        if (entries[i].alpha != 255)
            picture.alpha_count = i + 1;
    }
}

void write_to_file(png_structp png, png_bytep data, size_t size)
{
    if (!static_cast<zarn::replacing_file *>(png_get_io_ptr(png))->write(data, size))
        png_error(png, "write failed");
}

void write_to_memory(png_structp png, png_bytep data, size_t size)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        png_error(png, "out of memory");
    }
}

// The commit flushes and checks the stream.
void flush_nothing(png_structp) {}

// Writes through `write`, with `io` as its pointer; a file and a buffer get
// the same bytes.
bool write_indexed(void *io, png_rw_ptr write, const png_indexed_picture &picture,
                   const uint8_t *pixels)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        const int saved = errno; // why the write failed, for the caller's report
        png_destroy_write_struct(&png, &info);
        errno = saved;
        return false;
    }
    png_set_write_fn(png, io, write, flush_nothing);
    png_set_compression_level(png, png_indexed_level);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < picture.colour_count; ++i)
        colours[i] = {picture.colours[i][0], picture.colours[i][1], picture.colours[i][2]};
    png_set_PLTE(png, info, colours, picture.colour_count);
    if (picture.alpha_count > 0)
        png_set_tRNS(png, info, picture.alpha, picture.alpha_count, nullptr);
    png_write_info(png, info);
    // Frames hold their top row first, as PNG stores them.
    for (png_uint_32 y = 0; y < picture.height; ++y)
        png_write_row(png, pixels + size_t{y} * picture.width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

namespace {

bool is_paletted_png(const uint8_t *data, size_t size)
{
    return size >= head_size && std::memcmp(data, png_head, sizeof png_head) == 0 &&
           data[colour_type_offset] == PNG_COLOR_TYPE_PALETTE;
}

int decode_paletted(const uint8_t *data, size_t size, animation *doc)
{
    try {
        zarn::byte_reader in(data, size);
        png_reading reading(&in);
        png_layout layout;
        if (!reading.ok() || !read_layout(reading.png, reading.info, layout) ||
            !plausible_size(layout, size))
            return -1;
        std::vector<uint8_t> pixels(size_t{layout.width} * layout.height);
        std::vector<png_bytep> rows(layout.height);
        for (png_uint_32 y = 0; y < layout.height; ++y)
            rows[y] = pixels.data() + size_t{y} * layout.width;
        if (!read_indices(reading.png, reading.info, rows.data(), layout.width))
            return -1;
        cover_used_indices(layout, pixels);
        return store_frame(doc, layout, pixels.data()) ? 1 : -1;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

int palette_of_paletted(const uint8_t *data, size_t size, rgba_palette *palette)
{
    zarn::byte_reader in(data, size);
    png_reading reading(&in);
    png_layout layout;
    if (!reading.ok() || !read_layout(reading.png, reading.info, layout))
        return 0;
    std::copy(layout.palette, layout.palette + layout.palette_count, palette);
    return layout.palette_count;
}

} // namespace

int png_indexed_load(const char *file_name, animation *doc)
{
    std::vector<uint8_t> bytes;
    const int kind = read_paletted_png(file_name, bytes);
    if (kind <= 0)
        return kind;
    return decode_paletted(bytes.data(), bytes.size(), doc);
}

int png_indexed_read(const uint8_t *data, size_t size, animation *doc)
{
    return is_paletted_png(data, size) ? decode_paletted(data, size, doc) : 0;
}

bool png_indexed_applies()
{
    // Read from DevIL directly: the host's get_format converts what it
    // cannot name, and asking must not change the image.
    return ilGetInteger(IL_IMAGE_FORMAT) == IL_COLOUR_INDEX &&
           ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE;
}

namespace {

// The bound image's size and palette, and where its indices lie; false when
// png_indexed_save does not write it.
bool describe_bound(png_indexed_picture &picture, const uint8_t *&pixels)
{
    if (!png_indexed_applies())
        return false;
    const int width = api().get_width();
    const int height = api().get_height();
    pixels = api().get_data();
    const int64_t pixel_count = int64_t{width} * height;
    if (width <= 0 || height <= 0 || !pixels || ilGetInteger(IL_IMAGE_SIZE_OF_DATA) < pixel_count)
        return false;
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    palette_chunks(picture, pixels, static_cast<size_t>(pixel_count));
    return true;
}

} // namespace

bool png_indexed_take(png_indexed_picture &picture)
{
    const uint8_t *pixels = nullptr;
    if (!describe_bound(picture, pixels))
        return false;
    try {
        picture.pixels.assign(pixels, pixels + size_t{picture.width} * picture.height);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

bool png_indexed_encode(const png_indexed_picture &picture, std::vector<uint8_t> &out)
{
    out.clear();
    return picture.pixels.size() == size_t{picture.width} * picture.height &&
           write_indexed(&out, write_to_memory, picture, picture.pixels.data());
}

int png_indexed_save(const char *file_name)
{
    png_indexed_picture picture;
    const uint8_t *pixels = nullptr;
    if (!describe_bound(picture, pixels))
        return 0;
    zarn::replacing_file file(file_name);
    if (!file.ok() || !write_indexed(&file, write_to_file, picture, pixels))
        return 0;
    return file.commit() ? 1 : 0;
}

int png_palette_load(const char *file_name, rgba_palette *palette)
{
    std::vector<uint8_t> bytes;
    if (read_paletted_png(file_name, bytes) <= 0)
        return 0;
    return palette_of_paletted(bytes.data(), bytes.size(), palette);
}

int png_palette_read(const uint8_t *data, size_t size, rgba_palette *palette)
{
    return is_paletted_png(data, size) ? palette_of_paletted(data, size, palette) : 0;
}
