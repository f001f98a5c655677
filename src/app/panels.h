#pragma once
// What the frame strip and the texture browser read of the document: the
// state they follow, and a frame's pixels copied out for its thumbnail.
#include "app/editor.h"

#include "ui/thumbnail.h"

#include <memory>

namespace zarn {

// Tells the desktop what the panels show now; nothing while a file
// operation runs (the worker's end refreshes them).
void panels_refresh(editor &e);
panel_state current_panel_state(const editor &e);

// Frame `frame` of group `group` as its thumbnail is made from; null when
// there is no such frame, its image cannot be read, or a file operation runs.
std::shared_ptr<const thumbnail_source> frame_thumbnail_source(editor &e, int group, int frame);

} // namespace zarn
