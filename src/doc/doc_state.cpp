#include "doc/doc_state.h"

#include "doc/animation.h"
#include "doc/prop_list.h"
#include "imaging/host_api.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace zarn {
namespace {

bool same_entry(const prop_entry &a, const prop_entry &b)
{
    if (a.type != b.type || std::strncmp(a.name, b.name, ZARN_NAME_SIZE) != 0)
        return false;
    if (a.type == PROP_STRING)
        return std::strcmp(a.value.s ? a.value.s : "", b.value.s ? b.value.s : "") == 0;
    return a.value.i == b.value.i;
}

// The bound image again once the snapshot has bound every frame in turn:
// an edit that recorded its step may go on with the image it had bound.
class binding_kept {
  public:
    binding_kept() : image_(bound_image_name()) {}
    binding_kept(const binding_kept &) = delete;
    binding_kept &operator=(const binding_kept &) = delete;
    ~binding_kept() { api().bind_image(image_); }

  private:
    uint32_t image_;
};

// Where the document's element i stood in the earlier snapshot: the same
// place, or shifted by the last shift found (an element deleted or
// inserted before it), or one place either way (a move).
template <typename Fits> int find_earlier(int i, int count, int &shift, Fits fits)
{
    const int tries[] = {i + shift, i, i - 1, i + 1};
    for (int at : tries)
        if (at >= 0 && at < count && fits(at)) {
            shift = at - i;
            return at;
        }
    return -1;
}

using palette_bytes = std::shared_ptr<const std::vector<uint8_t>>;

shared_props props_like(const prop_list &list, const shared_props &like)
{
    if (like && like->equals(list))
        return like;
    return std::make_shared<const held_props>(list);
}

std::shared_ptr<const frame_state> capture_frame(const anim_frame &frame, const frame_state *like,
                                                 const std::shared_ptr<const frame_state> &like_ptr,
                                                 palette_bytes &palette)
{
    api().bind_image(frame.image);
    std::shared_ptr<const pixel_copy> pixels;
    if (like && like->pixels && bound_image_matches(*like->pixels)) {
        if (like->props->equals(frame.props))
            return like_ptr;
        pixels = like->pixels;
    } else {
        pixels = std::make_shared<const pixel_copy>(copy_bound_image(palette));
        if (pixels->palette)
            palette = pixels->palette;
    }
    return std::make_shared<const frame_state>(
        frame_state{props_like(frame.props, like ? like->props : nullptr), pixels});
}

// Whether the document's group equals the earlier one, pixels and all.
bool group_equals(const anim_group &group, const group_state &earlier)
{
    if (group.frame_count != static_cast<int>(earlier.frames.size()) ||
        earlier.name != (group.name ? group.name : "") || !earlier.props->equals(group.props))
        return false;
    for (int f = 0; f < group.frame_count; ++f)
        if (!earlier.frames[f]->props->equals(group.frames[f].props))
            return false;
    for (int f = 0; f < group.frame_count; ++f) {
        api().bind_image(group.frames[f].image);
        if (!bound_image_matches(*earlier.frames[f]->pixels))
            return false;
    }
    return true;
}

std::shared_ptr<const group_state> capture_group(const anim_group &group, const group_state *like,
                                                 palette_bytes &palette)
{
    auto made = std::make_shared<group_state>(group_state{
        group.name ? group.name : "", props_like(group.props, like ? like->props : nullptr), {}});
    made->frames.reserve(static_cast<size_t>(group.frame_count));
    int count = like ? static_cast<int>(like->frames.size()) : 0;
    // New pixels mostly come with the palette the group had.
    if (!palette && count > 0)
        palette = like->frames[0]->pixels->palette;
    int shift = 0;
    for (int f = 0; f < group.frame_count; ++f) {
        api().bind_image(group.frames[f].image);
        int at = find_earlier(f, count, shift,
                              [&](int j) { return bound_image_matches(*like->frames[j]->pixels); });
        const frame_state *earlier = at >= 0 ? like->frames[at].get() : nullptr;
        made->frames.push_back(
            capture_frame(group.frames[f], earlier, at >= 0 ? like->frames[at] : nullptr, palette));
    }
    return made;
}

} // namespace

held_props::held_props(const prop_list &source) { prop_copy(&source, &list); }

held_props::~held_props() { prop_destroy(&list); }

bool held_props::equals(const prop_list &other) const
{
    if (list.count != other.count)
        return false;
    for (int32_t i = 0; i < list.count; ++i)
        if (!same_entry(list.entries[i], other.entries[i]))
            return false;
    return true;
}

size_t held_props::memory() const
{
    size_t bytes = static_cast<size_t>(list.count) * sizeof(prop_entry);
    for (int32_t i = 0; i < list.count; ++i)
        if (list.entries[i].type == PROP_STRING && list.entries[i].value.s)
            bytes += std::strlen(list.entries[i].value.s) + 1;
    return bytes;
}

std::shared_ptr<const doc_state> capture_document(const animation &doc,
                                                  const std::shared_ptr<const doc_state> &earlier)
{
    binding_kept binding;
    const int count = doc.groups ? doc.group_count : 0;
    const int earlier_count = earlier ? static_cast<int>(earlier->group_count) : 0;
    // Found by name only when the places near it did not hold the group.
    std::unordered_map<std::string, int> by_name;
    auto earlier_named = [&](const char *name) {
        if (by_name.empty())
            for (int j = earlier_count - 1; j >= 0; --j)
                by_name[earlier->group(static_cast<size_t>(j))->name] = j;
        auto found = by_name.find(name ? name : "");
        return found == by_name.end() ? -1 : found->second;
    };

    std::vector<std::shared_ptr<const group_state>> groups;
    groups.reserve(static_cast<size_t>(count));
    // The palette the last new copy had, offered to the next.
    palette_bytes palette;
    int shift = 0;
    for (int g = 0; g < count; ++g) {
        const anim_group &group = doc.groups[g];
        auto fits = [&](int j) {
            return group_equals(group, *earlier->group(static_cast<size_t>(j)));
        };
        int at = find_earlier(g, earlier_count, shift, fits);
        if (at < 0 && earlier_count > 0) {
            int named = earlier_named(group.name);
            if (named >= 0 && fits(named))
                at = named;
        }
        if (at >= 0) {
            groups.push_back(earlier->group(static_cast<size_t>(at)));
            continue;
        }
        // Changed: its frames are looked for in the group it most likely was.
        int like = g + shift;
        if (int named = earlier_count ? earlier_named(group.name) : -1; named >= 0)
            like = named;
        groups.push_back(capture_group(group,
                                       like >= 0 && like < earlier_count
                                           ? earlier->group(static_cast<size_t>(like)).get()
                                           : nullptr,
                                       palette));
    }

    auto made = std::make_shared<doc_state>(
        doc_state{props_like(doc.props, earlier ? earlier->props : nullptr), groups.size(), {}});
    for (size_t first = 0; first < groups.size(); first += groups_per_run) {
        size_t last = std::min(groups.size(), first + groups_per_run);
        size_t run = first / groups_per_run;
        if (earlier && run < earlier->runs.size()) {
            const auto &old = earlier->runs[run]->groups;
            if (old.size() == last - first &&
                std::equal(old.begin(), old.end(), groups.begin() + static_cast<long>(first))) {
                made->runs.push_back(earlier->runs[run]);
                continue;
            }
        }
        made->runs.push_back(std::make_shared<const group_run>(
            group_run{{groups.begin() + static_cast<long>(first),
                       groups.begin() + static_cast<long>(last)}}));
    }
    // Nothing changed at all: the earlier snapshot is this one.
    if (earlier && earlier->runs.size() == made->runs.size() &&
        std::equal(made->runs.begin(), made->runs.end(), earlier->runs.begin()) &&
        made->props == earlier->props)
        return earlier;
    return made;
}

bool rebuild_document(const doc_state &state, animation *out)
{
    binding_kept binding;
    anim_clear(out);
    prop_copy(&state.props->list, &out->props);
    bool ok = true;
    for (size_t g = 0; ok && g < state.group_count; ++g) {
        const group_state &from = *state.group(g);
        anim_group *to = anim_append_group(out, from.name.c_str());
        if (!to) {
            ok = false;
            break;
        }
        prop_copy(&from.props->list, &to->props);
        group_set_frame_count(to, static_cast<int>(from.frames.size()));
        ok = to->frame_count == static_cast<int>(from.frames.size());
        for (int f = 0; ok && f < to->frame_count; ++f) {
            api().bind_image(to->frames[f].image);
            ok = restore_bound_image(*from.frames[static_cast<size_t>(f)]->pixels);
            prop_copy(&from.frames[static_cast<size_t>(f)]->props->list, &to->frames[f].props);
        }
    }
    if (!ok) {
        anim_destroy(out);
        anim_clear(out);
    }
    return ok;
}

void for_each_piece(const doc_state &state,
                    const std::function<bool(const void *piece, size_t bytes)> &visit)
{
    auto props = [&visit](const shared_props &p) { visit(p.get(), sizeof *p + p->memory()); };
    if (!visit(&state, sizeof state + state.runs.capacity() * sizeof state.runs[0]))
        return;
    props(state.props);
    for (const auto &run : state.runs) {
        if (!visit(run.get(), sizeof *run + run->groups.capacity() * sizeof run->groups[0]))
            continue;
        for (const auto &group : run->groups) {
            if (!visit(group.get(), sizeof *group + group->name.capacity() +
                                        group->frames.capacity() * sizeof group->frames[0]))
                continue;
            props(group->props);
            for (const auto &frame : group->frames) {
                if (!visit(frame.get(), sizeof *frame))
                    continue;
                props(frame->props);
                const pixel_copy &pixels = *frame->pixels;
                if (visit(&pixels, pixels.memory()) && pixels.palette)
                    visit(pixels.palette.get(),
                          sizeof *pixels.palette + pixels.palette->capacity());
            }
        }
    }
}

} // namespace zarn
