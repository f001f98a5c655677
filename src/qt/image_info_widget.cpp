#include "qt/image_info_widget.h"

#include "qt/dialog_buttons.h"
#include "ui/image_info_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zarn {

image_info_widget::image_info_widget(const image_info_dialog &logic, QWidget *parent)
    : QDialog(parent)
{
    setObjectName("image_info_dialog");
    setWindowTitle(image_info_caption);

    auto *icon = new QLabel(this);
    icon->setObjectName("image_info_icon");
    // Styles without an icon theme have it at 32 px only, and QIcon does
    // not enlarge.
    QPixmap picture =
        style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(48, 48);
    if (picture.width() < 48)
        picture = picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    icon->setPixmap(picture);
    icon->setAlignment(Qt::AlignTop);

    // The logic's "\r\n" line breaks: setPlainText takes each pair as one.
    auto *text = new QPlainTextEdit(QString::fromStdString(logic.text), this);
    text->setObjectName("image_info_text");
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A box to copy the figures from, sized for them: four short lines.
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics metrics = text->fontMetrics();
    text->setMinimumSize(metrics.averageCharWidth() * 36, metrics.lineSpacing() * 6);

    auto *ok = ok_button(this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    ok->setFocus();
    // The box's own preferred size is far taller than four lines.
    resize(minimumSizeHint());
}

} // namespace zarn
