#pragma once
// The Resize box over its logic: the new size in pixels or in percent, the
// aspect and all-frames choices, and the resampling filter. A box hands its
// text to the logic when it loses the focus, and OK first hands over the
// box that still has it.
#include <QDialog>

#include <array>

class QCheckBox;
class QFrame;
class QLineEdit;
class QRadioButton;

namespace zarn {

class resize_dialog;

class resize_widget final : public QDialog {
    Q_OBJECT
  public:
    resize_widget(resize_dialog &logic, QWidget *parent);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void commit(QLineEdit *box);
    void ok_pressed();
    void show_boxes();
    void show_mode();

    resize_dialog &logic_;
    // In the order of resize_field.
    std::array<QLineEdit *, 4> boxes_;
    QRadioButton *pixel_mode_, *percent_mode_;
    QFrame *pixel_frame_, *percent_frame_;
    QCheckBox *keep_aspect_;
};

} // namespace zarn
