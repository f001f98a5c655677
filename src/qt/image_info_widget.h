#pragma once
// The "Image Information" box: an information icon beside the logic's text.
#include <QDialog>

namespace zarn {

struct image_info_dialog;

class image_info_widget final : public QDialog {
    Q_OBJECT
  public:
    image_info_widget(const image_info_dialog &logic, QWidget *parent);
};

} // namespace zarn
