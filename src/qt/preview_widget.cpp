#include "qt/preview_widget.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace zarn {
namespace {

// Pixels one wheel line moves: a notch (three lines by default) then moves
// about a source pixel at the highest zoom, and a bar's single step of 1
// would make the wheel crawl.
constexpr int wheel_line = 20;

// Strong enough that light or dark shows on any colour, faint enough that
// at 800 %, where every eighth screen line is grid, the art still reads.
constexpr int grid_alpha = 110;

// The checkerboard for an area of `width` × `height` screen pixels, a square
// larger each way so any phase can be cut from it. Copied, not tiled: a
// tiled brush costs far more per pixel at the sizes a viewport has.
QImage checkerboard(int width, int height)
{
    QImage image(width + 2 * checker_square, height + 2 * checker_square, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = (x / checker_square + y / checker_square) % 2 ? checker_dark : checker_light;
    }
    return image;
}

} // namespace

preview_widget::preview_widget(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName("preview");
    // Without a frame the client area is the whole widget, so the placement
    // can be computed from the widget's size alone, whatever the bars show.
    setFrameShape(QFrame::NoFrame);
    // Every pixel of the viewport is painted: no background fill beforehand.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
}

void preview_widget::set_picture(std::shared_ptr<const preview_picture> picture)
{
    // The image reads the old picture's pixels: let it go first.
    image_ = QImage();
    composed_ = QImage();
    picture_ = std::move(picture);
    if (picture_) {
        const preview_picture &p = *picture_;
        origin_x_ = p.origin_x;
        origin_y_ = p.origin_y;
        if (p.width > 0 && p.height > 0 && p.width <= INT_MAX / 4 &&
            p.pixels.size() >= static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
            image_ =
                QImage(reinterpret_cast<const uchar *>(p.pixels.data()), p.width, p.height,
                       p.width * 4, p.transparency ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // An opaque frame hides its neighbours entirely.
        if (!image_.isNull() && p.transparency && !p.onion.empty())
            compose_onion(QRect(0, 0, p.width, p.height));
    }
    update_bars();
    // A new frame under a resting pointer (playback): its readout follows.
    if (pointer_) {
        std::optional<image_point> now;
        if (!image_.isNull() && viewport()->underMouse()) {
            const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
            now = pixel_at(placement(), zoom_, at.x(), at.y());
        }
        pointer_ = now;
        if (pointer_moved)
            pointer_moved(now);
    }
}

// The neighbours, faint, on their offsets and cut to the frame's rectangle,
// with the frame over them: "over" is associative, so laying this over the
// checkerboard shows the same as painting the layers one by one.
void preview_widget::compose_onion(const QRect &area)
{
    const preview_picture &p = *picture_;
    if (composed_.size() != QSize(p.width, p.height)) {
        composed_ = QImage(p.width, p.height, QImage::Format_ARGB32_Premultiplied);
        if (composed_.isNull())
            return;
    }
    QPainter painter(&composed_);
    painter.setClipRect(area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(onion_opacity);
    for (const onion_layer &layer : p.onion) {
        if (layer.width <= 0 || layer.height <= 0 || layer.width > INT_MAX / 4 ||
            layer.pixels.size() < static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height))
            continue;
        const QImage onion(reinterpret_cast<const uchar *>(layer.pixels.data()), layer.width,
                           layer.height, layer.width * 4, QImage::Format_ARGB32);
        painter.drawImage(QPoint(layer.offset_x, layer.offset_y), onion);
    }
    painter.setOpacity(1.0);
    painter.drawImage(QPoint(0, 0), image_);
}

void preview_widget::set_zoom(float zoom)
{
    if (zoom == zoom_) {
        update_bars();
        return;
    }
    // Zooming keeps the point the user is looking at where it is: under the
    // pointer for the wheel, else under the centre.
    const QSize client = view_size();
    const int width = picture_ ? picture_->width : 0, height = picture_ ? picture_->height : 0;
    const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
    const scroll_position kept =
        zoom_anchor_
            ? scroll_after_zoom_at(width, height, zoom_, zoom, client.width(), client.height(),
                                   bar_thickness(), h, v, zoom_anchor_->x(), zoom_anchor_->y())
            : scroll_after_zoom(width, height, zoom_, zoom, client.width(), client.height(),
                                bar_thickness(), h, v);
    zoom_ = zoom;
    update_bars();
    horizontalScrollBar()->setValue(kept.horizontal);
    verticalScrollBar()->setValue(kept.vertical);
}

void preview_widget::set_origin_mode(bool on)
{
    origin_mode_ = on;
    if (!drag_from_)
        viewport()->setCursor(resting_cursor());
    viewport()->update();
}

void preview_widget::set_space_held(bool held)
{
    space_held_ = held;
    if (!drag_from_)
        viewport()->setCursor(resting_cursor());
}

Qt::CursorShape preview_widget::resting_cursor() const
{
    if (space_held_ && picture_)
        return Qt::OpenHandCursor;
    return origin_mode_ || tool_ != 0 ? Qt::CrossCursor : Qt::ArrowCursor;
}

void preview_widget::set_tool(int tool)
{
    tool_ = tool;
    if (!drag_from_)
        viewport()->setCursor(resting_cursor());
}

QRect preview_widget::screen_rect(int x, int y, int width, int height) const
{
    const preview_placement p = placement();
    const double z = zoom_;
    // A pixel more each way: the stretch may round its edges outwards.
    const double left = std::floor(p.x + x * z) - 1, top = std::floor(p.y + y * z) - 1;
    const double right = std::ceil(p.x + (x + width) * z) + 1,
                 bottom = std::ceil(p.y + (y + height) * z) + 1;
    const QRectF r(QPointF(left, top), QPointF(right, bottom));
    return r.intersected(QRectF(viewport()->rect())).toAlignedRect();
}

void preview_widget::repaint_pixels(int x, int y, int width, int height)
{
    if (!picture_ || image_.isNull() || width <= 0 || height <= 0)
        return;
    if (!composed_.isNull())
        compose_onion(QRect(x, y, width, height));
    const QRect r = screen_rect(x, y, width, height);
    if (!r.isEmpty())
        viewport()->update(r);
}

void preview_widget::set_selection(const preview_selection &selection)
{
    if (selection == selection_)
        return;
    const auto outline = [this](const preview_selection &s) {
        return s.width > 0 ? screen_rect(s.x, s.y, s.width, s.height) : QRect();
    };
    QRect touched = outline(selection_) | outline(selection);
    selection_ = selection;
    floating_ = QImage();
    if (selection_.width > 0 && selection_.height > 0 && selection_.width <= INT_MAX / 4 &&
        selection_.floating.size() ==
            static_cast<size_t>(selection_.width) * static_cast<size_t>(selection_.height))
        floating_ = QImage(reinterpret_cast<const uchar *>(selection_.floating.data()),
                           selection_.width, selection_.height, selection_.width * 4,
                           QImage::Format_ARGB32);
    if (!touched.isEmpty())
        viewport()->update(touched);
}

void preview_widget::start_drag(QMouseEvent *e)
{
    e->accept();
    drag_button_ = e->button();
    drag_from_ = e->position().toPoint();
    drag_scroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void preview_widget::end_drag()
{
    drag_from_.reset();
    viewport()->setCursor(resting_cursor());
}

void preview_widget::set_pixel_grid(bool on)
{
    if (on == pixel_grid_)
        return;
    pixel_grid_ = on;
    viewport()->update();
}

void preview_widget::set_origin(int x, int y)
{
    origin_x_ = x;
    origin_y_ = y;
    viewport()->update();
}

void preview_widget::reset_scroll()
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// The scroll area lays its bars out at their size hints, which the style's
// scroll bar extent decides; the placement must reserve exactly that.
int preview_widget::bar_thickness() const { return verticalScrollBar()->sizeHint().width(); }

QSize preview_widget::view_size() const
{
    return contentsRect().size().shrunkBy(viewportMargins());
}

preview_placement preview_widget::placement() const
{
    const QSize client = view_size();
    const int width = picture_ ? picture_->width : 0, height = picture_ ? picture_->height : 0;
    return place_preview(width, height, zoom_, client.width(), client.height(), bar_thickness(),
                         horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRect preview_widget::visible_picture() const
{
    if (image_.isNull())
        return {};
    const preview_placement p = placement();
    const QRect shown = QRect(p.x, p.y, p.width, p.height) & viewport()->rect();
    return shown.isEmpty() ? QRect() : shown.translated(viewport()->mapToGlobal(QPoint(0, 0)));
}

// The bars are shown or hidden by policy, from one placement computed on the
// full client size, so both settle at once and showing one never feeds back
// into the decision (as AsNeeded bars can, resizing the viewport in turn).
void preview_widget::update_bars()
{
    const preview_placement p = placement();
    QScrollBar *h = horizontalScrollBar(), *v = verticalScrollBar();
    h->setRange(0, p.horizontal_range);
    h->setPageStep(p.viewport_width);
    v->setRange(0, p.vertical_range);
    v->setPageStep(p.viewport_height);
    setHorizontalScrollBarPolicy(p.horizontal_bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(p.vertical_bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    viewport()->update();
}

bool preview_widget::event(QEvent *e)
{
    const bool handled = QAbstractScrollArea::event(e);
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::StyleChange:
    // A policy set while hidden is laid out only when the widget shows again.
    case QEvent::Show: update_bars(); break;
    default: break;
    }
    return handled;
}

void preview_widget::paintEvent(QPaintEvent *e)
{
    QPainter painter(viewport());
    const preview_placement p = placement();
    const QRect area = e->rect() & viewport()->rect();
    QRect shown;
    if (!image_.isNull() && zoom_ > 0)
        shown = QRect(p.x, p.y, p.width, p.height) & area;

    const QColor workspace = viewport()->palette().color(QPalette::Dark);
    for (const QRect &r : QRegion(area).subtracted(QRegion(shown)))
        painter.fillRect(r, workspace);

    if (!shown.isEmpty()) {
        // Only the frame pixels behind the visible rectangle are handed to the
        // painter, which stretches them nearest-neighbour into it: a scaled
        // copy of a large frame at a high zoom would not fit in memory.
        const double z = zoom_;
        const QRectF source((shown.x() - p.x) / z, (shown.y() - p.y) / z, shown.width() / z,
                            shown.height() / z);
        if (picture_->transparency) {
            // Squares counted from the picture's corner, so they scroll with it.
            const int period = 2 * checker_square;
            if (checker_.width() < shown.width() + period || checker_.height() < shown.height() + period)
                checker_ = checkerboard(std::max(shown.width(), viewport()->width()),
                                        std::max(shown.height(), viewport()->height()));
            const int phase_x = ((shown.x() - p.x) % period + period) % period;
            const int phase_y = ((shown.y() - p.y) % period + period) % period;
            painter.drawImage(shown.topLeft(), checker_,
                              QRect(phase_x, phase_y, shown.width(), shown.height()));
        }
        painter.drawImage(QRectF(shown), composed_.isNull() ? image_ : composed_, source);
        if (pixel_grid_ && zoom_ >= pixel_grid_zoom)
            paint_pixel_grid(painter, p, shown);
    }

    if (picture_ && selection_.width > 0 && selection_.height > 0) {
        const double z = zoom_;
        const QRectF on_screen(p.x + selection_.x * z, p.y + selection_.y * z, selection_.width * z,
                               selection_.height * z);
        painter.setClipRect(area);
        if (!floating_.isNull())
            painter.drawImage(on_screen, floating_);
        // Light and dark dashes: one of the two shows on any colour.
        const QRectF outline = on_screen.adjusted(0, 0, -1, -1);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(outline);
        QPen dashes(Qt::black, 1, Qt::CustomDashLine);
        dashes.setDashPattern({4, 4});
        painter.setPen(dashes);
        painter.drawRect(outline);
        painter.setClipping(false);
    }

    if (origin_mode_ && picture_) {
        const crosshair c = crosshair_at(p, zoom_, origin_x_, origin_y_);
        if (c.x)
            painter.fillRect(*c.x, 0, 1, viewport()->height(), Qt::black);
        if (c.y)
            painter.fillRect(0, *c.y, viewport()->width(), 1, Qt::black);
    }
}

// Each line between two pixels, one screen pixel wide, in dashes of light
// and dark: one of the two always stands out, whatever the colours beneath.
// The dashes keep their phase to the picture, so scrolling does not make
// them crawl. They are copied from one ready strip rather than stroked with a
// dashed pen, which costs many times more at a high zoom.
void preview_widget::paint_pixel_grid(QPainter &painter, const preview_placement &p,
                                      const QRect &shown) const
{
    const double z = zoom_;
    const auto first = [&](int from, int corner) {
        return std::max(1, static_cast<int>(std::ceil((from - corner) / z)));
    };
    const auto last = [&](int to, int corner, int side) {
        return std::min(side - 1, static_cast<int>(std::floor((to - corner) / z)));
    };
    // One line's worth of dashes each way, on the picture's phase, copied
    // to every line: a plain blend of one pixel row or column per line.
    const auto dashes = [](int length, int phase, bool down) {
        QImage strip(down ? 1 : length, down ? length : 1, QImage::Format_ARGB32_Premultiplied);
        QRgb *bits = reinterpret_cast<QRgb *>(strip.bits());
        for (int i = 0; i < length; ++i)
            bits[i] = ((i + phase) & 3) < 2 ? qPremultiply(qRgba(0, 0, 0, grid_alpha))
                                            : qPremultiply(qRgba(255, 255, 255, grid_alpha));
        return strip;
    };
    const QImage down = dashes(shown.height(), ((shown.top() - p.y) % 4 + 4) % 4, true);
    const QImage across = dashes(shown.width(), ((shown.left() - p.x) % 4 + 4) % 4, false);
    for (int i = first(shown.left(), p.x); i <= last(shown.right(), p.x, picture_->width); ++i)
        painter.drawImage(p.x + static_cast<int>(i * z), shown.top(), down);
    for (int i = first(shown.top(), p.y); i <= last(shown.bottom(), p.y, picture_->height); ++i)
        painter.drawImage(shown.left(), p.y + static_cast<int>(i * z), across);
}

void preview_widget::report_pointer(std::optional<image_point> pixel)
{
    if (pixel == pointer_)
        return;
    pointer_ = pixel;
    if (pointer_moved)
        pointer_moved(pixel);
}

pointer_event preview_widget::tool_event(QMouseEvent *e) const
{
    const preview_placement p = placement();
    const QPointF at = e->position();
    pointer_event t;
    // Not clipped to the frame: a stroke may leave it and come back.
    const auto frame_pixel = [this](double screen, int corner) {
        const double v = std::floor((screen - corner) / zoom_);
        return static_cast<int>(std::clamp(v, -double(1 << 26), double(1 << 26)));
    };
    t.x = frame_pixel(at.x(), p.x);
    t.y = frame_pixel(at.y(), p.y);
    t.right = tool_button_ == Qt::RightButton;
    t.shift = e->modifiers() & Qt::ShiftModifier;
    t.ctrl = e->modifiers() & Qt::ControlModifier;
    t.alt = e->modifiers() & Qt::AltModifier;
    return t;
}

void preview_widget::mouseMoveEvent(QMouseEvent *e)
{
    QAbstractScrollArea::mouseMoveEvent(e);
    if (tool_button_ != Qt::NoButton) {
        const pointer_event t = tool_event(e);
        // A release outside the window may never arrive: the held buttons say.
        if (!(e->buttons() & tool_button_)) {
            tool_button_ = Qt::NoButton;
            if (tool_released)
                tool_released(t);
        } else if (tool_moved) {
            tool_moved(t);
        }
    }
    // A release outside the window may never arrive: the held buttons say.
    if (drag_from_ && !(e->buttons() & drag_button_))
        end_drag();
    if (drag_from_) {
        // The picture follows the pointer: moving right shows what is left.
        const QPoint moved = e->position().toPoint() - *drag_from_;
        horizontalScrollBar()->setValue(drag_scroll_.x() - moved.x());
        verticalScrollBar()->setValue(drag_scroll_.y() - moved.y());
    }
    if (!picture_ || image_.isNull()) {
        report_pointer(std::nullopt);
        return;
    }
    const QPointF at = e->position();
    report_pointer(pixel_at(placement(), zoom_, static_cast<int>(std::floor(at.x())),
                            static_cast<int>(std::floor(at.y()))));
}

bool preview_widget::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::Leave)
        report_pointer(std::nullopt);
    return QAbstractScrollArea::viewportEvent(e);
}

void preview_widget::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton) {
        start_drag(e);
        return;
    }
    if (e->button() == Qt::LeftButton && space_held_) {
        start_drag(e);
        if (space_drag_started)
            space_drag_started();
        return;
    }
    if (tool_ != 0 && picture_ && tool_button_ == Qt::NoButton &&
        (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)) {
        e->accept();
        tool_button_ = e->button();
        if (tool_pressed)
            tool_pressed(tool_event(e));
        return;
    }
    if (e->button() != Qt::LeftButton || !origin_mode_ || !picture_) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    e->accept();
    const QPointF at = e->position();
    const auto pixel = pixel_at(placement(), zoom_, static_cast<int>(std::floor(at.x())),
                                static_cast<int>(std::floor(at.y())));
    if (pixel && origin_clicked)
        origin_clicked(pixel->x, pixel->y);
}

void preview_widget::mouseReleaseEvent(QMouseEvent *e)
{
    if (tool_button_ != Qt::NoButton && e->button() == tool_button_) {
        e->accept();
        const pointer_event t = tool_event(e);
        tool_button_ = Qt::NoButton;
        if (tool_released)
            tool_released(t);
        return;
    }
    if (!drag_from_ || e->button() != drag_button_) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    end_drag();
}

void preview_widget::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        e->accept();
        // A fine-grained wheel sends parts of a notch: a step per whole one.
        zoom_turn_ += e->angleDelta().y();
        const int steps = zoom_turn_ / 120;
        zoom_turn_ %= 120;
        if (steps == 0 || !zoom_requested)
            return;
        const QPointF at = e->position();
        zoom_anchor_ =
            QPoint(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
        for (int i = 0; i < std::abs(steps); ++i)
            zoom_requested(steps > 0 ? 1 : -1);
        zoom_anchor_.reset();
        return;
    }
    // A touchpad gives pixels; a wheel gives eighths of a degree, 120 a notch.
    QPoint delta = e->pixelDelta();
    if (delta.isNull())
        delta = e->angleDelta() * (QApplication::wheelScrollLines() * wheel_line) / 120;
    // Shift turns an upright wheel sideways; a tilting wheel already is.
    if ((e->modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    // Turning the wheel away (positive) moves the view up or left.
    QScrollBar *h = horizontalScrollBar(), *v = verticalScrollBar();
    const int old_h = h->value(), old_v = v->value();
    h->setValue(old_h - delta.x());
    v->setValue(old_v - delta.y());
    // Nothing to scroll here: let the window have it.
    e->setAccepted(h->value() != old_h || v->value() != old_v);
}

} // namespace zarn
