#pragma once
// The system clipboard's pictures, through QClipboard: what the editor copies
// reaches other programs as an image (a PNG with its alpha when it has one),
// and what they copy comes back as RGBA.
#include "desktop/desktop.h"

#include <QImage>
#include <optional>

namespace zarn {

// Null when the picture's size and bytes disagree or it is too large.
QImage to_qimage(const clipboard_picture &picture);
// None for a null or too large image.
std::optional<clipboard_picture> from_qimage(const QImage &image);

// True only when the clipboard holds the picture afterwards.
bool put_system_clipboard(const clipboard_picture &picture);
std::optional<clipboard_picture> system_clipboard_image();

} // namespace zarn
