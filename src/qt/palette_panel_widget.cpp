#include "qt/palette_panel_widget.h"

#include "app/command_ids.h"
#include "app/command_table.h"
#include "ui/palette_editor.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zarn {
namespace {

constexpr int cell_side = 16;

QColor opaque_colour(uint32_t argb) { return QColor::fromRgb(argb | 0xFF000000u); }

// Marks drawn on a swatch stay visible whatever its colour.
QColor contrasting(uint32_t argb)
{
    const int red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF, blue = argb & 0xFF;
    return red * 299 + green * 587 + blue * 114 > 128000 ? Qt::black : Qt::white;
}

// A clear colour as the preview shows one: a checkerboard, crossed out so it
// reads as "none" even where the board is small.
void paint_clear(QPainter &p, const QRect &r)
{
    const int half = std::max(1, r.width() / 2);
    p.fillRect(r, Qt::white);
    p.fillRect(QRect(r.left(), r.top(), half, half), QColor(0xC0, 0xC0, 0xC0));
    p.fillRect(QRect(r.left() + half, r.top() + half, r.width() - half, r.height() - half),
               QColor(0xC0, 0xC0, 0xC0));
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(r.bottomLeft(), r.topRight());
}

// A colour of the panel: its own where opaque, over the checkerboard where
// partly clear, the board alone where fully clear.
void paint_colour(QPainter &p, const QRect &r, uint32_t argb)
{
    const unsigned alpha = argb >> 24;
    if (alpha == 0) {
        paint_clear(p, r);
        return;
    }
    if (alpha < 255)
        paint_clear(p, r);
    p.fillRect(r, QColor::fromRgba(argb));
}

// Closing the dock is the same as unticking View ▸ Palette.
class palette_dock final : public QDockWidget {
  public:
    palette_dock(editor &e, QWidget *parent) : QDockWidget("Palette", parent), e_(e)
    {
        setObjectName("palette_panel");
        setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    }

  protected:
    void closeEvent(QCloseEvent *event) override
    {
        QDockWidget::closeEvent(event);
        if (event->isAccepted() && e_.config.palette_panel)
            run_command(e_, cmd::view_palette_panel);
    }

  private:
    editor &e_;
};

} // namespace

// ---- the grid

swatch_grid::swatch_grid(editor &e, QWidget *parent) : QWidget(parent), e_(e)
{
    setObjectName("palette_swatches");
    // Arrow keys and Space stay the frame commands'.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize swatch_grid::sizeHint() const
{
    return {palette_columns * cell_side, palette_columns * cell_side};
}

QSize swatch_grid::minimumSizeHint() const { return {palette_columns * 8, palette_columns * 8}; }

// The grid is square, in whole cells, at the top left of the widget.
int swatch_grid::side() const
{
    return std::min(width(), height()) / palette_columns * palette_columns;
}

QRect swatch_grid::cell_area(int cell) const
{
    const zarn::cell_rect r = cell_outline(cell, side(), side());
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int swatch_grid::cell_at(QPoint point) const
{
    const int cell = palette_hit_test(side(), side(), point.x(), point.y());
    return contents_ && cell >= 0 && cell < static_cast<int>(contents_->swatches.size()) ? cell
                                                                                         : -1;
}

QPoint swatch_grid::cell_centre(int cell) const { return cell_area(cell).center(); }

void swatch_grid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!contents_)
        return;
    const int count = static_cast<int>(contents_->swatches.size());
    for (int k = 0; k < palette_cells; ++k) {
        const QRect cell = cell_area(k).adjusted(1, 1, -1, -1);
        if (k >= count) {
            // Past a short palette's end: an empty slot.
            p.setPen(palette().color(QPalette::Mid));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            continue;
        }
        const palette_swatch &s = contents_->swatches[size_t(k)];
        if (s.transparent)
            paint_clear(p, cell);
        else
            p.fillRect(cell, opaque_colour(s.argb));
        if (s.fullbright) {
            // A corner mark: the game draws these unlit.
            const int mark = std::max(3, cell.width() / 3);
            const QPoint corner = cell.topRight() + QPoint(1, 0);
            const QPoint points[] = {corner, corner - QPoint(mark, 0), corner + QPoint(0, mark)};
            p.setPen(Qt::NoPen);
            p.setBrush(contrasting(s.argb));
            p.drawPolygon(points, 3);
        }
    }
    // The painting pair: a double frame round the foreground, a dashed one
    // round the background.
    auto outline = [&](int index, Qt::PenStyle style) {
        if (index < 0 || index >= count)
            return;
        const QRect r = cell_area(index).adjusted(0, 0, -1, -1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(r);
        p.setPen(QPen(Qt::white, 1, style));
        p.drawRect(r.adjusted(1, 1, -1, -1));
    };
    outline(contents_->background_index, Qt::DashLine);
    outline(contents_->foreground_index, Qt::SolidLine);
}

void swatch_grid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    const int cell = cell_at(event->position().toPoint());
    if (cell >= 0)
        palette_panel_choose(e_, cell, event->button() == Qt::RightButton);
}

bool swatch_grid::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && contents_) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int cell = cell_at(help->pos());
        if (cell < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // The label the cell would have as the foreground.
        palette_panel_contents one = *contents_;
        one.foreground_index = cell;
        one.foreground = one.swatches[size_t(cell)].argb;
        QString text = QString::fromStdString(paint_colour_text(one, false));
        if (!one.indexed)
            text = QString::number(cell) + ": " + text;
        QToolTip::showText(help->globalPos(), text, this, cell_area(cell));
        return true;
    }
    return QWidget::event(event);
}

// ---- the two squares

colour_pair::colour_pair(editor &e, QWidget *parent) : QWidget(parent), e_(e)
{
    setObjectName("palette_colours");
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

QRect colour_pair::foreground_rect() const { return QRect(0, 0, 28, 28); }

QRect colour_pair::background_rect() const { return QRect(15, 15, 28, 28); }

void colour_pair::paintEvent(QPaintEvent *)
{
    if (!contents_)
        return;
    QPainter p(this);
    for (const auto &[r, argb] : {std::pair{background_rect(), contents_->background},
                                  std::pair{foreground_rect(), contents_->foreground}}) {
        paint_colour(p, r.adjusted(1, 1, -1, -1), argb);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
}

void colour_pair::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !contents_ || contents_->indexed)
        return;
    const QPoint at = event->position().toPoint();
    if (foreground_rect().contains(at))
        palette_panel_choose_colour(e_, false);
    else if (background_rect().contains(at))
        palette_panel_choose_colour(e_, true);
}

// ---- the panel

palette_panel_widget::palette_panel_widget(editor &e, QWidget *parent) : QWidget(parent), e_(e)
{
    grid_ = new swatch_grid(e_, this);
    grid_->set_contents(&contents_);
    pair_ = new colour_pair(e_, this);
    pair_->set_contents(&contents_);
    foreground_ = new QLabel(this);
    foreground_->setObjectName("palette_foreground");
    background_ = new QLabel(this);
    background_->setObjectName("palette_background");
    swap_ = new QPushButton("Swap (X)", this);
    swap_->setObjectName("palette_swap");
    swap_->setToolTip("Swap the foreground and background colours");
    choose_ = new QPushButton("Colour...", this);
    choose_->setObjectName("palette_choose");
    choose_->setToolTip("Choose the foreground colour");
    // Space plays the animation: a button with the focus would take it.
    for (QPushButton *b : {swap_, choose_})
        b->setFocusPolicy(Qt::NoFocus);
    connect(swap_, &QPushButton::clicked, this,
            [this] { run_command(e_, cmd::palette_swap_colours); });
    connect(choose_, &QPushButton::clicked, this,
            [this] { palette_panel_choose_colour(e_, false); });

    // Each label beside its square. A longer text must not widen the dock,
    // which would move the preview whenever the colour changes.
    foreground_->setToolTip("Foreground (left click)");
    background_->setToolTip("Background (right click)");
    auto *labels = new QVBoxLayout;
    for (QLabel *l : {foreground_, background_}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        labels->addWidget(l);
    }
    auto *colours = new QHBoxLayout;
    colours->addWidget(pair_);
    colours->addLayout(labels, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(swap_);
    buttons->addWidget(choose_);
    buttons->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(grid_);
    column->addLayout(colours);
    column->addLayout(buttons);
    column->addStretch(1);
    // What it needs and no more: the browser above it takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    reload();
}

void palette_panel_widget::reload()
{
    if (e_.busy())
        return;
    palette_panel_contents now = palette_panel_read(e_);
    if (now == contents_ && !foreground_->text().isEmpty())
        return;
    contents_ = std::move(now);
    foreground_->setText(QString::fromStdString(paint_colour_text(contents_, false)));
    background_->setText(QString::fromStdString(paint_colour_text(contents_, true)));
    choose_->setVisible(!contents_.indexed);
    grid_->update();
    pair_->update();
}

palette_panel_widget *add_palette_dock(editor &e, QMainWindow &window, QDockWidget *above)
{
    auto *dock = new palette_dock(e, &window);
    auto *panel = new palette_panel_widget(e, dock);
    dock->setWidget(panel);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    if (above)
        window.splitDockWidget(above, dock, Qt::Vertical);
    // Shown once the shell reports the panels.
    dock->hide();
    return panel;
}

} // namespace zarn
