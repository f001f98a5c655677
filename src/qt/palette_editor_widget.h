#pragma once
// "Palette Editor": the grid, its two labels, OK, Cancel, Load and Save, and
// its menu bar of file, tools, options and advanced commands.
#include <QDialog>

class QLabel;

namespace zarn {

class palette_editor;
class palette_grid;

class palette_editor_widget final : public QDialog {
    Q_OBJECT
  public:
    palette_editor_widget(palette_editor &logic, QWidget *parent);

  private:
    void show_labels();
    void refresh();

    palette_editor &logic_;
    palette_grid *grid_;
    QLabel *index_label_;
    QLabel *colour_label_;
};

} // namespace zarn
