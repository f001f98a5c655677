// The painting tools on a 1,024 × 1,024 frame held in DevIL and reached
// through the image handle: a fill of the whole frame against a memset of
// its bytes, and a stroke of 1,000 brush segments against a memcpy of them.
#include "bench_support.h"

#include "doc/flood_fill.h"
#include "doc/image_ref.h"
#include "doc/paint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace zarn::bench;

constexpr int side = 1024;

// The whole frame is one colour, so every fill repaints all of it: the
// largest area a click of the Fill tool can take. Two values in turn, so no
// fill finds the frame already done.
void fill_1024(benchmark::State &state)
{
    const int format = static_cast<int>(state.range(0));
    image_ref frame = image_ref::create(side, side, format);
    const pixel_buffer pixels = frame.pixels();
    if (pixels.empty()) {
        state.SkipWithError("no frame");
        return;
    }
    const size_t bytes = pixels.stride * static_cast<size_t>(pixels.height);
    std::vector<uint8_t> baseline(bytes);
    const pixel_value values[2] = {pixel_value::rgba(200, 10, 10, 255),
                                   pixel_value::rgba(10, 200, 10, 255)};
    ratio_timer t;
    int turn = 0;
    for (auto _ : state) {
        auto start = clock::now();
        const pixel_rect r = flood_fill(pixels, side / 3, side / 2, values[turn ^= 1]);
        benchmark::DoNotOptimize(r);
        const double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);

        start = clock::now();
        std::memset(baseline.data(), turn, bytes);
        benchmark::DoNotOptimize(baseline.data());
        t.baseline += seconds_since(start);
    }
    // The goal is absolute: a click of the Fill tool answers at once.
    t.report(state, 0);
    state.counters.erase("goal");
    state.counters["goal_ms"] = 20;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(fill_1024)
    ->ArgName("format")
    ->Arg(ZARN_PIXEL_INDEX)
    ->Arg(ZARN_PIXEL_RGBA)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 1,001 pointer positions of a scribble: steps of up to 24 pixels each way,
// as a quick drag gives between two pointer events, kept on the frame.
std::vector<std::pair<int, int>> scribble()
{
    std::vector<std::pair<int, int>> points{{side / 2, side / 2}};
    uint32_t x = 99;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return static_cast<int>((x >> 16) % 49) - 24;
    };
    while (points.size() < 1001) {
        const auto [px, py] = points.back();
        points.push_back(
            {std::clamp(px + next(), 0, side - 1), std::clamp(py + next(), 0, side - 1)});
    }
    return points;
}

// Each segment as a stroke draws it between two pointer events, with the
// rectangle it touched gathered for the repaint and the undo step.
void stroke_1000_segments(benchmark::State &state)
{
    const int brush = static_cast<int>(state.range(0));
    image_ref frame = image_ref::create(side, side, ZARN_PIXEL_RGBA);
    const pixel_buffer pixels = frame.pixels();
    if (pixels.empty()) {
        state.SkipWithError("no frame");
        return;
    }
    const size_t bytes = pixels.stride * static_cast<size_t>(pixels.height);
    std::vector<uint8_t> source(bytes, 3), target(bytes);
    const std::vector<std::pair<int, int>> points = scribble();
    const pixel_value value = pixel_value::rgba(1, 2, 3, 255);
    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        pixel_rect touched;
        for (size_t i = 1; i < points.size(); ++i)
            touched = united(touched, draw_line(pixels, points[i - 1].first, points[i - 1].second,
                                                points[i].first, points[i].second, brush, value));
        benchmark::DoNotOptimize(touched);
        const double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);

        start = clock::now();
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        t.baseline += seconds_since(start);
    }
    // A whole stroke within one repaint of the screen at 60 Hz.
    t.report(state, 0);
    state.counters.erase("goal");
    state.counters["goal_ms"] = 16;
}
BENCHMARK(stroke_1000_segments)
    ->ArgName("brush")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
