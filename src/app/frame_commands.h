#pragma once
// The frame commands of the Animation menu: delete, import and append,
// import and replace, export; and View ▸ Image Information.
#include "app/editor.h"

#include "ui/image_info_dialog.h"

namespace zarn {

void command_frame_delete(editor &e);
void command_frame_import_append(editor &e);
void command_frame_import_replace(editor &e);
void command_frame_export(editor &e);
void command_image_information(editor &e);

inline constexpr const char *remove_frame_question = "Remove this frame?";

// What Image Information shows of the current frame, read from a copy so
// that reading the format (which widens nothing in the document) never
// changes the frame.
image_info current_image_info(editor &e);

} // namespace zarn
