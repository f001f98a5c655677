#include "support/image_files.h"

#include "support/images.h"

#include <IL/il.h>

#include <algorithm>
#include <cstdio>

namespace zarn::testing {
namespace {

void put16(std::vector<uint8_t> &out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value & 0xff));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

void put32(std::vector<uint8_t> &out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// Codes packed least significant bit first, as GIF's LZW stream wants them.
struct bit_writer {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    int pending_bits = 0;

    void put(unsigned code, int width)
    {
        pending |= code << pending_bits;
        pending_bits += width;
        while (pending_bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(pending & 0xff));
            pending >>= 8;
            pending_bits -= 8;
        }
    }
    void finish()
    {
        if (pending_bits > 0)
            bytes.push_back(static_cast<uint8_t>(pending & 0xff));
        pending = 0;
        pending_bits = 0;
    }
};

// LZW with a minimum code size of 2 that never builds a string: a clear code
// before every second literal keeps the decoder's table below 8 entries, so
// every code stays 3 bits wide. Larger than real LZW, and trivially right.
std::vector<uint8_t> lzw_literals(const std::vector<uint8_t> &indices)
{
    constexpr unsigned clear = 4, end = 5;
    constexpr int width = 3;
    bit_writer bits;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            bits.put(clear, width);
        bits.put(indices[i] & 3u, width);
    }
    bits.put(end, width);
    bits.finish();
    return bits.bytes;
}

void put_sub_blocks(std::vector<uint8_t> &out, const std::vector<uint8_t> &data)
{
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(at),
                   data.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
}

} // namespace

std::vector<uint8_t> bmp3_bottom_up(int width, int height, const std::vector<uint8_t> &pixels)
{
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t data_size = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 14 + 40 + data_size);
    put32(out, 0);
    put32(out, 14 + 40); // offset of the pixels
    put32(out, 40);      // BITMAPINFOHEADER
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height)); // positive: bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // BI_RGB
    put32(out, data_size);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> tga_bottom_left(int width, int height, const std::vector<uint8_t> &pixels)
{
    std::vector<uint8_t> out;
    out.push_back(0); // no image id
    out.push_back(0); // no colour map
    out.push_back(2); // uncompressed true colour
    for (int i = 0; i < 5; ++i)
        out.push_back(0); // colour map: first entry, length and entry size
    put16(out, 0);        // x origin
    put16(out, 0);        // y origin
    put16(out, static_cast<unsigned>(width));
    put16(out, static_cast<unsigned>(height));
    out.push_back(24);
    out.push_back(0); // descriptor: no alpha bits, bottom-left origin
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
    return out;
}

std::vector<uint8_t> ico_bottom_up(int width, int height,
                                   const std::vector<std::vector<uint8_t>> &images)
{
    const uint32_t mask_stride = ((static_cast<uint32_t>(width) + 31) / 32) * 4;
    const uint32_t image_size = 40 + static_cast<uint32_t>(width * height * 4) +
                                mask_stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, static_cast<unsigned>(images.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<uint8_t>(width));
        out.push_back(static_cast<uint8_t>(height));
        out.push_back(0); // no palette
        out.push_back(0);
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
        put32(out, image_size);
        put32(out, offset);
        offset += image_size;
    }
    for (const std::vector<uint8_t> &pixels : images) {
        put32(out, 40);
        put32(out, static_cast<uint32_t>(width));
        put32(out, static_cast<uint32_t>(height * 2)); // the image and its mask
        put16(out, 1);
        put16(out, 32);
        for (int i = 0; i < 6; ++i)
            put32(out, 0);
        for (int y = height - 1; y >= 0; --y) {
            const uint8_t *row = &pixels[static_cast<size_t>(y) * width * 4];
            out.insert(out.end(), row, row + width * 4);
        }
        out.insert(out.end(), static_cast<size_t>(mask_stride) * height, 0);
    }
    return out;
}

std::vector<uint8_t> animated_gif(int width, int height, const std::vector<rgb> &palette,
                                  int transparent_index, const std::vector<gif_frame> &frames,
                                  int disposal)
{
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, static_cast<unsigned>(width));
    put16(out, static_cast<unsigned>(height));
    out.push_back(0x80 | 0x10 | 0x01); // global table of 2^(1+1) = 4 entries
    out.push_back(0);                  // background index
    out.push_back(0);                  // no aspect ratio
    for (int i = 0; i < 4; ++i) {
        rgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : rgb{};
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    const bool transparent = transparent_index >= 0 && transparent_index < 4;
    for (const gif_frame &frame : frames) {
        out.push_back(0x21);
        out.push_back(0xf9);
        out.push_back(4);
        out.push_back(static_cast<uint8_t>(((disposal & 7) << 2) | (transparent ? 1 : 0)));
        put16(out, static_cast<unsigned>(frame.delay_centiseconds));
        out.push_back(static_cast<uint8_t>(transparent ? transparent_index : 0));
        out.push_back(0);

        out.push_back(0x2c);
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<unsigned>(width));
        put16(out, static_cast<unsigned>(height));
        out.push_back(0); // no local table, not interlaced
        out.push_back(2); // minimum code size
        put_sub_blocks(out, lzw_literals(frame.indices));
    }
    out.push_back(0x3b);
    return out;
}

std::string jasc_palette(const std::vector<rgb> &colours)
{
    std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
    for (const rgb &c : colours)
        text +=
            std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
    return text;
}

bool save_bound_image(const std::string &path)
{
    ilEnable(IL_FILE_OVERWRITE);
    return ilSaveImage(path.c_str()) == IL_TRUE;
}

bool write_image_file(const std::string &path, int width, int height, int format,
                      const std::vector<uint8_t> &pixels, const std::vector<uint8_t> &palette)
{
    uint32_t image = make_image(width, height, format, pixels);
    if (!palette.empty())
        zarn_api.set_palette(reinterpret_cast<const rgba_palette *>(palette.data()),
                             static_cast<int>(palette.size() / 4));
    bool saved = save_bound_image(path);
    zarn_api.delete_image(image);
    return saved;
}

} // namespace zarn::testing
