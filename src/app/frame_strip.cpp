#include "app/frame_strip.h"

#include "app/document_state.h"
#include "app/frame_commands.h"
#include "app/preview.h"
#include "desktop/desktop.h"
#include "doc/animation.h"
#include "doc/prop_list.h"
#include "imaging/host_api.h"

#include <algorithm>
#include <cstring>

namespace zarn {
namespace {

// Ascending, without repeats; false when one is not a frame of `count`.
bool normalise(std::vector<int> &frames, int count)
{
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames.empty() || (frames.front() >= 0 && frames.back() < count);
}

// What the strip and the slider show after an edit of the current group.
void after_frame_edit(editor &e)
{
    refresh_frame_slider(e);
    preview_refresh(e);
    update_menus(e);
}

// Puts `image` (owned from now on by the document) into a new frame with
// the current frame's properties, right after it, and makes it current.
void insert_after_current(editor &e, uint32_t image)
{
    mark_modified(e, true);
    anim_group &g = e.document.groups[e.cur_group];
    const int j = group_append_frame(&g);
    if (j < 0) {
        zarn_api.delete_image(image);
        current_desktop().show_warning("Not enough memory for another frame.");
        return;
    }
    zarn_api.delete_image(g.frames[j].image);
    g.frames[j].image = image;
    prop_copy(&g.frames[e.cur_frame].props, &g.frames[j].props);
    const int at = e.cur_frame + 1;
    std::rotate(g.frames + at, g.frames + j, g.frames + j + 1);
    e.cur_frame = at;
    after_frame_edit(e);
}

// A new image holding a copy of the current frame's, bound; 0 when it
// could not be made (the document is untouched then).
uint32_t copy_of_current(editor &e)
{
    const uint32_t image = zarn_api.gen_image();
    if (zarn_api.copy_image(current_frame(e)->image))
        return image;
    zarn_api.delete_image(image);
    current_desktop().show_warning("Unable to copy the frame.");
    return 0;
}

} // namespace

std::string frame_strip_label(int index, const anim_frame &frame)
{
    std::string label = std::to_string(index + 1);
    const int at = prop_find(&frame.props, prop_names::duration);
    if (at <= 0)
        return label;
    // A duration of 0 (what a PNG's frame carries) is no duration: playback
    // shows such a frame for the default time, so the label says nothing.
    const prop_entry &entry = frame.props.entries[at - 1];
    if (entry.type == PROP_FLOAT && bits_float(entry.value.bits) > 0)
        label += format_text(" \u00b7 %g s", static_cast<double>(bits_float(entry.value.bits)));
    else if (entry.type != PROP_STRING && entry.type != PROP_FLOAT && entry.value.i > 0)
        label += format_text(" \u00b7 %d s", entry.value.i);
    return label;
}

std::vector<std::string> frame_strip_labels(const editor &e)
{
    std::vector<std::string> labels;
    if (!group_ok(e))
        return labels;
    const anim_group &g = e.document.groups[e.cur_group];
    labels.reserve(static_cast<size_t>(g.frame_count));
    for (int i = 0; i < g.frame_count && g.frames; ++i)
        labels.push_back(frame_strip_label(i, g.frames[i]));
    return labels;
}

void set_frame_selection(editor &e, std::vector<int> frames)
{
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    e.frame_selection = std::move(frames);
    e.frame_selection_group = e.cur_group;
    e.frame_selection_frame = e.cur_frame;
    e.frame_selection_revision = e.revision;
}

std::vector<int> selected_frames(const editor &e)
{
    if (!frame_ok(e))
        return {};
    const int count = e.document.groups[e.cur_group].frame_count;
    std::vector<int> picked = e.frame_selection;
    const bool current =
        e.frame_selection_group == e.cur_group && e.frame_selection_frame == e.cur_frame &&
        e.frame_selection_revision == e.revision && normalise(picked, count) && !picked.empty();
    return current ? picked : std::vector<int>{e.cur_frame};
}

void make_frame_current(editor &e, int frame)
{
    if (e.busy() || !group_ok(e) || frame < 0 ||
        frame >= e.document.groups[e.cur_group].frame_count || frame == e.cur_frame)
        return;
    e.cur_frame = frame;
    preview_refresh(e);
    refresh_frame_slider(e);
}

bool move_frames(editor &e, std::vector<int> frames, int destination)
{
    if (!frame_guard(e))
        return false;
    anim_group &g = e.document.groups[e.cur_group];
    const int count = g.frame_count;
    if (!normalise(frames, count) || frames.empty() || destination < 0 || destination > count)
        return false;
    std::vector<int> order;
    order.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!std::binary_search(frames.begin(), frames.end(), i))
            order.push_back(i);
    // Where `destination` falls once the moved frames are out.
    const auto before =
        std::lower_bound(frames.begin(), frames.end(), destination) - frames.begin();
    const int at = destination - static_cast<int>(before);
    order.insert(order.begin() + at, frames.begin(), frames.end());
    bool unchanged = true;
    for (int i = 0; i < count; ++i)
        unchanged = unchanged && order[static_cast<size_t>(i)] == i;
    if (unchanged)
        return false;

    // A drag in the strip is no command of the menus: it names itself.
    record_edit(e, frames.size() == 1 ? "Move Frame" : "Move Frames");
    std::vector<anim_frame> moved(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        moved[static_cast<size_t>(i)] = g.frames[order[static_cast<size_t>(i)]];
    std::memcpy(g.frames, moved.data(), sizeof(anim_frame) * moved.size());
    e.cur_frame = at;
    std::vector<int> picked;
    for (size_t i = 0; i < frames.size(); ++i)
        picked.push_back(at + static_cast<int>(i));
    set_frame_selection(e, std::move(picked));
    after_frame_edit(e);
    return true;
}

std::string remove_frames_question(size_t count)
{
    return count == 1 ? remove_frame_question : format_text("Remove these %zu frames?", count);
}

void delete_frames(editor &e, std::vector<int> frames)
{
    if (!frame_guard(e) || !normalise(frames, e.document.groups[e.cur_group].frame_count) ||
        frames.empty() || !current_desktop().ask_yes_no(remove_frames_question(frames.size())))
        return;
    mark_modified(e, true);
    anim_group &g = e.document.groups[e.cur_group];
    const bool current_deleted = std::binary_search(frames.begin(), frames.end(), e.cur_frame);
    const auto deleted_before =
        std::lower_bound(frames.begin(), frames.end(), e.cur_frame) - frames.begin();
    for (auto f = frames.rbegin(); f != frames.rend(); ++f)
        group_delete_frame(&g, *f);
    if (!current_deleted)
        e.cur_frame -= static_cast<int>(deleted_before);
    else if (frames.size() > 1)
        // The frame that took the first one's place, or the new last.
        e.cur_frame = std::max(0, std::min(frames.front(), g.frame_count - 1));
    // One frame deleted keeps its index: the next frame, or the first once
    // the slider finds it past the end.
    after_frame_edit(e);
}

void command_frame_duplicate(editor &e)
{
    if (!frame_guard(e))
        return;
    if (const uint32_t image = copy_of_current(e))
        insert_after_current(e, image);
}

void command_frame_insert_blank(editor &e)
{
    if (!frame_guard(e))
        return;
    const uint32_t image = copy_of_current(e);
    if (!image)
        return;
    // Indexed frames keep their palette and take Quake's see-through index;
    // anything else becomes RGBA with alpha 0.
    const bool indexed = zarn_api.get_format() == ZARN_PIXEL_INDEX;
    if (!indexed && !zarn_api.convert(ZARN_PIXEL_RGBA)) {
        zarn_api.delete_image(image);
        current_desktop().show_warning("Unable to make a blank frame.");
        return;
    }
    uint8_t *data = zarn_api.get_data();
    const size_t size = static_cast<size_t>(zarn_api.get_width()) *
                        static_cast<size_t>(zarn_api.get_height()) * (indexed ? 1u : 4u);
    if (data)
        std::memset(data, indexed ? 255 : 0, size);
    insert_after_current(e, image);
}

} // namespace zarn
