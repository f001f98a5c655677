// The undo snapshot (a deep copy of the document) and the colour matching of
// every Quake writer, against plain memcpy and DevIL's own quantiser.
#include "bench_support.h"

#include "doc/animation.h"
#include "formats/quake/game_palette.h"
#include "formats/quake/palette.h"
#include "imaging/host_api.h"

#include <IL/il.h>

#include <cstring>

namespace {

using namespace zarn::bench;

// The fixed seed gives the same bytes on every run. Bits 16 to 23 are taken because the low bits
// of such a generator repeat after short periods.
std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = 12345;
    for (auto &b : bytes) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// Leaves the new image current, which the conversions timed below rely on: neither is told which
// image to work on. The caller deletes it.
uint32_t make_rgb_image(int width, int height, const std::vector<uint8_t> &pixels)
{
    uint32_t image = zarn_api.gen_image();
    zarn_api.convert(ZARN_PIXEL_RGB);
    zarn_api.enlarge_canvas(width, height);
    zarn_api.set_data(pixels.data());
    return image;
}

// 50 MB of pixels: 50 frames of 512 × 512 RGBA in 5 groups.
void anim_copy_50mb(benchmark::State &state)
{
    scoped_animation doc;
    std::vector<uint8_t> pixels = pattern(512 * 512 * 4);
    size_t total = 0;
    for (int g = 0; g < 5; ++g) {
        anim_group *group = anim_append_group(doc.get(), "group");
        group_set_frame_count(group, 10);
        for (int f = 0; f < 10; ++f) {
            // The calls that follow name no frame; they fill the one bound here.
            anim_bind_frame(doc.get(), g, f);
            zarn_api.convert(ZARN_PIXEL_RGBA);
            zarn_api.enlarge_canvas(512, 512);
            zarn_api.set_data(pixels.data());
            total += pixels.size();
        }
    }
    // Both buffers are filled before timing, so the memcpy touches pages already in memory, while
    // anim_copy also pays for its own allocations.
    std::vector<uint8_t> source(total, 1), target(total);
    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        // Lives until the end of the iteration, after both clocks are read, so freeing the copy
        // counts for neither side.
        scoped_animation copy;
        anim_copy(doc.get(), copy.get());
        double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);

        start = clock::now();
        std::memcpy(target.data(), source.data(), total);
        benchmark::DoNotOptimize(target.data());
        t.baseline += seconds_since(start);
    }
    t.report(state, 2.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(anim_copy_50mb)->UseManualTime()->Unit(benchmark::kMillisecond);

void remap_1024_rgb(benchmark::State &state)
{
    std::vector<uint8_t> pixels = pattern(1024 * 1024 * 3);
    ratio_timer t;
    for (auto _ : state) {
        uint32_t image = make_rgb_image(1024, 1024, pixels);
        auto start = clock::now();
        remap_to_palette(game_palette(), 256);
        double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);
        zarn_api.delete_image(image);

        // A second image from the same pixels, since the remap has already changed the first in
        // place. Making and deleting the images stays outside both timings.
        image = make_rgb_image(1024, 1024, pixels);
        start = clock::now();
        ilConvertImage(IL_COLOUR_INDEX, IL_UNSIGNED_BYTE);
        t.baseline += seconds_since(start);
        zarn_api.delete_image(image);
    }
    // The goal is only reported beside the ratio; nothing fails when the ratio exceeds it.
    t.report(state, 2.0);
}
BENCHMARK(remap_1024_rgb)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
