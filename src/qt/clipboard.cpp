#include "qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zarn {
namespace {

// Another program can offer any size; beyond these the copy alone would
// exhaust memory, and DevIL's sizes are 32-bit.
constexpr int max_side = 32768;
constexpr int64_t max_bytes = std::numeric_limits<int32_t>::max();

bool size_ok(int width, int height)
{
    return width > 0 && height > 0 && width <= max_side && height <= max_side &&
           int64_t{width} * height * 4 <= max_bytes;
}

} // namespace

QImage to_qimage(const clipboard_picture &picture)
{
    if (!size_ok(picture.width, picture.height) ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return {};
    const QImage view(picture.rgba.data(), picture.width, picture.height, picture.width * 4,
                      QImage::Format_RGBA8888);
    // ARGB32 rather than a premultiplied format: a pixel's colour survives
    // even where its alpha is 0, and Qt writes it unchanged into the PNG
    // other programs ask for. Without alpha, RGB32 makes that PNG opaque.
    return view.convertToFormat(picture.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

std::optional<clipboard_picture> from_qimage(const QImage &image)
{
    if (image.isNull() || !size_ok(image.width(), image.height()))
        return std::nullopt;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return std::nullopt;
    clipboard_picture picture;
    picture.width = rgba.width();
    picture.height = rgba.height();
    const size_t row = size_t(picture.width) * 4;
    picture.rgba.resize(row * size_t(picture.height));
    // QImage may pad its rows; the picture's rows are packed.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.rgba.data() + row * size_t(y), rgba.constScanLine(y), row);
    if (image.hasAlphaChannel())
        for (size_t i = 3; i < picture.rgba.size() && !picture.has_alpha; i += 4)
            picture.has_alpha = picture.rgba[i] != 255;
    return picture;
}

bool put_system_clipboard(const clipboard_picture &picture)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    QImage image = to_qimage(picture);
    if (!clipboard || image.isNull())
        return false;
    clipboard->setImage(image);
    // setImage reports nothing (on X11 a refused selection is only a
    // warning): the clipboard's own answer is what counts.
    const QMimeData *data = clipboard->mimeData();
    return data && data->hasImage();
}

std::optional<clipboard_picture> system_clipboard_image()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    return from_qimage(clipboard->image());
}

} // namespace zarn
