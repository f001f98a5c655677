#pragma once
// Thumbnails of frames for the frame strip and the texture browser. The
// window thread copies a frame's pixels out of the document (a DevIL call it
// may make only while no file operation runs); scaling them and looking the
// colours up in the palette happen on a thread of their own, which never
// touches DevIL or the document.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zarn {

// A frame's own values: an indexed frame's indices and palette, or a
// true-colour frame's colours. Top row first.
struct thumbnail_source {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;     // indexed frames only
    std::vector<uint32_t> palette;    // 0xAARRGGBB; indices past its end read as black
    bool palette_transparent = false; // an entry has alpha 0
    std::vector<uint32_t> colours;    // true colour, 0xAARRGGBB, when `indices` is empty
};

// 0xAARRGGBB, not premultiplied, top row first; empty when the source was.
struct thumbnail {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The source scaled to fit a `side` × `side` box, its aspect kept: a picture
// larger than the box is averaged down (see-through pixels weigh nothing in
// the colour), a smaller one is enlarged by the largest whole factor that
// fits, so pixel art stays sharp. See-through pixels (an indexed pixel whose
// palette entry has alpha 0, a true-colour pixel's alpha) stay see-through.
thumbnail make_thumbnail(const thumbnail_source &source, int side);

// One background thread that makes thumbnails in the order last asked,
// first made (the rows just scrolled to come first). `deliver` runs on that
// thread with each result and the generation it was asked in; a caller with
// a window carries it over to its own thread and drops results of an older
// generation than its current one.
class thumbnail_queue {
public:
    using deliver_fn = std::function<void(uint64_t generation, int key, thumbnail made)>;

    thumbnail_queue(int side, deliver_fn deliver);
    ~thumbnail_queue();
    thumbnail_queue(const thumbnail_queue &) = delete;
    thumbnail_queue &operator=(const thumbnail_queue &) = delete;

    // Asks for a thumbnail of `source` under `key`, in the current generation.
    void submit(int key, std::shared_ptr<const thumbnail_source> source);
    // Drops every request not yet begun and starts a new generation (a new
    // document, an edit): what was asked before is never delivered with it.
    uint64_t cancel_pending();
    uint64_t generation() const;
    int side() const { return side_; }
    // Requests not yet begun.
    size_t pending() const;

private:
    struct request {
        int key;
        uint64_t generation;
        std::shared_ptr<const thumbnail_source> source;
    };
    void run();

    const int side_;
    deliver_fn deliver_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<request> requests_;
    uint64_t generation_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace zarn
