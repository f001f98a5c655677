#pragma once
// The picture a thumbnail file holds, made from what the file shows.
#include "thumbnailer/quake_pictures.h"
#include "ui/thumbnail.h"

namespace zarn::thumb {

// No larger than `size` × `size`, its aspect kept: one picture as the
// editor's own thumbnails make it (averaged down, or enlarged by a whole
// factor so pixel art stays sharp), a WAD's pictures as a sheet of up to
// 4 × 4 cells on a see-through ground. Empty when there is nothing to show.
thumbnail render_thumbnail(const file_pictures &pictures, int size);

} // namespace zarn::thumb
