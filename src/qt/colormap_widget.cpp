#include "qt/colormap_widget.h"

#include "qt/dialog_buttons.h"
#include "ui/colormap_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zarn {

colormap_widget::colormap_widget(colormap_dialog &logic, QWidget *parent)
    : QDialog(parent), logic_(logic)
{
    setObjectName("colormap_dialog");
    setWindowTitle("Generate Colormap");

    auto *fullbrights = new QLineEdit(QString::fromStdString(logic_.fullbright_text()), this);
    fullbrights->setObjectName("fullbrights");
    auto *range = new QLineEdit(QString::fromStdString(logic_.range_text()), this);
    range->setObjectName("range");
    for (QLineEdit *box : {fullbrights, range})
        box->setMaxLength(259);

    auto *ok = ok_button(this);
    auto *cancel = side_button("Cancel", "cancel", this);

    auto *boxes = new QGridLayout;
    boxes->addWidget(new QLabel("Number of Fullbrights\nDefault is 32", this), 0, 0);
    boxes->addWidget(fullbrights, 0, 1);
    boxes->addWidget(new QLabel("Range, 2 Highly recommended.", this), 1, 0);
    boxes->addWidget(range, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, [this, fullbrights, range] {
        logic_.set_fullbright_text(fullbrights->text().toStdString());
        logic_.set_range_text(range->text().toStdString());
        if (logic_.accept())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    fullbrights->setFocus();
}

} // namespace zarn
