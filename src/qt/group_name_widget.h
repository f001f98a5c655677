#pragma once
// The "Enter Group Name" box over its logic: one line of text, OK and Cancel.
#include <QDialog>

class QLineEdit;

namespace zarn {

class group_name_dialog;

class group_name_widget final : public QDialog {
    Q_OBJECT
  public:
    group_name_widget(group_name_dialog &logic, QWidget *parent);

  private:
    void ok_pressed();

    group_name_dialog &logic_;
    QLineEdit *edit_;
};

} // namespace zarn
