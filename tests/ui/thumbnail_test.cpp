#include "ui/thumbnail.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace zarn;

namespace {

thumbnail_source indexed(int width, int height, std::vector<uint8_t> indices)
{
    thumbnail_source s;
    s.width = width;
    s.height = height;
    s.indices = std::move(indices);
    s.palette.assign(256, 0xFF000000u);
    s.palette[1] = 0xFFFF0000u;
    s.palette[2] = 0xFF0000FFu;
    s.palette[255] = 0x009F5B53u; // Quake's pink, see-through
    s.palette_transparent = true;
    return s;
}

TEST(thumbnail, small_art_is_enlarged_by_whole_steps_and_keeps_its_see_through_pixels)
{
    // 3 x 2 in a box of 8: factor 2, pixel for pixel.
    thumbnail t = make_thumbnail(indexed(3, 2, {1, 2, 255, 255, 1, 2}), 8);
    ASSERT_EQ(t.width, 6);
    ASSERT_EQ(t.height, 4);
    EXPECT_EQ(t.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(t.pixels[1], 0xFFFF0000u);
    EXPECT_EQ(t.pixels[2], 0xFF0000FFu);
    EXPECT_EQ(t.pixels[4], 0u); // index 255 of a palette with a clear entry
    EXPECT_EQ(t.pixels[3 * 6 + 5], 0xFF0000FFu);

    // The clear entry decides, wherever it is: a paletted PNG's is often 0,
    // and its index 255 is a colour like any other.
    thumbnail_source png = indexed(2, 1, {0, 255});
    png.palette[0] = 0x00000000u;
    png.palette[255] = 0xFF9F5B53u;
    thumbnail t_png = make_thumbnail(png, 2);
    EXPECT_EQ(t_png.pixels, (std::vector<uint32_t>{0u, 0xFF9F5B53u}));
}

TEST(thumbnail, large_art_is_averaged_down_with_see_through_pixels_weighing_nothing)
{
    // 4 x 2: left half red and clear in turn, right half blue; box of 2.
    thumbnail t = make_thumbnail(indexed(4, 2, {1, 255, 2, 2, 255, 1, 2, 2}), 2);
    ASSERT_EQ(t.width, 2);
    ASSERT_EQ(t.height, 1);
    EXPECT_EQ(t.pixels[0], 0x7FFF0000u); // half covered, colour untouched by the clear ones
    EXPECT_EQ(t.pixels[1], 0xFF0000FFu);

    // True colour keeps its own alpha; a huge picture costs a bounded number of samples.
    thumbnail_source big;
    big.width = 4000;
    big.height = 1000;
    big.colours.assign(size_t{4000} * 1000, 0x80102030u);
    t = make_thumbnail(big, 64);
    EXPECT_EQ(t.width, 64);
    EXPECT_EQ(t.height, 16);
    EXPECT_EQ(t.pixels[5], 0x80102030u);
}

TEST(thumbnail, sources_that_do_not_hold_their_pixels_give_nothing)
{
    EXPECT_TRUE(make_thumbnail(indexed(3, 2, {1, 2}), 8).pixels.empty());
    EXPECT_TRUE(make_thumbnail(thumbnail_source{}, 8).pixels.empty());
    EXPECT_TRUE(make_thumbnail(indexed(1, 1, {1}), 0).pixels.empty());
}

TEST(thumbnail_queue, delivers_each_request_and_none_of_a_cancelled_generation)
{
    std::mutex m;
    std::condition_variable done;
    std::vector<std::pair<uint64_t, int>> got;
    thumbnail_queue q(4, [&](uint64_t generation, int key, thumbnail t) {
        EXPECT_EQ(t.width, 4);
        std::lock_guard lock(m);
        got.emplace_back(generation, key);
        done.notify_all();
    });
    auto source = std::make_shared<const thumbnail_source>(indexed(1, 1, {1}));
    const uint64_t first = q.generation();
    q.submit(1, source);
    {
        std::unique_lock lock(m);
        done.wait(lock, [&] { return got.size() == 1; });
    }
    EXPECT_EQ(got[0], std::make_pair(first, 1));

    const uint64_t second = q.cancel_pending();
    EXPECT_GT(second, first);
    for (int key = 2; key < 6; ++key)
        q.submit(key, source);
    std::unique_lock lock(m);
    done.wait(lock, [&] { return got.size() == 5; });
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i].first, second);
}

} // namespace
