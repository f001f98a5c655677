#include "qt/adjust_widget.h"

#include "qt/dialog_buttons.h"
#include "ui/adjust_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace zarn {

adjust_widget::adjust_widget(adjust_dialog &logic, QWidget *parent) : QDialog(parent), logic_(logic)
{
    setObjectName("adjust_dialog");
    setWindowTitle(QString::fromStdString(logic_.title()));

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("adjust_slider");
    slider_->setRange(logic_.minimum(), logic_.maximum());
    // Long enough that every step of a range of a few hundred can be hit.
    slider_->setMinimumWidth(slider_->fontMetrics().averageCharWidth() * 40);

    value_ = new QLineEdit(this);
    value_->setObjectName("adjust_value");
    value_->setMaximumWidth(value_->fontMetrics().averageCharWidth() * 12);

    auto *ok = ok_button(this);
    auto *preview = side_button("Preview", "preview", this);
    preview->setEnabled(logic_.preview_enabled());
    auto *cancel = side_button("Cancel", "cancel", this);

    auto *top = new QHBoxLayout;
    top->addWidget(slider_, 1);
    top->addWidget(value_);
    // Not a QDialogButtonBox: it would reorder the buttons by desktop.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(preview);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        logic_.slider_moved(position);
        show_fields();
    });
    connect(value_, &QLineEdit::textEdited, this,
            [this](const QString &text) { logic_.set_text(text.toStdString()); });
    connect(preview, &QPushButton::clicked, this, [this] {
        logic_.preview();
        show_fields();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        logic_.accept();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    show_fields();
    slider_->setFocus();
}

void adjust_widget::show_fields()
{
    QSignalBlocker block(slider_);
    slider_->setValue(logic_.slider_position());
    value_->setText(QString::fromStdString(logic_.text()));
}

} // namespace zarn
