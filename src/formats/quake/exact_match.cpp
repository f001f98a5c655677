#include "formats/quake/exact_match.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace zarn {
namespace {

// The entries a visible pixel may take that can be nearest to some colour
// of each 8 × 8 × 8 cell of the colour cube: an entry whose nearest point of
// the cell lies farther than some entry's farthest point never wins there.
// Searching these few gives exactly what a search of all those entries
// gives, ties and the rule about black included, since every entry that
// ties for nearest is among them. One thread builds cells as it meets them;
// for several, all are built first (by all of them), so that they only read.
class cell_candidates {
  public:
    explicit cell_candidates(const colour_rule &rule)
        : count_(rule.count()), lists_(cells), built_(cells)
    {
        std::copy(rule.palette(), rule.palette() + count_, palette_);
        std::copy(rule.visible_entries(), rule.visible_entries() + count_, visible_);
    }

    // Whether these cells are those of `rule`'s palette and visible entries.
    bool serve(const colour_rule &rule) const
    {
        return rule.count() == count_ &&
               std::equal(visible_, visible_ + count_, rule.visible_entries()) &&
               std::memcmp(palette_, rule.palette(),
                           sizeof(rgba_palette) * static_cast<size_t>(count_)) == 0;
    }

    void build_all(unsigned threads)
    {
        auto work = [this, threads](unsigned first) {
            for (uint32_t cell = first; cell < cells; cell += threads)
                build(cell);
        };
        std::vector<std::thread> helpers;
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(work, t);
        work(0);
        for (std::thread &t : helpers)
            t.join();
        all_built_ = true;
    }

    uint8_t nearest(uint8_t r, uint8_t g, uint8_t b)
    {
        uint32_t cell = uint32_t{r} >> 3 << 10 | uint32_t{g} >> 3 << 5 | uint32_t{b} >> 3;
        if (!all_built_ && !built_[cell]) {
            build(cell);
            built_[cell] = 1;
        }
        return static_cast<uint8_t>(nearest_entry(palette_, lists_[cell], r, g, b));
    }

  private:
    static constexpr uint32_t cells = 1u << 15;

    static int32_t farthest(int value, int low)
    {
        int32_t a = value - low, b = value - (low + 7);
        return std::max(a * a, b * b);
    }
    static int32_t nearest_point(int value, int low)
    {
        int32_t d = value < low ? low - value : value > low + 7 ? value - (low + 7) : 0;
        return d * d;
    }

    void build(uint32_t cell)
    {
        int lr = static_cast<int>(cell >> 10 & 31) << 3;
        int lg = static_cast<int>(cell >> 5 & 31) << 3;
        int lb = static_cast<int>(cell & 31) << 3;
        const int count = count_;
        const bool *visible = visible_;
        int32_t bound = INT32_MAX;
        for (int i = 0; i < count; ++i)
            if (visible[i]) {
                const rgba_palette &e = palette_[i];
                bound = std::min(bound, farthest(e.red, lr) + farthest(e.green, lg) +
                                            farthest(e.blue, lb));
            }
        std::vector<uint8_t> &list = lists_[cell];
        for (int i = 0; i < count; ++i) {
            const rgba_palette &e = palette_[i];
            if (visible[i] &&
                nearest_point(e.red, lr) + nearest_point(e.green, lg) + nearest_point(e.blue, lb) <=
                    bound)
                list.push_back(static_cast<uint8_t>(i));
        }
    }

    int count_;
    rgba_palette palette_[256] = {};
    bool visible_[256] = {};
    std::vector<std::vector<uint8_t>> lists_;
    std::vector<uint8_t> built_;
    bool all_built_ = false;
};

// The cells of the palette last matched to with several threads, built by
// all of them: a batch matches picture after picture to the same palette,
// and building every cell costs about what matching a picture of a million
// pixels does. Once built they are only read, by any number of threads. A
// single thread on another palette builds cells of its own as it meets them
// (a small picture needs few).
std::shared_ptr<cell_candidates> candidates_for(const colour_rule &rule, unsigned threads)
{
    static std::mutex lock;
    static std::shared_ptr<cell_candidates> last;
    std::lock_guard held(lock);
    if (last && last->serve(rule))
        return last;
    auto made = std::make_shared<cell_candidates>(rule);
    if (threads <= 1)
        return made;
    made->build_all(threads);
    last = made;
    return made;
}

// Colour → index, open addressing. A batch of pictures shares most of its
// colours, so one cache serves all the jobs a thread takes.
class colour_cache {
  public:
    colour_cache(const colour_rule &rule, cell_candidates &candidates)
        : rule_(rule), candidates_(candidates), keys_(slots, empty), found_(slots)
    {
    }

    uint8_t index_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        // All a see-through pixel's colour decides is nothing: one key for all.
        bool see_through = rule_.see_through(a);
        uint32_t key = see_through ? 1u << 24 : uint32_t{r} << 16 | uint32_t{g} << 8 | b;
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
        found_[slot] = see_through ? static_cast<uint8_t>(rule_.see_through_index())
                                   : candidates_.nearest(r, g, b);
        return found_[slot];
    }

  private:
    static constexpr uint32_t empty = 0xFFFFFFFFu;
    static constexpr int slot_bits = 17;
    static constexpr uint32_t slots = 1u << slot_bits;
    const colour_rule &rule_;
    cell_candidates &candidates_;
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

void match_exactly(const std::vector<match_job> &jobs, const colour_rule &rule, unsigned threads)
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    size_t total = 0;
    for (const match_job &job : jobs)
        total += job.pixels;
    // Below a few hundred thousand pixels a thread costs more than it saves.
    threads = static_cast<unsigned>(std::min<size_t>(threads, total / 200000 + 1));
    const std::shared_ptr<cell_candidates> shared = candidates_for(rule, threads);
    cell_candidates &candidates = *shared;
    // A large picture is shared out in pieces, so that every thread matches
    // rather than one thread the whole of a single picture.
    constexpr size_t piece = size_t{1} << 16;
    std::vector<match_job> pieces;
    for (const match_job &job : jobs)
        for (size_t at = 0; at < job.pixels; at += piece)
            pieces.push_back(
                {job.rgba + at * 4, std::min(piece, job.pixels - at), job.indices + at});
    std::atomic<size_t> next{0};
    auto work = [&] {
        colour_cache cache(rule, candidates);
        for (size_t j; (j = next.fetch_add(1)) < pieces.size();)
            run_job(pieces[j], cache);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
        t.join();
}

} // namespace zarn
