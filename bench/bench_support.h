#pragma once
// Every benchmark times its subject and a baseline doing the same I/O or
// copying in the same run, and reports the subject's time (manual time) with
// the ratio subject / baseline and its goal as counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::bench {

using clock = std::chrono::steady_clock;

inline double seconds_since(clock::time_point start)
{
    return std::chrono::duration<double>(clock::now() - start).count();
}

// Accumulates subject and baseline times over the iterations of one state.
struct ratio_timer {
    double subject = 0, baseline = 0;
    void report(benchmark::State &state, double goal)
    {
        state.counters["baseline_ms"] = benchmark::Counter(baseline * 1e3 / state.iterations());
        state.counters["ratio"] = baseline > 0 ? subject / baseline : 0;
        state.counters["goal"] = goal;
    }
};

std::string temp_folder();
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_file(const std::string &path);
// A WAD2 of `count` mip textures of 64 × 64 with their four levels, then the
// directory; the size of every level read, in file order.
std::vector<uint8_t> make_wad(std::vector<size_t> &level_sizes, int count = 2000);

} // namespace zarn::bench
