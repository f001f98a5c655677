#pragma once
// File ▸ TWAIN: choosing the scanner and acquiring from it.
#include "app/editor.h"

namespace zarn {

void command_scan_acquire(editor &e);
void command_scan_select_source(editor &e);

} // namespace zarn
