/*
 * Decides whether the current position points at anything, and releases the editor's animations at
 * its end. The checks on the position and both accessors rest on group_ok and frame_ok, so a bound
 * changed there changes for all of them.
 */
#include "app/editor.h"

#include "doc/animation.h"

namespace zarn {

editor::~editor()
{
    // The worker first: it may still be writing `saving` or filling `loading`.
    worker.wait();
    anim_destroy(&document);
    anim_destroy(&scratch);
    anim_destroy(&loading);
    anim_destroy(&saving);
}

bool group_ok(const editor &e)
{
    return e.document.groups && e.cur_group >= 0 && e.cur_group < e.document.group_count;
}

bool frame_ok(const editor &e)
{
    if (!group_ok(e))
        return false;
    const anim_group &g = e.document.groups[e.cur_group];
    return g.frames && e.cur_frame >= 0 && e.cur_frame < g.frame_count;
}

bool several_frames(const editor &e)
{
    // The group is indexed only after frame_ok has passed, so the order of the two tests matters.
    return frame_ok(e) && e.document.groups[e.cur_group].frame_count > 1;
}

bool several_groups(const editor &e) { return group_ok(e) && e.document.group_count > 1; }

bool frame_guard(const editor &e) { return frame_ok(e) && !e.busy(); }

bool has_first_frame(const animation &doc)
{
    return doc.groups && doc.group_count > 0 && doc.groups[0].frames &&
           doc.groups[0].frame_count > 0;
}

bool document_has_frame(const animation &doc)
{
    // Empty groups are passed over: frame counts of 0, 0 and 3 give true here, while
    // has_first_frame gives false.
    for (int g = 0; doc.groups && g < doc.group_count; ++g)
        if (doc.groups[g].frames && doc.groups[g].frame_count > 0)
            return true;
    return false;
}

anim_group *current_group(editor &e)
{
    return group_ok(e) ? &e.document.groups[e.cur_group] : nullptr;
}

anim_frame *current_frame(editor &e)
{
    return frame_ok(e) ? &e.document.groups[e.cur_group].frames[e.cur_frame] : nullptr;
}

} // namespace zarn
