#pragma once
// Image and palette files made in code, byte by byte where the test is about
// how a file's own layout is read (row order, frame delays, transparency),
// and through DevIL's writers where any valid file will do.
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::testing {

struct rgb {
    uint8_t r, g, b;
    bool operator==(const rgb &) const = default;
};

// A 24-bit Windows bitmap with the 40-byte BITMAPINFOHEADER and a positive
// height, so its rows are stored bottom row first. `pixels` is R,G,B top row
// first; rows are padded to 4 bytes as the format requires.
std::vector<uint8_t> bmp3_bottom_up(int width, int height, const std::vector<uint8_t> &pixels);

// An uncompressed 24-bit Targa with the bottom-left origin (descriptor bit 5
// clear), stored bottom row first. `pixels` is R,G,B top row first.
std::vector<uint8_t> tga_bottom_left(int width, int height, const std::vector<uint8_t> &pixels);

// A Windows icon holding one 32-bit image per entry of `images` (each
// B,G,R,A top row first), stored as icons store them: bottom row first,
// followed by an all-zero AND mask.
std::vector<uint8_t> ico_bottom_up(int width, int height,
                                   const std::vector<std::vector<uint8_t>> &images);

struct gif_frame {
    std::vector<uint8_t> indices; // width × height palette indices, top row first
    int delay_centiseconds = 10;
};

// An animated GIF89a: a global palette of exactly 4 colours, and before every
// frame a Graphic Control Extension with the delay and, when
// `transparent_index` is 0..3, that index marked transparent. `disposal` is
// the extension's disposal method for every frame. DevIL 1.7.8 draws each
// frame over the one before for disposal 1 ("do not dispose"), so transparent
// pixels come out filled; for 0, 2 and 3 it keeps the transparent index.
std::vector<uint8_t> animated_gif(int width, int height, const std::vector<rgb> &palette,
                                  int transparent_index, const std::vector<gif_frame> &frames,
                                  int disposal = 0);

// A Paint Shop Pro (JASC) palette file, the text layout of ".pal".
std::string jasc_palette(const std::vector<rgb> &colours);

// Saves the bound image with DevIL's writer for the path's extension,
// replacing an existing file. False when DevIL refuses.
bool save_bound_image(const std::string &path);

// Makes an image through the host table (as readers do), saves it and
// deletes it. `pixels` are in the layout of `format` (a pixel format code),
// top row first; a paletted image gets `palette` as its R,G,B,A entries.
bool write_image_file(const std::string &path, int width, int height, int format,
                      const std::vector<uint8_t> &pixels, const std::vector<uint8_t> &palette = {});

} // namespace zarn::testing
