#include "qt/palette_grid.h"

#include "ui/palette_editor.h"

#include <QMouseEvent>
#include <QPainter>

namespace zarn {

palette_grid::palette_grid(palette_editor &logic, QWidget *parent) : QWidget(parent), logic_(logic)
{
    setObjectName("palette_grid");
    setCursor(Qt::ArrowCursor);
    // 192 × 192 dialog units: a quarter of the average character wide, an
    // eighth of the line high.
    QFontMetrics m = fontMetrics();
    setFixedSize(192 * m.averageCharWidth() / 4, 192 * m.height() / 8);
}

void palette_grid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    auto qrect = [](const cell_rect &r) {
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    for (int k = 0; k < logic_.count() && k < palette_cells; ++k) {
        const rgba_palette &c = logic_.colours()[k];
        painter.fillRect(qrect(cell_fill(k, width(), height())), QColor(c.red, c.green, c.blue));
    }
    if (logic_.selected() < logic_.count()) {
        QRect cell = qrect(cell_outline(logic_.selected(), width(), height()));
        QColor highlight = palette().color(QPalette::Highlight);
        painter.fillRect(cell.left(), cell.top(), cell.width(), 1, highlight);
        painter.fillRect(cell.left(), cell.bottom(), cell.width(), 1, highlight);
        painter.fillRect(cell.left(), cell.top(), 1, cell.height(), highlight);
        painter.fillRect(cell.right(), cell.top(), 1, cell.height(), highlight);
    }
}

int palette_grid::cell_at(QMouseEvent *event) const
{
    QPoint p = event->position().toPoint();
    return palette_hit_test(width(), height(), p.x(), p.y());
}

void palette_grid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    logic_.click(cell_at(event));
    if (changed)
        changed();
    update();
}

void palette_grid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int cell = cell_at(event);
    if (cell < 0)
        return;
    logic_.double_click(cell);
    // The labels keep what the click showed.
    update();
}

} // namespace zarn
