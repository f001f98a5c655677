/*
 * Blends a thumbnail over a checkerboard into an opaque image, and draws the placeholder square.
 */
#include "qt/thumbnail_image.h"

#include <QColor>
#include <QPainter>

namespace zarn {

QImage thumbnail_image(const thumbnail &t)
{
    // The product is taken in size_t so it cannot overflow an int; too few pixels give a null
    // image.
    if (t.width <= 0 || t.height <= 0 || t.pixels.size() < size_t(t.width) * size_t(t.height))
        return {};
    QImage image(t.width, t.height, QImage::Format_RGB32);
    for (int y = 0; y < t.height; ++y) {
        auto *line = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0; x < t.width; ++x) {
            const uint32_t p = t.pixels[size_t(y) * size_t(t.width) + size_t(x)];
            // Squares are 8 pixels wide. At x 8, y 0 the background is 0xC8, or 200; black with
            // alpha 51 over it gives 200 * 204 / 255 = 160.
            const uint32_t a = p >> 24, back = ((x / 8 + y / 8) & 1) ? 0xC8 : 0xF0;
            auto mix = [&](int shift) { return (((p >> shift) & 0xFF) * a + back * (255 - a)) / 255; };
            line[x] = 0xFF000000u | mix(16) << 16 | mix(8) << 8 | mix(0);
        }
    }
    return image;
}

QImage placeholder_image(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    p.drawRect(QRect(side / 4, side / 4, side / 2 - 1, side / 2 - 1));
    return image;
}

} // namespace zarn
