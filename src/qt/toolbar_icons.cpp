/*
 * Draws the toolbar and application icons with QPainter, once for each size in a list, so Qt can
 * choose a picture that fits. toolbar_icon() prefers the desktop theme's icon; failing that,
 * glyph_of() maps the command to a drawing function, draw_toolbar_glyph() runs it on a blank
 * image, and disabled_version() derives the greyed picture from the result. The drawing functions
 * think in 24 units and leave pixels to the glyph class, while the application icon is laid out in
 * whole-pixel cells. Both public functions make QPixmaps, so the QGuiApplication must exist before
 * they are called.
 */
#include "qt/toolbar_icons.h"

#include "app/command_ids.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zarn {
namespace {

const QColor ink(0x3a, 0x3f, 0x45);
const QColor accent(0x1f, 0x74, 0xd0);
const QColor paper(0xfa, 0xfa, 0xfa);

// 16, 22 and 24 are the toolbar sizes desktops use; 32 and 48 serve scaled
// screens, where Qt would otherwise blur the 24 px picture up.
constexpr int toolbar_sizes[] = {16, 22, 24, 32, 48};
constexpr int application_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Glyphs are laid out on a 24-unit square. Coordinates are snapped to whole
// pixels at the real size, and strokes of odd width sit on pixel centres, so
// edges stay sharp at 16 px instead of smearing over two pixel rows.
class glyph {
  public:
    // Stroke widths grow with the size but never fall below 1 and 2 pixels. Size 16 gives 1 and 2,
    // size 24 gives 2 and 3, size 48 gives 4 and 5.
    glyph(QPainter &p, int size)
        : p_(p), size_(size), line_(std::max(1, int(std::lround(size / 12.0)))),
          heavy_(std::max(2, int(std::lround(size / 9.0))))
    {
    }

    int line() const { return line_; }
    int heavy() const { return heavy_; }

    // Unit to the nearest pixel edge: at size 16, unit 5 is 3.33 and becomes 3.
    double at(double u) const { return std::round(u * size_ / 24.0); }
    // For the centre of a stroke. At size 16, unit 5 with width 1 gives 3.5, so the stroke fills
    // exactly the pixel from 3 to 4; an even width is already sharp when centred on a pixel edge.
    double on_line(double u, int width) const { return at(u) + (width % 2 ? 0.5 : 0.0); }
    // Not snapped, for slants and curves that rounding would bend out of shape: unit 5 at size 16
    // stays 3.33.
    double free(double u) const { return u * size_ / 24.0; }

    // Square caps run half the width past each end, so strokes that meet at a corner leave no
    // notch there.
    QPen pen(const QColor &c, int width) const
    {
        return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    }

    // Each edge is snapped by itself, so rectangles sharing a unit edge meet without gap or
    // overlap. One so thin that both edges round to the same pixel disappears.
    void fill_rect(double x0, double y0, double x1, double y1, const QColor &c)
    {
        p_.fillRect(QRectF(QPointF(at(x0), at(y0)), QPointF(at(x1), at(y1))), c);
    }

    // Outlined box whose outer edge lies on the unit bounds.
    void frame_rect(double x0, double y0, double x1, double y1, const QColor &line_colour,
                    const QColor &fill)
    {
        // The pen is centred on the path, so the path moves in by half its width. At size 24 the
        // line is 2 wide: bounds of 3 and 21 give a path from 4 to 20, and the stroke reaches back
        // out to 3 and 21.
        const double half = line_ / 2.0;
        QRectF r(QPointF(at(x0) + half, at(y0) + half), QPointF(at(x1) - half, at(y1) - half));
        p_.setPen(pen(line_colour, line_));
        p_.setBrush(fill);
        p_.drawRect(r);
    }

    // With the default cap the stroke shows beyond its end points: at size 24 a horizontal one of
    // width 2 from 4 to 20 covers 3 to 21.
    void segment(double x0, double y0, double x1, double y1, const QColor &c, int width,
                 Qt::PenCapStyle cap = Qt::SquareCap)
    {
        QPen p = pen(c, width);
        p.setCapStyle(cap);
        p_.setPen(p);
        p_.drawLine(QPointF(on_line(x0, width), on_line(y0, width)),
                    QPointF(on_line(x1, width), on_line(y1, width)));
    }

    // Corners keep their fractions, so a slanted shape holds its proportions and antialiasing
    // smooths the edges.
    void polygon(std::initializer_list<QPointF> units, const QColor &fill)
    {
        p_.setPen(Qt::NoPen);
        p_.setBrush(fill);
        p_.drawPolygon(scaled(units));
    }

    // Unlike in frame_rect(), the outline is centred on the given points and so reaches half a
    // line width outside them.
    void outlined_polygon(std::initializer_list<QPointF> units, const QColor &line_colour,
                          const QColor &fill)
    {
        QPolygonF poly;
        for (const QPointF &u : units)
            poly << QPointF(on_line(u.x(), line_), on_line(u.y(), line_));
        p_.setPen(pen(line_colour, line_));
        p_.setBrush(fill);
        p_.drawPolygon(poly);
    }

    // Width 0 means no outline, and an invalid `fill` colour means a hollow circle. The radius
    // runs to the middle of the outline, not to its outer edge.
    void circle(double cx, double cy, double r, const QColor &line_colour, int width,
                const QColor &fill)
    {
        if (width > 0)
            p_.setPen(pen(line_colour, width));
        else
            p_.setPen(Qt::NoPen);
        p_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        // A width of 0 counts as 1 here, which puts the centre of a bare disc in the middle of a
        // pixel.
        const QPointF centre(on_line(cx, std::max(width, 1)), on_line(cy, std::max(width, 1)));
        p_.drawEllipse(centre, free(r), free(r));
    }

    // For shapes the helpers do not cover. It works in pixels, so callers convert units with at(),
    // on_line() or free() first.
    QPainter &painter() { return p_; }

  private:
    QPolygonF scaled(std::initializer_list<QPointF> units) const
    {
        QPolygonF poly;
        for (const QPointF &u : units)
            poly << QPointF(free(u.x()), free(u.y()));
        return poly;
    }

    QPainter &p_;
    int size_;
    int line_;
    int heavy_;
};

using draw_fn = void (*)(glyph &);

// The back of the folder comes first, since the front flap is painted over its lower part.
void draw_open(glyph &g)
{
    g.outlined_polygon({{3, 5}, {9, 5}, {11, 7}, {20, 7}, {20, 19}, {3, 19}}, ink, paper);
    g.outlined_polygon({{3, 19}, {6, 11}, {22, 11}, {20, 19}}, ink, accent);
}

// The order is the layering: the accent block covers part of the frame's top edge, and its paper
// slot must come after it.
void draw_save(glyph &g)
{
    g.frame_rect(3, 3, 21, 21, ink, paper);
    g.fill_rect(7, 3, 16, 9, accent);
    g.fill_rect(13, 4, 15, 8, paper);
    g.frame_rect(6, 12, 18, 21, ink, paper);
}

void draw_sheet(glyph &g)
{
    g.outlined_polygon({{5, 2}, {14, 2}, {19, 7}, {19, 21}, {5, 21}}, ink, paper);
    // The fold uses the same line width as the outline and so the same snapping, which makes it
    // meet the corners at (14, 2) and (19, 7).
    g.segment(14, 2, 14, 7, ink, g.line());
    g.segment(14, 7, 19, 7, ink, g.line());
}

void draw_file_properties(glyph &g)
{
    draw_sheet(g);
    for (double y : {10.5, 13.5, 16.5})
        g.segment(8, y, 15.5, y, accent, g.line());
}

void draw_undo(glyph &g)
{
    QPainter &p = g.painter();
    const int w = g.heavy();
    QPen pen = g.pen(accent, w);
    // Flat caps end the hook exactly where the path ends; square ones would lengthen it by half
    // the heavy stroke.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A hook: out to the left along the top, round to the right, back along the bottom.
    const double top = g.on_line(8, w), bottom = g.on_line(19, w);
    // Half the distance between the two arms, so the arc joins both. At size 24 the stroke is 3
    // wide, top is 8.5 and bottom 19.5, so r is 5.5; with right at 20.5 the arc's box spans 9.5 to
    // 20.5.
    const double r = (bottom - top) / 2;
    const double right = g.on_line(20, w);
    QPainterPath path;
    // Starts one unit inside the arrow head, whose base is at 9, so no gap shows between them.
    path.moveTo(g.free(8), top);
    path.lineTo(right - r, top);
    // Qt counts angles anticlockwise from three o'clock: 90 is the top, and -180 sweeps clockwise
    // through the right to the bottom.
    path.arcTo(QRectF(right - 2 * r, top, 2 * r, 2 * r), 90, -180);
    path.lineTo(g.free(9), bottom);
    p.drawPath(path);
    const double tip_x = g.free(2.5);
    const double base_x = g.free(9);
    const double spread = g.free(5);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawPolygon(QPolygonF{QPointF(tip_x, top), QPointF(base_x, top - spread),
                            QPointF(base_x, top + spread)});
}

// Undo's hook turned the other way.
void draw_redo(glyph &g)
{
    QPainter &p = g.painter();
    p.save();
    // Together these turn x into 24 - x, so the arrow's tip moves from 2.5 to 21.5. The
    // translation is called first because Qt applies the later call to the coordinates first. The
    // shift is a whole number of pixels, so snapped edges stay sharp.
    p.translate(g.free(24), 0);
    p.scale(-1, 1);
    draw_undo(g);
    p.restore();
}

void draw_lens(glyph &g)
{
    QPainter &p = g.painter();
    QPen handle = g.pen(ink, g.heavy() + 1);
    handle.setCapStyle(Qt::RoundCap);
    p.setPen(handle);
    // Drawn before the ring, which hides the handle's inner end: the circle reaches about 14.95 on
    // the diagonal, and the round cap at 15 runs back underneath it.
    p.drawLine(QPointF(g.free(15), g.free(15)), QPointF(g.free(21), g.free(21)));
    g.circle(10, 10, 7, ink, g.line(), paper);
}

void draw_zoom_in(glyph &g)
{
    draw_lens(g);
    g.segment(6.5, 10, 13.5, 10, accent, g.line());
    g.segment(10, 6.5, 10, 13.5, accent, g.line());
}

void draw_zoom_out(glyph &g)
{
    draw_lens(g);
    g.segment(6.5, 10, 13.5, 10, accent, g.line());
}

void draw_origin(glyph &g)
{
    // The invalid colour leaves the ring hollow. The arms stop at 8 and 16, which keeps clear
    // space around the dot in the middle.
    g.circle(12, 12, 7, ink, g.line(), QColor());
    g.segment(12, 1.5, 12, 8, ink, g.line());
    g.segment(12, 16, 12, 22.5, ink, g.line());
    g.segment(1.5, 12, 8, 12, ink, g.line());
    g.segment(16, 12, 22.5, 12, ink, g.line());
    g.circle(12, 12, 2, QColor(), 0, accent);
}

void draw_first(glyph &g)
{
    g.fill_rect(5, 6, 8, 18, ink);
    g.polygon({{19, 6}, {9, 12}, {19, 18}}, ink);
}

void draw_previous(glyph &g) { g.polygon({{16, 6}, {7, 12}, {16, 18}}, ink); }

void draw_play(glyph &g) { g.polygon({{6, 4}, {20, 12}, {6, 20}}, accent); }

void draw_stop(glyph &g) { g.fill_rect(6, 6, 18, 18, accent); }

void draw_next(glyph &g) { g.polygon({{8, 6}, {17, 12}, {8, 18}}, ink); }

// The mirror image of draw_first() about unit 12: its bar from 5 to 8 becomes 16 to 19.
// draw_previous() and draw_next() pair up the same way, so a change to one belongs in its partner
// too.
void draw_end(glyph &g)
{
    g.polygon({{5, 6}, {15, 12}, {5, 18}}, ink);
    g.fill_rect(16, 6, 19, 18, ink);
}

void draw_film(glyph &g)
{
    g.fill_rect(2, 1, 17, 20, ink);
    g.fill_rect(6, 4, 13, 17, paper);
    // Each hole is two units high with two units of film below it, on both edges of the strip.
    for (double y : {2.5, 6.5, 10.5, 14.5}) {
        g.fill_rect(3, y, 5, y + 2, paper);
        g.fill_rect(14, y, 16, y + 2, paper);
    }
}

// The badge's ring of paper keeps it apart from the film it overlaps.
void draw_badge(glyph &g)
{
    g.circle(17.5, 17.5, 6.5, QColor(), 0, paper);
    g.circle(17.5, 17.5, 5.5, QColor(), 0, accent);
}

// Film, badge and mark are painted in that order, each over the one before; the other two frame
// glyphs depend on it as well.
void draw_frame_add(glyph &g)
{
    draw_film(g);
    draw_badge(g);
    g.segment(15, 17.5, 20, 17.5, paper, g.line());
    g.segment(17.5, 15, 17.5, 20, paper, g.line());
}

void draw_frame_delete(glyph &g)
{
    draw_film(g);
    draw_badge(g);
    QPainter &p = g.painter();
    // Diagonals at the full line width merge into a blot inside so small a badge.
    QPen pen(paper, std::max(1.0, g.line() * 0.75), Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    // Both ends lie 2.7 units from the badge's centre at 17.5, so the cross is centred on it.
    const double a = g.free(14.8), b = g.free(20.2);
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
}

void draw_frame_properties(glyph &g)
{
    draw_film(g);
    draw_badge(g);
    // A dot above a stem, which together read as the letter i.
    g.fill_rect(16.8, 13.6, 18.6, 15.2, paper);
    g.fill_rect(16.8, 16.4, 18.6, 21, paper);
}

// The painting tools: each glyph is the mark its tool leaves, or the tool.
void draw_pencil(glyph &g)
{
    g.polygon({{17, 3}, {21, 7}, {9, 19}, {5, 15}}, accent);
    g.polygon({{5, 15}, {9, 19}, {3, 21}}, ink);
}

void draw_eraser(glyph &g)
{
    g.polygon({{14, 3}, {21, 10}, {12, 19}, {5, 12}}, accent);
    g.polygon({{5, 12}, {12, 19}, {9, 22}, {2, 15}}, ink);
    g.fill_rect(12, 20, 22, 22, ink);
}

void draw_eyedropper(glyph &g)
{
    g.circle(17.5, 6.5, 3.5, QColor(), 0, ink);
    g.segment(15, 9, 5, 19, accent, g.heavy());
    g.fill_rect(3, 19, 6, 22, accent);
}

void draw_fill(glyph &g)
{
    g.outlined_polygon({{4, 11}, {11, 4}, {19, 12}, {12, 19}}, ink, paper);
    g.polygon({{4.5, 11.5}, {19, 12}, {12, 19}}, accent);
    g.circle(20, 18, 2, QColor(), 0, accent);
}

void draw_line_tool(glyph &g) { g.segment(4, 20, 20, 4, ink, g.heavy()); }

void draw_rectangle_tool(glyph &g) { g.frame_rect(3, 5, 21, 19, ink, paper); }

void draw_select(glyph &g)
{
    // Dashes and gaps are two units each. x runs 3, 7, 11, 15, 19, so the last dash ends at the
    // right edge, 21; y runs 4, 8, 12, 16.
    for (double x = 3; x < 21; x += 4) {
        g.fill_rect(x, 4, x + 2, 5.5, ink);
        g.fill_rect(x, 18.5, x + 2, 20, ink);
    }
    for (double y = 4; y < 20; y += 4) {
        g.fill_rect(3, y, 4.5, y + 2, ink);
        g.fill_rect(19.5, y, 21, y + 2, ink);
    }
}

// Null for a command without a drawing, which toolbar_icon() turns into an empty icon. A new
// command needs a case here to get a drawn picture.
draw_fn glyph_of(int command_id)
{
    switch (command_id) {
    case cmd::file_open: return draw_open;
    case cmd::file_save: return draw_save;
    case cmd::file_properties: return draw_file_properties;
    case cmd::edit_undo: return draw_undo;
    case cmd::edit_redo: return draw_redo;
    case cmd::view_zoom_in: return draw_zoom_in;
    case cmd::view_zoom_out: return draw_zoom_out;
    case cmd::origin_mode: return draw_origin;
    case cmd::frame_first: return draw_first;
    case cmd::frame_previous: return draw_previous;
    case cmd::frame_play: return draw_play;
    case cmd::frame_stop: return draw_stop;
    case cmd::frame_next: return draw_next;
    case cmd::frame_end: return draw_end;
    case cmd::frame_import_append: return draw_frame_add;
    case cmd::frame_delete: return draw_frame_delete;
    case cmd::frame_properties: return draw_frame_properties;
    case cmd::tool_pencil: return draw_pencil;
    case cmd::tool_eraser: return draw_eraser;
    case cmd::tool_eyedropper: return draw_eyedropper;
    case cmd::tool_fill: return draw_fill;
    case cmd::tool_line: return draw_line_tool;
    case cmd::tool_rectangle: return draw_rectangle_tool;
    case cmd::tool_select: return draw_select;
    default: return nullptr;
    }
}

// Qt's own disabled look depends on the style and can leave a coloured glyph
// almost unchanged; a faded grey reads as unavailable under every style.
QPixmap disabled_version(const QImage &image)
{
    // The drawn image has its colours multiplied by alpha. Converting undoes that, so qGray() sees
    // the true colour at soft edges and the new alpha can be written without scaling the colour.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb c = row[x];
            // Squeezes the greys into 104 to 189, so contrast is low but shapes stay readable:
            // paper, at 250, becomes 104 + 83 = 187. Halving the alpha then fades the result into
            // the toolbar.
            const int level = 104 + qGray(c) / 3;
            row[x] = qRgba(level, level, level, qAlpha(c) / 2);
        }
    }
    return QPixmap::fromImage(grey);
}

QImage blank(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    return image;
}

QImage draw_toolbar_glyph(draw_fn draw, int size)
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    glyph g(p, size);
    draw(g);
    return image;
}

// A tile holding a pixel-block "Z" over a faint transparency checker: the
// program edits small paletted pictures pixel by pixel.
QImage draw_application(int size)
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = size / 6.0;
    // From 32 pixels up the tile keeps a thin margin, 0.5 at 32 and 4 at 256; smaller ones use the
    // whole square.
    const double inset = size >= 32 ? size / 64.0 : 0;
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), radius, radius);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Whole-pixel cells keep the blocks sharp at every size.
    constexpr int cells = 8;
    // The eight cells take up to about two thirds of the tile, rounded down to whole pixels. Size
    // 48 gives 31.68 / 8, so cells of 3 pixels starting at (48 - 24) / 2 = 12; size 16 gives cells
    // of 1 starting at 4.
    const int cell = std::max(1, int(size * 0.66 / cells));
    const int origin = (size - cells * cell) / 2;
    auto block = [&](int col, int row, const QColor &c) {
        p.fillRect(origin + col * cell, origin + row * cell, cell, cell, c);
    };
    // Of the sizes listed, those from 48 up have cells this large; the smaller icons go without
    // the checker.
    if (cell >= 3) {
        const QColor light = accent.lighter(112);
        for (int row = 0; row < cells; ++row)
            for (int col = 0; col < cells; ++col)
                if ((row + col) % 2 == 0)
                    block(col, row, light);
    }
    for (int col = 0; col < cells; ++col) {
        block(col, 0, paper);
        block(col, cells - 1, paper);
    }
    // The diagonal is two cells thick and runs from upper right to lower left: row 1 fills columns
    // 6 and 5, row 6 fills 1 and 0. The first and last rows are left out because the bars already
    // fill them.
    for (int row = 1; row < cells - 1; ++row) {
        block(cells - 1 - row, row, paper);
        block(cells - 2 - row, row, paper);
    }
    return image;
}

} // namespace

// `theme_name` may be null or empty, which skips the theme and goes straight to the drawn glyph.
QIcon toolbar_icon(int command_id, const char *theme_name)
{
    if (theme_name && *theme_name && QIcon::hasThemeIcon(QString::fromLatin1(theme_name)))
        return QIcon::fromTheme(QString::fromLatin1(theme_name));
    const draw_fn draw = glyph_of(command_id);
    if (!draw)
        return QIcon();
    QIcon icon;
    for (int size : toolbar_sizes) {
        const QImage image = draw_toolbar_glyph(draw, size);
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        // Without a disabled picture of its own, Qt would derive one from the normal picture in
        // the style's manner.
        icon.addPixmap(disabled_version(image), QIcon::Disabled);
    }
    return icon;
}

QIcon application_icon()
{
    QIcon icon;
    for (int size : application_sizes)
        icon.addPixmap(QPixmap::fromImage(draw_application(size)));
    return icon;
}

} // namespace zarn
