#pragma once
// "Generate Colormap": the fullbright and range boxes, OK and Cancel. OK
// closes only when the logic accepts the boxes.
#include <QDialog>

namespace zarn {

class colormap_dialog;

class colormap_widget final : public QDialog {
    Q_OBJECT
  public:
    colormap_widget(colormap_dialog &logic, QWidget *parent);

  private:
    colormap_dialog &logic_;
};

} // namespace zarn
