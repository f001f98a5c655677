#include "formats/quake/exact_match.h"

#include "formats/quake/palette.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace zarn {
namespace {

// Colour → index, open addressing. A batch of pictures shares most of its
// colours, so one cache serves all the jobs a thread takes.
class colour_cache {
  public:
    explicit colour_cache(const match_rule &rule) : rule_(rule), keys_(slots, empty), found_(slots)
    {
    }

    uint8_t index_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        bool transparent = a == 0 && rule_.keep_transparent;
        uint32_t key = uint32_t{r} << 16 | uint32_t{g} << 8 | b | (transparent ? 1u << 24 : 0u);
        uint32_t slot = (key * 2654435761u) >> (32 - slot_bits);
        while (keys_[slot] != empty && keys_[slot] != key)
            slot = (slot + 1) & (slots - 1);
        if (keys_[slot] == key)
            return found_[slot];
        if (used_ >= slots / 2) { // keep probes short: start afresh
            std::fill(keys_.begin(), keys_.end(), empty);
            used_ = 0;
            return index_of(r, g, b, a);
        }
        ++used_;
        keys_[slot] = key;
        found_[slot] = static_cast<uint8_t>(nearest_allowed_colour(
            rule_.palette, rule_.count, rule_.allowed.data(), r, g, b, transparent ? 0 : 255));
        return found_[slot];
    }

  private:
    static constexpr uint32_t empty = 0xFFFFFFFFu;
    static constexpr int slot_bits = 17;
    static constexpr uint32_t slots = 1u << slot_bits;
    const match_rule &rule_;
    std::vector<uint32_t> keys_;
    std::vector<uint8_t> found_;
    uint32_t used_ = 0;
};

void run_job(const match_job &job, colour_cache &cache)
{
    const uint8_t *p = job.rgba;
    for (size_t i = 0; i < job.pixels; ++i, p += 4)
        job.indices[i] = cache.index_of(p[0], p[1], p[2], p[3]);
}

} // namespace

match_rule opaque_rule(const rgba_palette *palette, int count)
{
    match_rule rule;
    rule.palette = palette;
    rule.count = count;
    for (int i = 0; i < count && i < 256; ++i)
        rule.allowed[static_cast<size_t>(i)] = palette[i].alpha != 0;
    return rule;
}

void match_exactly(const std::vector<match_job> &jobs, const match_rule &rule, unsigned threads)
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    size_t total = 0;
    for (const match_job &job : jobs)
        total += job.pixels;
    // Below a few hundred thousand pixels a thread costs more than it saves.
    threads = static_cast<unsigned>(std::min<size_t>(threads, total / 200000 + 1));
    std::atomic<size_t> next{0};
    auto work = [&] {
        colour_cache cache(rule);
        for (size_t j; (j = next.fetch_add(1)) < jobs.size();)
            run_job(jobs[j], cache);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
        t.join();
}

} // namespace zarn
