#pragma once
// The palette panel: a 16 × 16 grid of swatches (a left click picks the
// painting foreground, a right click the background), the two colours as
// overlapping squares with their labels, a Swap button, and for a frame
// painted in true colour a Colour... button opening the chooser. What it
// shows and what a click does are the shell's (app/palette_panel.h).
#include "app/editor.h"
#include "app/palette_panel.h"

#include <QWidget>

class QDockWidget;
class QLabel;
class QMainWindow;
class QPushButton;

namespace zarn {

// The 256 cells, drawn in one go.
class swatch_grid final : public QWidget {
    Q_OBJECT
  public:
    explicit swatch_grid(editor &e, QWidget *parent = nullptr);
    void set_contents(const palette_panel_contents *contents) { contents_ = contents; }
    // The cell at `point`, -1 for none.
    int cell_at(QPoint point) const;
    // The middle of cell `cell`, where a click lands on it.
    QPoint cell_centre(int cell) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

  private:
    int side() const;
    QRect cell_area(int cell) const;

    editor &e_;
    const palette_panel_contents *contents_ = nullptr;
};

// The foreground square over the background one; a click on either, for
// a true-colour frame, opens the chooser for it.
class colour_pair final : public QWidget {
    Q_OBJECT
  public:
    explicit colour_pair(editor &e, QWidget *parent = nullptr);
    void set_contents(const palette_panel_contents *contents) { contents_ = contents; }
    QSize sizeHint() const override { return {44, 44}; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    QRect foreground_rect() const;
    QRect background_rect() const;

    editor &e_;
    const palette_panel_contents *contents_ = nullptr;
};

class palette_panel_widget final : public QWidget {
    Q_OBJECT
  public:
    explicit palette_panel_widget(editor &e, QWidget *parent = nullptr);

    // Reads the panel's contents again (the frame, its palette or the
    // painting colours changed); nothing while a file operation runs, when
    // the panel keeps what it showed.
    void reload();

    const palette_panel_contents &contents() const { return contents_; }
    swatch_grid *grid() const { return grid_; }

  private:
    editor &e_;
    palette_panel_contents contents_;
    swatch_grid *grid_ = nullptr;
    colour_pair *pair_ = nullptr;
    QLabel *foreground_ = nullptr;
    QLabel *background_ = nullptr;
    QPushButton *swap_ = nullptr;
    QPushButton *choose_ = nullptr;
};

// The "Palette" dock on the right of `window`, below `above` (the texture
// browser's) when given; closing it turns View ▸ Palette off.
palette_panel_widget *add_palette_dock(editor &e, QMainWindow &window, QDockWidget *above);

} // namespace zarn
