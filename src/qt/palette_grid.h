#pragma once
// The 16 × 16 grid of the palette editor: paints the logic's entries and
// hands clicks to it; `changed` lets the dialog refresh its labels.
#include <QWidget>

#include <functional>

namespace zarn {

class palette_editor;

class palette_grid final : public QWidget {
    Q_OBJECT
  public:
    palette_grid(palette_editor &logic, QWidget *parent);
    std::function<void()> changed;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    int cell_at(QMouseEvent *event) const;
    palette_editor &logic_;
};

} // namespace zarn
