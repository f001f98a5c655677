#pragma once
// An immutable picture of the whole document made of shared pieces. A
// snapshot taken beside an earlier one holds that one's pieces wherever
// nothing changed, so a step of the undo history costs what its edit
// changed: a renamed group costs the group's record and the few lists of
// pointers above it, a painted frame that frame's pixels.
#include "imaging/pixel_copy.h"

#include <zarn/plugin.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zarn {

// A property list owned outside the document.
struct held_props {
    prop_list list{};
    explicit held_props(const prop_list &source);
    held_props(held_props &&other) noexcept : list(other.list) { other.list = prop_list{}; }
    held_props(const held_props &) = delete;
    held_props &operator=(const held_props &) = delete;
    held_props &operator=(held_props &&) = delete;
    ~held_props();
    bool equals(const prop_list &other) const;
    size_t memory() const;
};

// Property lists are shared too: an entry is 272 bytes, and a group renamed
// keeps its properties as they were.
using shared_props = std::shared_ptr<const held_props>;

struct frame_state {
    shared_props props;
    std::shared_ptr<const pixel_copy> pixels;
};

struct group_state {
    std::string name;
    shared_props props;
    std::vector<std::shared_ptr<const frame_state>> frames;
};

// Groups by runs of a fixed length, so that a change to one group of
// thousands copies one run's pointers, not every group's.
inline constexpr size_t groups_per_run = 64;

struct group_run {
    std::vector<std::shared_ptr<const group_state>> groups;
};

struct doc_state {
    shared_props props;
    size_t group_count = 0;
    std::vector<std::shared_ptr<const group_run>> runs;

    const std::shared_ptr<const group_state> &group(size_t i) const
    {
        return runs[i / groups_per_run]->groups[i % groups_per_run];
    }
};

// `doc` as it is, holding every piece of `earlier` (null: none) that is
// equal to the document's (`earlier` itself when nothing changed); the
// bound image is bound again afterwards.
std::shared_ptr<const doc_state> capture_document(const animation &doc,
                                                  const std::shared_ptr<const doc_state> &earlier);

// A new document made from `state`, with images of its own; false, and
// `out` left empty, when memory or the imaging library failed.
bool rebuild_document(const doc_state &state, animation *out);

// The pieces of `state` from the top down, each with the bytes it holds
// itself; `visit` returns whether to go on into that piece's own pieces, so
// a caller that counts references walks only what it had not seen.
void for_each_piece(const doc_state &state,
                    const std::function<bool(const void *piece, size_t bytes)> &visit);

} // namespace zarn
