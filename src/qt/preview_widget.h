#pragma once
// The preview: the current frame at the zoom, centred or scrolled as
// place_preview says, on the workspace colour; in origin mode the origin's
// crosshair and clicks on the image reported as frame pixels. A picture
// with transparency lies over a checkerboard; from 800 % up a grid may
// outline its pixels; the pixel under the pointer is reported as it moves.
// The wheel scrolls, Ctrl+wheel asks for a zoom step about the pointer and
// the middle button, or the left one with Space held, drags the view.
#include "desktop/desktop.h"
#include "ui/preview_geometry.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <QRgb>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

namespace zarn {

// The checkerboard's two greys, in squares of checker_square screen pixels
// whatever the zoom, so it never reads as part of the picture.
inline constexpr QRgb checker_light = 0xFFCCCCCCu;
inline constexpr QRgb checker_dark = 0xFF999999u;
inline constexpr int checker_square = 8;
// The lowest zoom the pixel grid shows at: below it the lines would hide
// most of the picture.
inline constexpr float pixel_grid_zoom = 8.0f;
// How strongly the onion skin's neighbouring frames show under the current one.
inline constexpr double onion_opacity = 0.3;

class preview_widget : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit preview_widget(QWidget *parent = nullptr);

    // Null: no frame, the workspace colour only.
    void set_picture(std::shared_ptr<const preview_picture> picture);
    void set_zoom(float zoom);
    void set_origin_mode(bool on);
    void set_pixel_grid(bool on);
    // Moves the crosshair; the picture itself is shared and stays as it was made.
    void set_origin(int x, int y);
    void reset_scroll();
    // Space is held down (the window tracks the key): the left button drags
    // the view instead of placing an origin.
    void set_space_held(bool held);

    // A painting tool in hand (a paint_tool; 0: none): the left and right
    // buttons go to it instead of the view, and the cursor is a cross.
    void set_tool(int tool);
    // The picture's pixels changed in place in this rectangle of frame
    // pixels: only the screen area they cover is painted again.
    void repaint_pixels(int x, int y, int width, int height);
    // The selection's outline and the floating pixels over the frame.
    void set_selection(const preview_selection &selection);

    // The tool's pointer: a press of the left or right button, the moves
    // while it is held (wherever the pointer goes), its release.
    std::function<void(const pointer_event &)> tool_pressed, tool_moved, tool_released;

    // The frame pixel under a left click, in origin mode, on the image only.
    std::function<void(int x, int y)> origin_clicked;
    // The frame pixel under the pointer when it changes; none once the
    // pointer leaves the image.
    std::function<void(std::optional<image_point>)> pointer_moved;
    // Ctrl+wheel: one step in (+1) or out (-1). The owner answers with
    // set_zoom, which then keeps the frame point under the pointer where it
    // is instead of the one at the centre.
    std::function<void(int steps)> zoom_requested;
    // A drag with Space held began: the key was meant for the view.
    std::function<void()> space_drag_started;

    // The room for a frame with no bars shown: the whole client area.
    QSize view_size() const;

    // Where the frame is now, from the widget's size and the bars' positions.
    preview_placement placement() const;
    // The part of the viewport the frame covers, in screen coordinates;
    // empty without a frame.
    QRect visible_picture() const;

  protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

  private:
    void update_bars();
    int bar_thickness() const;
    void paint_pixel_grid(QPainter &painter, const preview_placement &p, const QRect &shown) const;
    void report_pointer(std::optional<image_point> pixel);
    void compose_onion(const QRect &area);
    pointer_event tool_event(QMouseEvent *e) const;
    // The screen rectangle of a rectangle of frame pixels, in the viewport.
    QRect screen_rect(int x, int y, int width, int height) const;

    // Declared before the image, which reads its pixels: destroyed after it.
    std::shared_ptr<const preview_picture> picture_;
    QImage image_;
    // With the onion skin, its neighbours and the frame over them, laid
    // together once at the frame's own size: a repaint then stretches one
    // picture, however many layers it has.
    QImage composed_;
    QImage checker_; // the checkerboard, kept from one repaint to the next
    float zoom_ = 1.0f;
    bool origin_mode_ = false;
    bool pixel_grid_ = false;
    std::optional<image_point> pointer_;
    int origin_x_ = 0, origin_y_ = 0;
    // Set only while zoom_requested runs: the viewport point set_zoom keeps.
    std::optional<QPoint> zoom_anchor_;
    // Eighths of a degree turned with Ctrl held and not yet a whole notch.
    int zoom_turn_ = 0;
    // A drag of the view: where it started, the bars' positions then, and
    // the button that holds it.
    std::optional<QPoint> drag_from_;
    QPoint drag_scroll_;
    Qt::MouseButton drag_button_ = Qt::MiddleButton;
    bool space_held_ = false;
    int tool_ = 0;
    // The button a tool's gesture holds, none between gestures.
    Qt::MouseButton tool_button_ = Qt::NoButton;
    preview_selection selection_;
    QImage floating_;
    void start_drag(QMouseEvent *e);
    void end_drag();
    Qt::CursorShape resting_cursor() const;
};

} // namespace zarn
