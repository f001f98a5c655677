#pragma once
// A made thumbnail as the panels draw it, and the stand-in shown until it
// arrives. Both are QImages, which (unlike QPixmap) may be made on the
// thumbnail thread.
#include "ui/thumbnail.h"

#include <QImage>

namespace zarn {

// The thumbnail over a light checkerboard, so see-through pixels read as
// such on any style's background; null for an empty thumbnail.
QImage thumbnail_image(const thumbnail &t);
// A grey square of `side` pixels.
QImage placeholder_image(int side);

} // namespace zarn
