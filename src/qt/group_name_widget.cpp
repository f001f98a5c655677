#include "qt/group_name_widget.h"

#include "qt/dialog_buttons.h"
#include "ui/group_name_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarn {

group_name_widget::group_name_widget(group_name_dialog &logic, QWidget *parent)
    : QDialog(parent), logic_(logic)
{
    setObjectName("group_name_dialog");
    setWindowTitle(group_name_caption);

    edit_ = new QLineEdit(QString::fromStdString(logic_.text()), this);
    edit_->setObjectName("group_name_edit");
    edit_->setMinimumWidth(edit_->fontMetrics().averageCharWidth() * 40);

    auto *ok = ok_button(this);
    auto *cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    connect(ok, &QPushButton::clicked, this, &group_name_widget::ok_pressed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Not a QDialogButtonBox: it would reorder OK and Cancel by desktop.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Typing replaces the proposal.
    edit_->setFocus();
    edit_->selectAll();
}

void group_name_widget::ok_pressed()
{
    logic_.set_text(edit_->text().toStdString());
    // A refused name has already been reported; the box stays for a retry.
    if (logic_.accept())
        accept();
}

} // namespace zarn
