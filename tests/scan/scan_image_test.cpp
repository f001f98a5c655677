// Frames as scanners send them, gathered into 8-bit RGBA, fed in awkward
// pieces so a line never arrives whole.
#include "scan/scan_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zarn;

namespace {

void feed(scan_assembler &a, const std::vector<uint8_t> &bytes, size_t piece)
{
    for (size_t i = 0; i < bytes.size(); i += piece)
        a.add(bytes.data() + i, std::min(piece, bytes.size() - i));
}

std::vector<uint8_t> pixel(const clipboard_picture &p, int x, int y)
{
    const uint8_t *at = p.rgba.data() + (static_cast<size_t>(y) * p.width + x) * 4;
    return {at[0], at[1], at[2], at[3]};
}

} // namespace

TEST(scan_image, grey_line_art_reads_a_set_bit_as_black_and_skips_line_padding)
{
    scan_assembler a;
    // 10 pixels in 2 bytes, padded to 3 bytes a line.
    ASSERT_TRUE(a.begin({scan_frame_format::grey, 3, 10, 2, 1}));
    feed(a, {0b10000000, 0b01000000, 0xFF, 0x00, 0x00, 0xFF}, 1);
    clipboard_picture p = a.picture();
    ASSERT_EQ(p.width, 10);
    ASSERT_EQ(p.height, 2);
    EXPECT_FALSE(p.has_alpha);
    EXPECT_EQ(pixel(p, 0, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 1, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(p, 9, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 8, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(p, 9, 1), (std::vector<uint8_t>{255, 255, 255, 255})) << "the padding byte is not pixel data";
}

TEST(scan_image, sixteen_bit_rgb_keeps_the_high_byte_of_each_native_sample)
{
    scan_assembler a;
    ASSERT_TRUE(a.begin({scan_frame_format::rgb, 12, 2, 1, 16}));
    const uint16_t samples[6] = {0x1234, 0xABCD, 0x00FF, 0xFF00, 0x8001, 0x7FFF};
    std::vector<uint8_t> bytes(12);
    std::memcpy(bytes.data(), samples, 12);
    feed(a, bytes, 5);
    clipboard_picture p = a.picture();
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 1);
    EXPECT_EQ(pixel(p, 0, 0), (std::vector<uint8_t>{0x12, 0xAB, 0x00, 255}));
    EXPECT_EQ(pixel(p, 1, 0), (std::vector<uint8_t>{0xFF, 0x80, 0x7F, 255}));
}

TEST(scan_image, three_passes_in_any_order_fill_one_channel_each)
{
    scan_assembler a;
    ASSERT_TRUE(a.begin({scan_frame_format::blue, 2, 2, 2, 8}));
    feed(a, {1, 2, 3, 4}, 3);
    ASSERT_TRUE(a.begin({scan_frame_format::red, 2, 2, 2, 8}));
    feed(a, {10, 20, 30, 40}, 4);
    ASSERT_TRUE(a.begin({scan_frame_format::green, 2, 2, 2, 8}));
    feed(a, {100, 110, 120, 130, 99, 99}, 1); // a line more than announced
    EXPECT_FALSE(a.begin({scan_frame_format::green, 3, 3, 2, 8})) << "a pass of another width";
    clipboard_picture p = a.picture();
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(pixel(p, 0, 0), (std::vector<uint8_t>{10, 100, 1, 255}));
    EXPECT_EQ(pixel(p, 1, 1), (std::vector<uint8_t>{40, 130, 4, 255}));
}

TEST(scan_image, an_unknown_line_count_grows_with_the_data_and_drops_a_partial_line)
{
    scan_assembler a;
    ASSERT_TRUE(a.begin({scan_frame_format::grey, 2, 2, -1, 8}));
    EXPECT_EQ(a.expected(), 0u);
    feed(a, {1, 2, 3, 4, 5, 6, 7}, 2);
    clipboard_picture p = a.picture();
    ASSERT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 3);
    EXPECT_EQ(pixel(p, 1, 2), (std::vector<uint8_t>{6, 6, 6, 255}));
}

TEST(scan_image, formats_it_cannot_hold_are_refused)
{
    scan_assembler a;
    EXPECT_FALSE(a.begin({scan_frame_format::grey, 4, 4, 1, 4}));
    EXPECT_FALSE(a.begin({scan_frame_format::rgb, 5, 2, 1, 8})) << "a line shorter than its pixels";
    EXPECT_FALSE(a.begin({scan_frame_format::grey, 0, 0, 1, 8}));
    a.add(reinterpret_cast<const uint8_t *>("abcd"), 4);
    EXPECT_EQ(a.picture().width, 0);
}
