/*
 * Makes one thumbnail from a file's pictures: a lone picture is scaled directly, while an
 * archive's are scaled one by one and copied, centred, into the square cells of a grid. The grid
 * may come out smaller than the asked size, since cells are whole pixels.
 */
#include "thumbnailer/sheet.h"

#include <algorithm>
#include <cmath>

namespace zarn::thumb {

thumbnail render_thumbnail(const file_pictures &pictures, int size)
{
    if (pictures.pictures.empty() || size <= 0)
        return {};
    if (!pictures.sheet)
        return make_thumbnail(pictures.pictures.front(), size);
    const int count = static_cast<int>(pictures.pictures.size());
    // Square-ish: 1, 2 × 1, 2 × 2, 3 × 3 … 4 × 4, never a cell under a pixel.
    int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    // For 5 pictures at size 128: 3 columns, 2 rows and cells of 42 pixels, so the sheet is 126 ×
    // 84. At size 2, 16 pictures get 2 columns and only the first 4 are shown.
    columns = std::clamp(columns, 1, std::min(4, size));
    const int shown = std::min(count, columns * columns);
    const int rows = (shown + columns - 1) / columns;
    const int cell = size / columns;
    // A pixel of ground between neighbours once the cells are large enough
    // for it not to cost the pictures.
    const int margin = cell >= 16 ? 1 : 0;
    thumbnail sheet;
    sheet.width = columns * cell;
    sheet.height = rows * cell;
    // Zero is fully transparent, so unused cells and margins stay see-through.
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), 0);
    for (int i = 0; i < shown; ++i) {
        const thumbnail t = make_thumbnail(pictures.pictures[i], cell - 2 * margin);
        const int left = (i % columns) * cell + (cell - t.width) / 2;
        const int top = (i / columns) * cell + (cell - t.height) / 2;
        for (int y = 0; y < t.height; ++y)
            std::copy_n(t.pixels.begin() + static_cast<ptrdiff_t>(y) * t.width, t.width,
                        sheet.pixels.begin() + static_cast<ptrdiff_t>(top + y) * sheet.width +
                            left);
    }
    return sheet;
}

} // namespace zarn::thumb
