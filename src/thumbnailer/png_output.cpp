/*
 * Turns a thumbnail's packed 0xAARRGGBB pixels into RGBA bytes and has libpng write them as a PNG
 * into a vector in memory. libpng hands over its output piece by piece through a callback, and a
 * failure inside it jumps back into encode_png, which frees the writer and leaves the output
 * empty.
 */
#include "thumbnailer/png_output.h"

#include <png.h>

#include <csetjmp>

namespace zarn::thumb {
namespace {

void append(png_structp png, png_bytep data, png_size_t size)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// libpng's default flush would treat the vector pointer as a FILE, so an empty one must be given.
void no_flush(png_structp) {}

} // namespace

bool encode_png(const thumbnail &picture, std::vector<uint8_t> &png)
{
    png.clear();
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height)
        return false;
    std::vector<uint8_t> rgba(picture.pixels.size() * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t p = picture.pixels[i];
        // By shifts, not a memory copy, so byte order does not matter: 0x80FF4000 becomes FF 40 00
        // 80.
        rgba[4 * i] = static_cast<uint8_t>(p >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(p >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(p);
        rgba[4 * i + 3] = static_cast<uint8_t>(p >> 24);
    }
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!writer)
        return false;
    png_infop info = png_create_info_struct(writer);
    // With no error handler set, libpng reports errors by jumping here, so this must precede the
    // calls below that can fail.
    if (!info || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        png.clear();
        return false;
    }
    png_set_write_fn(writer, &png, append, no_flush);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(writer, rgba.data() + static_cast<size_t>(y) * picture.width * 4);
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return true;
}

} // namespace zarn::thumb
