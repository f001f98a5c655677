#pragma once
// The Property Editor over its logic: every user action is handed to the
// logic, and the controls then show the logic's fields. Refilling a control
// is never reported back as the user's doing.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;

namespace zarn {

class property_editor;

class property_editor_widget final : public QDialog {
    Q_OBJECT
  public:
    property_editor_widget(property_editor &logic, QWidget *parent);

  private:
    void show_names();
    void show_selection();
    // `refill`: the value box's list may have changed, not only its text.
    void show_value(bool refill);
    void show_fields();
    void show_advanced();

    property_editor &logic_;
    QListWidget *names_;
    QComboBox *value_;
    QCheckBox *advanced_edit_;
    QGroupBox *advanced_;
    QLineEdit *name_;
    QComboBox *type_;
};

} // namespace zarn
