/*
 * Scales a picture either directly or through a queue served by one worker thread. Enlarging
 * copies pixels and shrinking averages them, but both read through the same lookup, so palette
 * rules match. The queue's mutex guards the requests, the generation and the stop flag, and is
 * released while scaling and delivering. The worker compares a request's generation again after
 * scaling, so a cancel also reaches the one in progress.
 */
#include "ui/thumbnail.h"

#include <algorithm>

namespace zarn {
namespace {

// The pixel as the game would show it, alpha included.
uint32_t source_pixel(const thumbnail_source &s, size_t i)
{
    if (s.indices.empty())
        return s.colours[i];
    const uint8_t index = s.indices[i];
    const uint32_t entry = index < s.palette.size() ? s.palette[index] : 0;
    // An index past the palette gives opaque black, 0xFF000000; without the second size test it
    // would turn see-through. Any nonzero entry alpha becomes 0xFF.
    return entry >> 24 == 0 && index < s.palette.size() ? 0 : 0xFF000000u | (entry & 0xFFFFFFu);
}

bool usable(const thumbnail_source &s, int side)
{
    if (s.width <= 0 || s.height <= 0 || side <= 0)
        return false;
    const size_t count = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    return s.indices.empty() ? s.colours.size() >= count : s.indices.size() >= count;
}

// At most this many samples a side in each box averaged down: a thumbnail of
// an 8,000-pixel picture costs no more than one of a 256-pixel one.
constexpr int max_samples = 4;

} // namespace

thumbnail make_thumbnail(const thumbnail_source &s, int side)
{
    thumbnail t;
    if (!usable(s, side))
        return t;
    const int longer = std::max(s.width, s.height);
    if (longer <= side) {
        // A 10 × 20 picture in a box of 64 gets 64 / 20 = 3 and becomes 30 × 60.
        const int factor = side / longer;
        t.width = s.width * factor;
        t.height = s.height * factor;
        t.pixels.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                t.pixels[static_cast<size_t>(y) * t.width + x] =
                    source_pixel(s, static_cast<size_t>(y / factor) * s.width + x / factor);
        return t;
    }
    t.width = std::max(1, static_cast<int>(int64_t{s.width} * side / longer));
    // For 1000 × 2 in a box of 64 this is 2 * 64 / 1000 = 0, raised to 1 so that a row remains.
    t.height = std::max(1, static_cast<int>(int64_t{s.height} * side / longer));
    t.pixels.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
    for (int y = 0; y < t.height; ++y) {
        const int y0 = static_cast<int>(int64_t{y} * s.height / t.height);
        const int y1 = std::max(y0 + 1, static_cast<int>(int64_t{y + 1} * s.height / t.height));
        // A span of 32 rows steps by 8 and reads offsets 0, 8, 16 and 24; spans under 8 are read
        // whole.
        const int ystep = std::max(1, (y1 - y0) / max_samples);
        for (int x = 0; x < t.width; ++x) {
            const int x0 = static_cast<int>(int64_t{x} * s.width / t.width);
            const int x1 = std::max(x0 + 1, static_cast<int>(int64_t{x + 1} * s.width / t.width));
            const int xstep = std::max(1, (x1 - x0) / max_samples);
            uint64_t r = 0, g = 0, b = 0, a = 0, samples = 0;
            for (int sy = y0; sy < y1; sy += ystep)
                for (int sx = x0; sx < x1; sx += xstep) {
                    const uint32_t p = source_pixel(s, static_cast<size_t>(sy) * s.width + sx);
                    const uint32_t alpha = p >> 24;
                    // Opaque red beside see-through green gives r / a = 255 with no green, and
                    // alpha 255 / 2 = 127.
                    r += ((p >> 16) & 0xFF) * alpha;
                    g += ((p >> 8) & 0xFF) * alpha;
                    b += (p & 0xFF) * alpha;
                    a += alpha;
                    ++samples;
                }
            uint32_t out = 0;
            if (a > 0)
                out = static_cast<uint32_t>(a / samples) << 24 | static_cast<uint32_t>(r / a) << 16 |
                      static_cast<uint32_t>(g / a) << 8 | static_cast<uint32_t>(b / a);
            t.pixels[static_cast<size_t>(y) * t.width + x] = out;
        }
    }
    return t;
}

// The thread starts in its initializer and uses the other members at once, so `thread_` has to
// stay the last one declared.
thumbnail_queue::thumbnail_queue(int side, deliver_fn deliver)
    : side_(side), deliver_(std::move(deliver)), thread_([this] { run(); })
{
}

thumbnail_queue::~thumbnail_queue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        requests_.clear();
    }
    wake_.notify_all();
    // Waits out a thumbnail in progress, and a delivery already begun, so `deliver` must not
    // destroy the queue from the worker.
    thread_.join();
}

void thumbnail_queue::submit(int key, std::shared_ptr<const thumbnail_source> source)
{
    if (!source)
        return;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({key, generation_, std::move(source)});
    }
    wake_.notify_one();
}

uint64_t thumbnail_queue::cancel_pending()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
    return ++generation_;
}

uint64_t thumbnail_queue::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

size_t thumbnail_queue::pending() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void thumbnail_queue::run()
{
    for (;;) {
        request next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
            if (stopping_)
                return;
            // Taken from the back: keys 1, 2, 3 queued while the worker is busy are made as 3, 2,
            // 1.
            next = std::move(requests_.back());
            requests_.pop_back();
        }
        thumbnail made = make_thumbnail(*next.source, side_);
        {
            // A request cancelled while it was being made is not delivered.
            std::lock_guard lock(mutex_);
            if (stopping_ || next.generation != generation_)
                continue;
        }
        // Runs unlocked, so `deliver` may call back into the queue. A cancel can fall between the
        // check and this call, hence the generation passed along.
        deliver_(next.generation, next.key, std::move(made));
    }
}

} // namespace zarn
