// The painting tools through the real window, offscreen, on a 1,024 × 1,024
// 8-bit frame at 800 %: a Pencil stroke of 1,000 pointer events sent to the
// preview's viewport, each with the repaint of what it touched, against
// plain QPainter drawing of the same touched areas; and a Fill of the whole
// frame through the tool, with its repaint, against writing the frame's
// bytes and the picture's words once.
#include "bench_support.h"

#include "app/document_state.h"
#include "app/editor.h"
#include "app/paint_tools.h"
#include "app/preview.h"
#include "bench_qt.h"
#include "doc/animation.h"
#include "imaging/host_api.h"
#include "qt/main_window.h"
#include "qt/preview_widget.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace zarn::bench;

constexpr int side = 1024;
constexpr int events = 1000;

// A window showing one 8-bit frame of `side` × `side` pixels, all index 0.
struct painting_window {
    zarn::editor e;
    std::unique_ptr<zarn::main_window> window;
    zarn::preview_widget *preview = nullptr;

    explicit painting_window(float zoom)
    {
        ensure_application();
        window = std::make_unique<zarn::main_window>(e);
        anim_group *group = anim_append_group(&e.document, "g");
        group_set_frame_count(group, 1);
        zarn_api.bind_image(group->frames[0].image);
        zarn_api.convert(ZARN_PIXEL_INDEX);
        zarn_api.enlarge_canvas(side, side);
        std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 0);
        zarn_api.set_data(pixels.data());
        std::vector<rgba_palette> palette(256);
        for (int i = 0; i < 256; ++i)
            palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3),
                          static_cast<uint8_t>(255 - i), 255};
        zarn_api.set_palette(palette.data(), 256);
        window->resize(1000, 760);
        window->show();
        e.zoom = zoom;
        zarn::refresh_group_list(e, 0);
        zarn::preview_refresh(e);
        QCoreApplication::processEvents();
        preview = window->findChild<zarn::preview_widget *>("preview");
    }
    ~painting_window()
    {
        e.modified = false;
        window.reset();
    }
    QPointF screen(int x, int y) const
    {
        const zarn::preview_placement p = preview->placement();
        return QPointF(p.x + (x + 0.5) * e.zoom, p.y + (y + 0.5) * e.zoom);
    }
    void send(QEvent::Type type, int x, int y, Qt::MouseButtons held)
    {
        QWidget *view = preview->viewport();
        const QPointF at = screen(x, y);
        QMouseEvent event(type, at, view->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
        // The repaint of what the event touched, now, as the screen would.
        QCoreApplication::processEvents();
    }
};

// The stroke's points: rows of 100 pixels, back and forth, inside the view.
std::pair<int, int> stroke_point(int i)
{
    const int row = i / 100, along = i % 100;
    return {row % 2 ? 110 - along : 10 + along, 10 + row * 6};
}

void pencil_stroke_1024_zoom_800(benchmark::State &state)
{
    painting_window w(8.0f);
    const zarn::preview_placement p = w.preview->placement();
    if (!w.preview || p.x > 0 || p.y > 0) {
        state.SkipWithError("the frame does not cover the viewport");
        return;
    }
    zarn::choose_tool(w.e, zarn::paint_tool::pencil);
    // The baseline draws the same touched squares of the same picture.
    const QSize size = w.preview->viewport()->size();
    QImage target(size, QImage::Format_RGB32);
    const QImage frame(reinterpret_cast<const uchar *>(w.e.shown_picture->pixels.data()), side,
                       side, side * 4, QImage::Format_RGB32);
    ratio_timer t;
    int turn = 0;
    for (auto _ : state) {
        // Another colour each stroke, so every event paints.
        w.e.paint.foreground_index = (turn ^= 1) ? 40 : 80;
        auto start = clock::now();
        auto [x, y] = stroke_point(0);
        w.send(QEvent::MouseButtonPress, x, y, Qt::LeftButton);
        for (int i = 1; i < events - 1; ++i) {
            std::tie(x, y) = stroke_point(i);
            w.send(QEvent::MouseMove, x, y, Qt::LeftButton);
        }
        std::tie(x, y) = stroke_point(events - 1);
        w.send(QEvent::MouseButtonRelease, x, y, Qt::NoButton);
        const double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);

        start = clock::now();
        for (int i = 1; i < events; ++i) {
            auto [x0, y0] = stroke_point(i - 1);
            auto [x1, y1] = stroke_point(i);
            const QRect touched = QRect(QPoint(x0, y0), QPoint(x1, y1)).normalized();
            const QPointF corner = w.screen(touched.x(), touched.y()) - QPointF(4, 4);
            QPainter painter(&target);
            painter.drawImage(QRectF(corner, QSizeF(touched.width() * 8.0, touched.height() * 8.0)),
                              frame, QRectF(touched));
        }
        t.baseline += seconds_since(start);
    }
    benchmark::DoNotOptimize(target.constBits());
    // The goal is the time an event takes, not a ratio: the baseline only
    // shows what drawing the touched squares alone costs.
    t.report(state, 0);
    state.counters["ms_per_event"] = t.subject * 1e3 / (double(state.iterations()) * events);
    state.counters["baseline_ms_per_event"] =
        t.baseline * 1e3 / (double(state.iterations()) * events);
    state.counters["goal_ms_per_event"] = 4.0;
}
BENCHMARK(pencil_stroke_1024_zoom_800)->UseManualTime()->Unit(benchmark::kMillisecond);

void fill_tool_1024_zoom_800(benchmark::State &state)
{
    painting_window w(8.0f);
    zarn::choose_tool(w.e, zarn::paint_tool::fill);
    std::vector<uint8_t> bytes(static_cast<size_t>(side) * side);
    std::vector<uint32_t> words(bytes.size());
    ratio_timer t;
    int turn = 0;
    for (auto _ : state) {
        w.e.paint.foreground_index = (turn ^= 1) ? 40 : 0;
        auto start = clock::now();
        w.send(QEvent::MouseButtonPress, 30, 30, Qt::LeftButton);
        w.send(QEvent::MouseButtonRelease, 30, 30, Qt::NoButton);
        const double subject = seconds_since(start);
        t.subject += subject;
        state.SetIterationTime(subject);

        start = clock::now();
        std::fill(bytes.begin(), bytes.end(), static_cast<uint8_t>(turn));
        std::fill(words.begin(), words.end(), 0xFF000000u | turn);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(words.data());
        t.baseline += seconds_since(start);
    }
    t.report(state, 0);
    state.counters["goal_ms"] = 20.0;
}
BENCHMARK(fill_tool_1024_zoom_800)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
