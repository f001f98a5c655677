/*
 * Tests that paletted images go to PNG and come back with their exact indices, not just their
 * colours. Fixtures are encoded with libpng, or split into chunks, altered and joined again with
 * fresh checksums; saved files are taken apart by the same helpers. Saving works on the currently
 * bound image, so a scoped image is made before each save, and a loaded frame is bound before its
 * pixels are compared. A load gives 1 on success, 0 for a file left to other readers and -1 for a
 * damaged paletted PNG; after 0 or -1 the document must be unchanged.
 */
#include "formats/generic/png_indexed.h"

#include "doc/animation.h"
#include "doc/prop_list.h"
#include "support/file_size_limit.h"
#include "support/images.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zarn::testing;

// Beside the record, where the standard algorithms find it.
static bool operator==(const rgba_palette &a, const rgba_palette &b)
{
    // Alpha takes part, so two entries of the same colour but different transparency are unequal.
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

namespace {

// ---- PNG files made and taken apart with libpng, independently of the code under test

struct png_picture {
    int width = 0, height = 0;
    // Depth in the file. Samples stay one byte each even when this is 1, 2 or 4; encode_png lets
    // libpng pack them.
    int bit_depth = 8;
    int colour_type = PNG_COLOR_TYPE_PALETTE;
    bool interlaced = false;
    std::vector<uint8_t> samples; // one byte per sample, top row first
    std::vector<rgba_palette> palette;
    int alpha_count = 0; // tRNS entries, taken from the palette's alpha
};

// Write callback for libpng. The pointer given to png_set_write_fn comes back through
// png_get_io_ptr, so the output vector must live until the last write.
void append_bytes(png_structp png, png_bytep data, size_t size)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Memory needs no flushing, but a null function would make libpng fall back to its own, which
// treats the io pointer as a FILE.
void no_flush(png_structp) {}

// Samples per pixel. Palette and grey pictures share the default of one.
int channels_of(int colour_type)
{
    switch (colour_type) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
    }
}

// Sets the callbacks, the header, the palette and tRNS, then calls png_write_info, which writes
// what was set so far; the pixel rows follow. If libpng fails, the test is marked as failed and
// the result is empty.
std::vector<uint8_t> encode_png(const png_picture &p)
{
    std::vector<uint8_t> out;
    std::vector<png_color> colours;
    std::vector<png_byte> alpha;
    for (const rgba_palette &e : p.palette) {
        colours.push_back({e.red, e.green, e.blue});
        alpha.push_back(e.alpha);
    }
    // Rows are addressed by this stride. A picture of 5 by 3 pixels in RGBA has 5 * 4 = 20 bytes a
    // row, so its last row starts at byte 40.
    const size_t row_size = static_cast<size_t>(p.width) * channels_of(p.colour_type);
    std::vector<png_bytep> rows;
    for (int y = 0; y < p.height; ++y)
        rows.push_back(const_cast<png_bytep>(p.samples.data()) + y * row_size);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point. The vectors are all built above it, so
    // the jump passes over no destructor, while the libpng structs have to be freed by hand.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.colour_type,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty())
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // Stores the alpha of the first alpha_count entries only. Readers take the entries after them
    // as opaque.
    if (p.alpha_count > 0)
        png_set_tRNS(png, info, alpha.data(), p.alpha_count, nullptr);
    // Some fixtures store indices that have no palette entry on purpose.
    png_set_check_for_invalid_index(png, 0);
    png_write_info(png, info);
    // The rows hold one byte per sample; without packing, libpng would read them as already
    // squeezed into 1, 2 or 4 bits.
    if (p.bit_depth < 8)
        png_set_packing(png);
    // Lets png_write_image go over the full rows once for each Adam7 pass; a file without
    // interlacing takes one pass.
    png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct memory_input {
    const std::vector<uint8_t> *bytes;
    // Number of bytes already handed out. take_bytes never lets it pass the size of the vector.
    size_t at = 0;
};

void take_bytes(png_structp png, png_bytep out, size_t size)
{
    auto *in = static_cast<memory_input *>(png_get_io_ptr(png));
    // Comparing with what is left avoids an overflow in at + size. png_error does not return: it
    // jumps to the setjmp in decode_rgba, so the copy below is not reached.
    if (size > in->bytes->size() - in->at)
        png_error(png, "short");
    std::memcpy(out, in->bytes->data() + in->at, size);
    in->at += size;
}

// The file's pixels as R,G,B,A the way other programs see them: palette
// expanded, tRNS turned into alpha.
std::vector<uint8_t> decode_rgba(const std::vector<uint8_t> &file)
{
    memory_input in{&file};
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the file";
        return {};
    }
    png_set_read_fn(png, &in, take_bytes);
    png_read_info(png, info);
    png_set_palette_to_rgb(png);
    png_set_tRNS_to_alpha(png);
    // Adds an opaque alpha byte when the file has no tRNS, so that a pixel takes four bytes either
    // way.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Has to follow the transformations above, since it makes them count for the row layout. The
    // buffer below relies on rows of width * 4 bytes.
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(size_t{width} * height * 4);
    for (png_uint_32 y = 0; y < height; ++y)
        rows.push_back(pixels.data() + size_t{y} * width * 4);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

// Length and CRC are not kept, because assemble works them out again from the type and the data.
struct png_chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// Each byte is widened to 32 bits before the shift, so a first byte of 0x80 or more does not run
// into the sign bit of an int.
uint32_t be32(const uint8_t *b)
{
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// Highest byte first, as PNG stores its numbers: 300 becomes 0, 0, 1, 44.
void put_be32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// Walks the chunks after the 8-byte signature. Each takes 12 bytes besides its data: length, type
// and CRC. An IHDR with 13 data bytes at offset 8 thus puts the next chunk at 8 + 12 + 13 = 33.
// The stored CRC is not compared.
std::vector<png_chunk> chunks_of(const std::vector<uint8_t> &file)
{
    std::vector<png_chunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = be32(&file[at]);
        // The loop condition ensures that at least 12 bytes are left, so the subtraction cannot
        // wrap. A chunk that claims more data than the file has ends the walk, and the chunks
        // before it are returned.
        if (length > file.size() - at - 12)
            break;
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          {file.begin() + at + 8, file.begin() + at + 8 + length}});
        at += 12 + length;
    }
    return chunks;
}

// Gives the first chunk of that type, or null. The pointer leads into the vector passed in, which
// must stay alive and unchanged while it is used.
const png_chunk *find_chunk(const std::vector<png_chunk> &chunks, const char *type)
{
    for (const png_chunk &c : chunks)
        if (c.type == type)
            return &c;
    return nullptr;
}

// The CRC-32 that PNG uses, worked out bit by bit over the type and then the data. Having it here
// lets a test change a chunk and still present a file whose checksums are right.
uint32_t crc32_of(const std::string &type, const std::vector<uint8_t> &data)
{
    uint32_t crc = 0xffffffffu;
    auto add = [&crc](uint8_t byte) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    };
    for (char c : type)
        add(static_cast<uint8_t>(c));
    for (uint8_t b : data)
        add(b);
    return crc ^ 0xffffffffu;
}

// A file of these chunks, each with a correct CRC.
std::vector<uint8_t> assemble(const std::vector<png_chunk> &chunks)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const png_chunk &c : chunks) {
        // The length counts the data alone, whereas the CRC below also covers the four type
        // letters.
        put_be32(out, static_cast<uint32_t>(c.data.size()));
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        put_be32(out, crc32_of(c.type, c.data));
    }
    return out;
}

// ---- images and documents

std::vector<rgba_palette> ramp_palette(int count)
{
    // Red is the index itself, so up to 256 entries all differ. Blue wraps: entry 76 is {76, 179,
    // 20}, as 76 * 7 = 532 and 532 - 2 * 256 = 20.
    std::vector<rgba_palette> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                           static_cast<uint8_t>(i * 7), 255});
    return palette;
}

// Like Quake's: entries 76 and 247 share a colour, and 255 is transparent.
std::vector<rgba_palette> quake_like_palette()
{
    std::vector<rgba_palette> palette = ramp_palette(256);
    palette[247] = palette[76];
    palette[255].alpha = 0;
    return palette;
}

// Indices 0..count-1 spread over the frame.
std::vector<uint8_t> frame_indices(int width, int height, int count)
{
    std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
    // Steps of 37 make neighbouring pixels differ: with a count of 256 the row starts 0, 37, 74.
    // As 37 is prime, an image of at least count pixels holds every index unless count is a
    // multiple of 37.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>((i * 37) % count);
    return indices;
}

// An image made through the host table, bound, deleted with the scope.
struct scoped_image {
    uint32_t name;
    scoped_image(int width, int height, int format, const std::vector<uint8_t> &pixels)
        : name(make_image(width, height, format, pixels))
    {
    }
    // Paletted, its palette held by DevIL in `palette_layout`.
    scoped_image(int width, int height, const std::vector<uint8_t> &indices,
                 const std::vector<rgba_palette> &palette, int palette_layout = ZARN_PIXEL_RGBA)
        : scoped_image(width, height, ZARN_PIXEL_INDEX, indices)
    {
        // set_palette acts on the bound image, which is the one the other constructor has just
        // made.
        zarn_api.set_palette(palette.data(), static_cast<int>(palette.size()));
        // The palette is always handed over as R,G,B,A and then converted in place. A three-byte
        // layout loses its alpha here, which is why those cases expect an opaque palette back.
        if (palette_layout != ZARN_PIXEL_RGBA) {
            EXPECT_TRUE(zarn_api.convert_palette(palette_layout));
        }
    }
    ~scoped_image() { zarn_api.delete_image(name); }
    // A copy would delete the same image name a second time.
    scoped_image(const scoped_image &) = delete;
    scoped_image &operator=(const scoped_image &) = delete;
};

// The bound image's palette, which the reader stores as R,G,B,A.
std::vector<rgba_palette> bound_palette()
{
    // The cast below is right only for four-byte R,G,B,A entries. The format is checked without
    // stopping, as a function that returns a value cannot use the ASSERT macros.
    EXPECT_EQ(zarn_api.get_palette_format(), ZARN_PIXEL_RGBA);
    const auto *entries = reinterpret_cast<const rgba_palette *>(zarn_api.get_palette());
    return {entries, entries + zarn_api.get_palette_count()};
}

// A document that already holds something, to show a refused read adds nothing.
struct filled_doc {
    scoped_animation doc;
    anim_group *groups;
    uint32_t image;
    filled_doc()
    {
        group_set_frame_count(anim_append_group(doc.get(), "earlier"), 1);
        // Remembered so that untouched can notice a group array that was replaced, even if its
        // contents look the same.
        groups = doc->groups;
        image = doc->groups[0].frames[0].image;
    }
    bool untouched()
    {
        return doc->group_count == 1 && doc->groups == groups && doc->groups[0].frame_count == 1 &&
               doc->groups[0].frames[0].image == image;
    }
};

// ---- saving and loading

struct round_trip_case {
    const char *name;
    // Entries handed to the image before it is saved. Their number may be smaller than the highest
    // index requires.
    std::vector<rgba_palette> palette;
    int palette_layout;               // how DevIL holds the palette when it is written
    int highest_index;                // the indices go 0..highest_index
    std::vector<rgba_palette> loaded; // the palette read back
    int alpha_count;                  // tRNS entries in the file, 0 for none
};

std::vector<rgba_palette> padded(std::vector<rgba_palette> palette, int count)
{
    // The added entries are black and opaque. For the 16-entry palette and a count of 201, entries
    // 16 to 200 are added.
    palette.resize(static_cast<size_t>(count), rgba_palette{0, 0, 0, 255});
    return palette;
}

std::vector<rgba_palette> opaque(std::vector<rgba_palette> palette)
{
    for (rgba_palette &e : palette)
        e.alpha = 255;
    return palette;
}

std::vector<rgba_palette> short_with_clear_entry_3()
{
    // With entry 3 as the only transparent one, a tRNS of 4 bytes is enough: entries 0 to 3.
    std::vector<rgba_palette> palette = ramp_palette(16);
    palette[3].alpha = 0;
    return palette;
}

// Each case is saved from the bound image, checked as a file chunk by chunk, and then loaded into
// a new document. The chunk checks matter because a reader and a writer that shared the same
// mistake would still agree with each other.
TEST(png_indexed, a_paletted_frame_is_written_and_read_back_exactly)
{
    const std::vector<round_trip_case> cases = {
        {"quake", quake_like_palette(), ZARN_PIXEL_RGBA, 255, quake_like_palette(), 256},
        {"bgra layout", quake_like_palette(), ZARN_PIXEL_BGRA, 255, quake_like_palette(), 256},
        // Three bytes an entry: nothing is transparent, so no tRNS.
        {"rgb layout", quake_like_palette(), ZARN_PIXEL_RGB, 255, opaque(quake_like_palette()), 0},
        {"bgr layout", quake_like_palette(), ZARN_PIXEL_BGR, 255, opaque(quake_like_palette()), 0},
        // Indices past the palette's end get black entries; tRNS ends at the
        // last entry that is not opaque.
        {"short palette", short_with_clear_entry_3(), ZARN_PIXEL_RGBA, 200,
         padded(short_with_clear_entry_3(), 201), 4},
    };
    const int width = 23, height = 13; // odd sizes: no row is a multiple of anything
    for (const round_trip_case &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string path = dir.file("frame.png");
        std::vector<uint8_t> indices = frame_indices(width, height, c.highest_index + 1);
        // Only palettes of 256 entries have an index 247 that repeats the colour of 76.
        if (c.highest_index == 255) {
            // Same colour, different index: only the index says which.
            indices[0] = 76;
            indices[1] = 247;
        }
        // Makes sure that the highest index occurs, since the expected palette length depends on
        // it: index 200 with 16 given entries means 201 entries in the file.
        indices[width] = static_cast<uint8_t>(c.highest_index);
        scoped_image frame(width, height, indices, c.palette, c.palette_layout);
        ASSERT_TRUE(png_indexed_applies());
        ASSERT_EQ(png_indexed_save(path.c_str()), 1);
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"frame.png"});

        const std::vector<png_chunk> chunks = chunks_of(read_bytes(path));
        const png_chunk *header = find_chunk(chunks, "IHDR");
        ASSERT_TRUE(header && header->data.size() == 13);
        EXPECT_EQ(header->data[8], 8);                      // bit depth
        EXPECT_EQ(header->data[9], PNG_COLOR_TYPE_PALETTE); // colour type
        const png_chunk *plte = find_chunk(chunks, "PLTE");
        ASSERT_TRUE(plte);
        // Three bytes an entry, so the short palette must fill 201 * 3 = 603 bytes once it has
        // been extended.
        EXPECT_EQ(plte->data.size(), c.loaded.size() * 3);
        const png_chunk *trns = find_chunk(chunks, "tRNS");
        // A missing tRNS counts as size 0, which is what the layouts without alpha expect.
        EXPECT_EQ(trns ? trns->data.size() : 0u, static_cast<size_t>(c.alpha_count));

        scoped_animation doc;
        ASSERT_EQ(png_indexed_load(path.c_str(), doc.get()), 1);
        ASSERT_EQ(doc->group_count, 1);
        EXPECT_STREQ(doc->groups[0].name, "[no group]");
        ASSERT_EQ(doc->groups[0].frame_count, 1);
        // The getters below describe the bound image. Without this call they could report the
        // image that was saved instead of the one that was loaded.
        anim_bind_frame(doc.get(), 0, 0);
        ASSERT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
        EXPECT_EQ(zarn_api.get_width(), width);
        EXPECT_EQ(zarn_api.get_height(), height);
        EXPECT_EQ(image_bytes(), indices);
        EXPECT_EQ(bound_palette(), c.loaded);

        rgba_palette entries[256];
        // The loader for palettes alone must return the extended palette too, as the black entries
        // are now part of the file.
        EXPECT_EQ(png_palette_load(path.c_str(), entries), static_cast<int>(c.loaded.size()));
        EXPECT_TRUE(std::equal(c.loaded.begin(), c.loaded.end(), entries));
    }
}

TEST(png_indexed, a_loaded_frame_has_the_properties_of_a_still_picture)
{
    temp_dir dir;
    const std::string path = dir.file("still.png");
    scoped_image frame(9, 6, frame_indices(9, 6, 16), ramp_palette(16));
    ASSERT_EQ(png_indexed_save(path.c_str()), 1);
    scoped_animation doc;
    ASSERT_EQ(png_indexed_load(path.c_str(), doc.get()), 1);
    const prop_list *props = &doc->groups[0].frames[0].props;
    struct {
        const char *name;
        int32_t type;
        // Every value is compared through the integer member, so the float Duration is given by
        // its bit pattern.
        int32_t value;
    } expected[] = {{"Duration", PROP_FLOAT, static_cast<int32_t>(float_bits(0.f))},
                    {"Origin X", PROP_INTEGER, 4},
                    {"Origin Y", PROP_INTEGER, 3}};
    // The properties are compared by position, so their order counts as well. The origin is the
    // middle rounded down: 9 / 2 = 4 and 6 / 2 = 3.
    ASSERT_EQ(props->count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(props->entries[i].name, expected[i].name);
        EXPECT_EQ(props->entries[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(props->entries[i].value.i, expected[i].value) << expected[i].name;
    }
}

// What other programs see: index 255 transparent, everything else opaque.
TEST(png_indexed, the_transparent_index_is_transparent_to_other_readers)
{
    temp_dir dir;
    const std::string path = dir.file("sprite.png");
    const int width = 16, height = 8;
    std::vector<uint8_t> indices = frame_indices(width, height, 256);
    std::fill(indices.begin(), indices.begin() + width, 255); // a transparent top row
    scoped_image frame(width, height, indices, quake_like_palette());
    ASSERT_EQ(png_indexed_save(path.c_str()), 1);

    // Decoded by libpng with its own palette expansion, so the result does not depend on the
    // reader under test.
    const std::vector<uint8_t> rgba = decode_rgba(read_bytes(path));
    // Stops here on a wrong size, because the loop indexes four bytes for each pixel.
    ASSERT_EQ(rgba.size(), indices.size() * 4);
    const std::vector<rgba_palette> palette = quake_like_palette();
    for (size_t i = 0; i < indices.size(); ++i) {
        const rgba_palette &e = palette[indices[i]];
        const rgba_palette seen = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
        EXPECT_EQ(seen.alpha, indices[i] == 255 ? 0 : 255) << "pixel " << i;
        EXPECT_TRUE(seen.red == e.red && seen.green == e.green && seen.blue == e.blue)
            << "pixel " << i;
    }
}

TEST(png_indexed, imagemagick_sees_the_transparent_index_as_transparent)
{
    // The shell returns a nonzero status when the command is not found. The test is then skipped,
    // as the tool is optional.
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    temp_dir dir;
    const std::string path = dir.file("sprite.png");
    const int width = 8, height = 4;
    std::vector<uint8_t> indices = frame_indices(width, height, 200);
    // The indices so far end at 199, so these three pixels are the only ones that use the
    // transparent entry.
    indices[3] = indices[17] = indices[31] = 255;
    scoped_image frame(width, height, indices, quake_like_palette());
    ASSERT_EQ(png_indexed_save(path.c_str()), 1);

    const std::string alpha = dir.file("alpha.gray");
    // Writes the alpha channel as raw grey bytes without a header, so the file must be exactly 8 *
    // 4 = 32 bytes, one for each pixel.
    const std::string command =
        "convert '" + path + "' -alpha extract -depth 8 'gray:" + alpha + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<uint8_t> expected(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        expected[i] = indices[i] == 255 ? 0 : 255;
    EXPECT_EQ(read_bytes(alpha), expected);
}

TEST(png_indexed, only_paletted_images_are_written)
{
    temp_dir dir;
    for (int format : {ZARN_PIXEL_RGB, ZARN_PIXEL_RGBA, ZARN_PIXEL_BGRA, ZARN_PIXEL_LUMINANCE}) {
        SCOPED_TRACE(format);
        // format >> 3 serves as the number of bytes per pixel when sizing the data.
        scoped_image picture(4, 4, format, pattern_bytes(4 * 4 * (format >> 3)));
        EXPECT_FALSE(png_indexed_applies());
        EXPECT_EQ(png_indexed_save(dir.file("rgb.png").c_str()), 0);
        EXPECT_EQ(zarn_api.get_format(), format); // asking changed nothing
    }
    // Checked after all formats, so that a save which returns 0 but leaves an empty or partial
    // file is noticed.
    EXPECT_TRUE(list_dir(dir.path()).empty());
}

// ---- files written by others

TEST(png_indexed_load, every_bit_depth_and_interlacing_keeps_the_stored_indices)
{
    // Where the highest index lies beyond the palette, the missing entries must be added on
    // loading: 5 colours with indices up to 15 become 16 entries. The row with 200 colours must
    // stay at 200, so the palette is not simply filled up to what the bit depth allows.
    struct {
        int bit_depth;
        int palette_count;
        int highest_index; // beyond the palette: black entries come in
    } depths[] = {{1, 2, 1}, {2, 3, 3}, {4, 16, 15}, {4, 5, 15}, {8, 200, 199}, {8, 7, 255}};
    const int width = 13, height = 9;
    for (const auto &d : depths) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(::testing::Message() << d.bit_depth << "-bit, " << d.palette_count
                                              << " colours, interlaced " << interlaced);
            png_picture picture;
            picture.width = width;
            picture.height = height;
            picture.bit_depth = d.bit_depth;
            picture.interlaced = interlaced;
            // In the 8-bit case with 7 colours, index 255 does occur among the 117 pixels: pixel
            // 83 gets 83 * 37 = 3071, which is 255 modulo 256. The palette therefore has to grow
            // to 256 entries.
            picture.samples = frame_indices(width, height, d.highest_index + 1);
            picture.palette = ramp_palette(d.palette_count);
            // tRNS shorter than the palette: the rest stay opaque.
            picture.palette[0].alpha = 0;
            picture.alpha_count = 1;
            if (d.palette_count > 1) {
                picture.palette[1].alpha = 128;
                picture.alpha_count = 2;
            }
            temp_dir dir;
            const std::string path = dir.file("other.png");
            write_bytes(path, encode_png(picture));

            scoped_animation doc;
            ASSERT_EQ(png_indexed_load(path.c_str(), doc.get()), 1);
            anim_bind_frame(doc.get(), 0, 0);
            ASSERT_EQ(zarn_api.get_format(), ZARN_PIXEL_INDEX);
            ASSERT_EQ(zarn_api.get_width(), width);
            ASSERT_EQ(zarn_api.get_height(), height);
            EXPECT_EQ(image_bytes(), picture.samples);
            EXPECT_EQ(bound_palette(),
                      padded(picture.palette, std::max(d.palette_count, d.highest_index + 1)));

            rgba_palette entries[256];
            // Loading the palette alone reports the entries stored in the file and adds no black
            // ones, unlike the load of the whole image above.
            ASSERT_EQ(png_palette_load(path.c_str(), entries), d.palette_count);
            EXPECT_TRUE(std::equal(picture.palette.begin(), picture.palette.end(), entries));
        }
    }
}

std::vector<uint8_t> plain_png(int colour_type)
{
    png_picture picture;
    picture.width = 5;
    picture.height = 3;
    picture.colour_type = colour_type;
    picture.samples = pattern_bytes(5 * 3 * channels_of(colour_type));
    return encode_png(picture);
}

// A result of 0 says that the file is not for this reader, so another one can try it. That differs
// from -1, the answer for a paletted PNG that is damaged.
TEST(png_indexed_load, other_files_are_left_to_other_readers)
{
    temp_dir dir;
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"rgb.png", plain_png(PNG_COLOR_TYPE_RGB)},
        {"rgba.png", plain_png(PNG_COLOR_TYPE_RGBA)},
        {"grey.png", plain_png(PNG_COLOR_TYPE_GRAY)},
        {"grey_alpha.png", plain_png(PNG_COLOR_TYPE_GRAY_ALPHA)},
        {"signature_only.png", signature},
        {"empty.png", {}},
        {"text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}},
    };
    for (const auto &f : files)
        write_bytes(dir.file(f.name), f.bytes);
    std::filesystem::create_directory(dir.path() / "folder.png");
    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0); // must not wait for a writer

    // These names are no regular files, so they are added apart from those written above.
    std::vector<std::string> names = {"folder.png", "fifo.png", "missing.png"};
    for (const auto &f : files)
        names.push_back(f.name);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        // A new document for each file, so that one failure does not hide or cause another.
        filled_doc doc;
        EXPECT_EQ(png_indexed_load(dir.file(name).c_str(), doc.doc.get()), 0);
        EXPECT_TRUE(doc.untouched());
        rgba_palette entries[256];
        EXPECT_EQ(png_palette_load(dir.file(name).c_str(), entries), 0);
    }
}

// Damages a good file in one way at a time. Since its signature and colour type still mark it as a
// paletted PNG, the answer must be -1 and not 0.
TEST(png_indexed_load, a_damaged_paletted_png_is_refused_and_the_document_kept)
{
    png_picture picture;
    picture.width = 40;
    picture.height = 30;
    picture.samples = pattern_bytes(40 * 30);
    picture.palette = quake_like_palette();
    const std::vector<uint8_t> good = encode_png(picture);
    const std::vector<png_chunk> chunks = chunks_of(good);
    // The positions used by the helpers below depend on this chunk order. No tRNS comes between
    // PLTE and IDAT because alpha_count was left at 0.
    ASSERT_EQ(chunks[0].type, "IHDR");
    ASSERT_EQ(chunks[1].type, "PLTE");
    ASSERT_EQ(chunks[2].type, "IDAT");
    // Signature, whole IHDR chunk and whole PLTE chunk: 8 + 25 + 12 + 768 = 813 with the 256
    // colours used here.
    const size_t idat_start = 8 + 12 + 13 + 12 + chunks[1].data.size();
    ASSERT_GT(chunks[2].data.size(), 100u);

    // Replaces the header and keeps the other chunks. assemble computes a matching CRC, so the
    // file is refused for the header values and not for a checksum.
    auto with_header = [&](uint32_t width, uint32_t height, uint8_t bit_depth) {
        std::vector<png_chunk> changed = chunks;
        std::vector<uint8_t> &ihdr = changed[0].data;
        ihdr.clear();
        put_be32(ihdr, width);
        put_be32(ihdr, height);
        ihdr.insert(ihdr.end(), {bit_depth, PNG_COLOR_TYPE_PALETTE, 0, 0, 0});
        return assemble(changed);
    };
    auto without_palette = [&] {
        std::vector<png_chunk> changed = chunks;
        changed.erase(changed.begin() + 1);
        return assemble(changed);
    };
    // Overwrites the first data bytes and leaves the length as it was. start must fit into the
    // data, which the check for more than 100 bytes ensures.
    auto with_data_start = [&](std::vector<uint8_t> start) {
        std::vector<png_chunk> changed = chunks;
        std::copy(start.begin(), start.end(), changed[2].data.begin());
        return assemble(changed);
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    auto crc_flipped = [&] {
        std::vector<uint8_t> bytes = good;
        // Skips the 8 bytes of length and type and then the data, which leads to the first CRC
        // byte. One changed bit there leaves the image data itself intact.
        bytes[idat_start + 8 + chunks[2].data.size()] ^= 0x01;
        return bytes;
    };

    // 33 is the end of the header chunk, and 33 + 8 + 100 leaves 100 of the 768 palette bytes. A
    // picture with sides of 16384 would need 268435456 pixels, far more than the data of a 40 by
    // 30 picture can fill.
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut after the header", cut(33)},
        {"cut inside the palette", cut(33 + 8 + 100)},
        {"cut inside the image data", cut(idat_start + 8 + chunks[2].data.size() / 2)},
        {"cut before the image data", cut(idat_start)},
        {"image data CRC wrong", crc_flipped()},
        {"image data not a zlib stream", with_data_start({0xff, 0xff})},
        {"no palette", without_palette()},
        {"wider than 16384", with_header(16385, 30, 8)},
        {"huge sides, little data", with_header(16384, 16384, 8)},
        {"bit depth 3", with_header(40, 30, 3)},
        {"zero height", with_header(40, 0, 8)},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("damaged.png");
        write_bytes(path, c.bytes);
        filled_doc doc;
        EXPECT_EQ(png_indexed_load(path.c_str(), doc.doc.get()), -1);
        EXPECT_TRUE(doc.untouched());
    }
}

// ---- failed saves

std::vector<uint8_t> noise(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The fixed start value gives the same bytes on each run. Bits 16 to 23 of the state are used:
    // the first state is 1103527590, which gives 198.
    uint32_t x = 1;
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    return bytes;
}

TEST(png_indexed_save, a_failed_write_keeps_the_old_file_and_the_reason)
{
    struct {
        const char *name;
        int side;           // of a noise image, which no compression shrinks
        // A write beyond the process's file size limit fails with EFBIG, which lets the test
        // produce a write error without filling a disk. For side 40 the 1600 pixels and 768
        // palette bytes alone exceed 1000.
        rlim_t size_limit;  // 0: none
        const char *target; // in the test's folder
        int expected_errno;
    } cases[] = {
        // Fails while libpng writes.
        {"disk full while writing", 256, 4096, "old.png", EFBIG},
        // Small enough to sit in the stream's buffer: fails only when flushed.
        {"disk full when flushed", 40, 1000, "old.png", EFBIG},
        {"no such folder", 8, 0, "missing/old.png", ENOENT},
    };
    const std::vector<uint8_t> old(50, 'o');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string target = dir.file(c.target);
        write_bytes(dir.file("old.png"), old);
        scoped_image frame(c.side, c.side, noise(size_t(c.side) * c.side), quake_like_palette());
        // Cleared so that a value left by earlier calls cannot pass for the reason of this
        // failure. The save has to keep the first error even if it tidies up afterwards.
        errno = 0;
        auto save = [&] { return png_indexed_save(target.c_str()) == 1; };
        const bool saved = c.size_limit ? with_file_size_limit(c.size_limit, save) : save();
        EXPECT_FALSE(saved);
        EXPECT_EQ(errno, c.expected_errno) << std::strerror(errno);
        // The old contents must survive a save that had already begun to write, so the target may
        // not be cut short before the new file is complete.
        EXPECT_EQ(read_bytes(dir.file("old.png")), old);
        // Also shows that no partly written file stays behind and that the missing folder is not
        // created.
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"old.png"});
    }
}

} // namespace
