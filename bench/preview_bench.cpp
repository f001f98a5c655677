// One repaint of the preview for a 1024 × 1024 frame in a 1000 × 700
// window, against drawing the same visible part of the frame once with
// QPainter::drawImage into an image of the viewport's size; and the same for
// a 256 × 256 sprite frame at 6400 % with every view aid on (checkerboard
// under its see-through pixels, pixel grid, two onion-skin neighbours).
#include "bench_support.h"

#include "bench_qt.h"
#include "qt/preview_widget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>

namespace {

using namespace zarn::bench;

std::shared_ptr<const zarn::preview_picture> make_picture(int side)
{
    auto p = std::make_shared<zarn::preview_picture>();
    p->width = p->height = side;
    p->pixels.resize(static_cast<size_t>(side) * side);
    for (size_t i = 0; i < p->pixels.size(); ++i)
        p->pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    return p;
}

// One repaint of `widget` into an image of its viewport, against drawing the
// same visible part of `frame` once with QPainter::drawImage; the widget is
// scrolled to somewhere in the middle, off any pixel border.
void measure_repaint(benchmark::State &state, zarn::preview_widget &widget, const QImage &frame,
                     float zoom, bool same_pixels)
{
    widget.horizontalScrollBar()->setValue(widget.horizontalScrollBar()->maximum() / 2 + 17);
    widget.verticalScrollBar()->setValue(widget.verticalScrollBar()->maximum() / 2 + 29);
    const zarn::preview_placement p = widget.placement();
    const QSize size = widget.viewport()->size();
    if (size != QSize(p.viewport_width, p.viewport_height) || p.x > 0 || p.y > 0) {
        state.SkipWithError("the frame does not cover the viewport");
        return;
    }
    const QRectF target(0, 0, size.width(), size.height());
    const QRectF source(-p.x / double(zoom), -p.y / double(zoom), size.width() / double(zoom),
                        size.height() / double(zoom));
    QImage subject_image(size, QImage::Format_RGB32), baseline_image(size, QImage::Format_RGB32);

    ratio_timer t;
    for (auto _ : state) {
        auto start = clock::now();
        widget.viewport()->render(&subject_image, QPoint(), QRegion(), QWidget::RenderFlags());
        double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);

        start = clock::now();
        {
            QPainter painter(&baseline_image);
            painter.drawImage(target, frame, source);
        }
        t.baseline += seconds_since(start);
    }
    benchmark::DoNotOptimize(subject_image.constBits());
    benchmark::DoNotOptimize(baseline_image.constBits());
    t.report(state, 2.0);
    // With no view aid the same pixels both ways, or the comparison means nothing.
    if (same_pixels)
        state.counters["same_pixels"] = subject_image == baseline_image;
}

QImage frame_image(const zarn::preview_picture &picture)
{
    return QImage(reinterpret_cast<const uchar *>(picture.pixels.data()), picture.width,
                  picture.height, picture.width * 4, QImage::Format_RGB32);
}

void preview_repaint(benchmark::State &state, float zoom)
{
    ensure_application();
    const auto picture = make_picture(1024);
    zarn::preview_widget widget;
    widget.resize(1000, 700);
    widget.show();
    widget.set_picture(picture);
    widget.set_zoom(zoom);
    measure_repaint(state, widget, frame_image(*picture), zoom, true);
}

// A sprite frame as the preview gets it with the aids on: a quarter of its
// pixels see-through, and both neighbours for the onion skin.
std::shared_ptr<const zarn::preview_picture> make_sprite_picture(int side)
{
    auto p = std::make_shared<zarn::preview_picture>();
    p->width = p->height = side;
    p->transparency = true;
    p->pixels.resize(static_cast<size_t>(side) * side);
    for (size_t i = 0; i < p->pixels.size(); ++i)
        p->pixels[i] = (i % 4 == 0 ? 0u : 0xFF000000u) | static_cast<uint32_t>(i * 2654435761u >> 8);
    for (int n = 0; n < 2; ++n) {
        zarn::onion_layer layer;
        layer.width = layer.height = side;
        layer.offset_x = n ? 3 : -2;
        layer.offset_y = n ? -1 : 2;
        layer.pixels.resize(p->pixels.size());
        for (size_t i = 0; i < layer.pixels.size(); ++i)
            layer.pixels[i] = (i % 3 == 0 ? 0u : 0xFF000000u) | static_cast<uint32_t>(i * 40503u);
        p->onion.push_back(std::move(layer));
    }
    return p;
}

void preview_repaint_aids_zoom_64(benchmark::State &state)
{
    ensure_application();
    constexpr float zoom = 64.0f;
    const auto picture = make_sprite_picture(256);
    zarn::preview_widget widget;
    widget.resize(1000, 700);
    widget.show();
    widget.set_picture(picture);
    widget.set_zoom(zoom);
    widget.set_pixel_grid(true);
    // Plain Qt: the same area of the frame, drawn once.
    measure_repaint(state, widget, frame_image(*picture), zoom, false);
}
BENCHMARK(preview_repaint_aids_zoom_64)->UseManualTime()->Unit(benchmark::kMicrosecond);

void preview_repaint_zoom_64(benchmark::State &state) { preview_repaint(state, 64.0f); }
BENCHMARK(preview_repaint_zoom_64)->UseManualTime()->Unit(benchmark::kMicrosecond);

void preview_repaint_zoom_1(benchmark::State &state) { preview_repaint(state, 1.0f); }
BENCHMARK(preview_repaint_zoom_1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
