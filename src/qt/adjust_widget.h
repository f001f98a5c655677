#pragma once
// The Adjust box over its logic: a slider and a value box that follow each
// other, Preview to try a typed value, OK and Cancel.
#include <QDialog>

class QLineEdit;
class QSlider;

namespace zarn {

class adjust_dialog;

class adjust_widget final : public QDialog {
    Q_OBJECT
  public:
    adjust_widget(adjust_dialog &logic, QWidget *parent);

  private:
    void show_fields();

    adjust_dialog &logic_;
    QSlider *slider_;
    QLineEdit *value_;
};

} // namespace zarn
