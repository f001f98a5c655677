#pragma once
// Exact colour matching for batches of true-colour pictures: every pixel
// takes the nearest allowed palette entry by the program's colour rule
// (nearest_allowed_colour), each distinct colour matched once. It works on
// plain RGBA buffers and makes no imaging call, so it may run on every core
// while the window of DevIL stays on one thread.
#include <zarn/plugin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn {

struct match_rule {
    const rgba_palette *palette = nullptr;
    int count = 0;
    std::array<bool, 256> allowed{}; // the entries an opaque colour may take
    // A fully transparent pixel takes the palette's first transparent entry;
    // otherwise its colour is matched as if it were opaque.
    bool keep_transparent = true;
};

// Every entry allowed but the transparent ones: a colour the picture shows
// must not turn into a hole.
match_rule opaque_rule(const rgba_palette *palette, int count);

// One picture: `pixels` RGBA pixels and room for as many indices.
struct match_job {
    const uint8_t *rgba = nullptr;
    size_t pixels = 0;
    uint8_t *indices = nullptr;
};

// Runs every job, spread over `threads` threads (0: one per core).
void match_exactly(const std::vector<match_job> &jobs, const match_rule &rule,
                   unsigned threads = 0);

} // namespace zarn
