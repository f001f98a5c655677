#pragma once
// What the texture browser reads of the document, and the group a click in
// it makes current.
#include "app/editor.h"

#include "ui/browser_model.h"

#include <vector>

namespace zarn {

// Every group's name and its first frame's size, in the document's order;
// nothing while a file operation runs (the frames' images are DevIL's).
std::vector<browser_entry> browser_entries(editor &e);

// Group `index` made current as the group selector would, and shown in the
// selector; nothing while busy or for an index out of range.
void select_group(editor &e, int index);

} // namespace zarn
