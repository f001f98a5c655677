/*
 * Builds the Resize dialog and keeps its controls in step with the logic object, which holds the
 * values. Text typed in a box reaches the logic through commit(), which runs when the box loses
 * the focus or OK is pressed; show_boxes() then rewrites the four boxes from the logic, so what
 * they show is the logic's answer and not the raw typing. The mode and aspect controls take the
 * same path: set the logic, then show it again. Signals of a control are blocked while it is
 * refilled, so a refill does not come back as a user action.
 */
#include "qt/resize_widget.h"

#include "qt/dialog_buttons.h"
#include "ui/resize_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zarn {
namespace {

// Object names in the order of boxes_: pixel width and height at 0 and 1, percent width and height
// at 2 and 3.
const char *const box_names[] = {"width_pixels", "height_pixels", "width_percent",
                                 "height_percent"};

// The pattern allows digits only, without sign or decimal point, but it also matches nothing at
// all and sets no length. The text that commit() hands on may therefore be empty or too long for
// an int.
QLineEdit *digit_box(const char *name, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), box));
    box->setMaximumWidth(box->fontMetrics().averageCharWidth() * 10);
    return box;
}

// Width and Height side by side, with `unit` after each box when there is one.
QFrame *size_frame(QWidget *parent, QLineEdit *&width, QLineEdit *&height, const char *width_name,
                   const char *height_name, const char *unit)
{
    auto *frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    width = digit_box(width_name, frame);
    height = digit_box(height_name, frame);
    auto *grid = new QGridLayout(frame);
    int column = 0;
    // The column count runs on through both passes. Without a unit the two boxes land in columns 1
    // and 4; with one, its label takes a column as well and they land in 1 and 5.
    for (auto [label, box] : {std::pair{"Width:", width}, std::pair{"Height:", height}}) {
        auto *caption = new QLabel(label, frame);
        caption->setBuddy(box);
        grid->addWidget(caption, 0, column++);
        grid->addWidget(box, 0, column++);
        if (*unit)
            grid->addWidget(new QLabel(unit, frame), 0, column++);
        grid->setColumnMinimumWidth(column++, 12);
    }
    return frame;
}

} // namespace

resize_widget::resize_widget(resize_dialog &logic, QWidget *parent) : QDialog(parent), logic_(logic)
{
    setObjectName("resize_dialog");
    setWindowTitle("Resize");

    pixel_mode_ = new QRadioButton("Pixel Size", this);
    pixel_mode_->setObjectName("pixel_mode");
    pixel_frame_ = size_frame(this, boxes_[0], boxes_[1], box_names[0], box_names[1], "");
    percent_mode_ = new QRadioButton("Percent of Original", this);
    percent_mode_->setObjectName("percent_mode");
    percent_frame_ = size_frame(this, boxes_[2], boxes_[3], box_names[2], box_names[3], "%");
    auto *modes = new QButtonGroup(this);
    modes->addButton(pixel_mode_);
    modes->addButton(percent_mode_);

    keep_aspect_ = new QCheckBox("Maintain Aspect Ratio", this);
    keep_aspect_->setObjectName("keep_aspect");
    auto *resize_all = new QCheckBox("Resize all Frames In Group", this);
    resize_all->setObjectName("resize_all");
    // Set before the signal is connected further down, so the starting state is not reported back
    // to the logic. The same holds for the filter's index.
    resize_all->setChecked(logic_.resize_all());

    auto *filter = new QComboBox(this);
    filter->setObjectName("filter");
    for (const std::string &label : logic_.filter_labels())
        filter->addItem(QString::fromStdString(label));
    filter->setCurrentIndex(logic_.filter_choice());
    auto *filter_label = new QLabel("Resize using:", this);
    filter_label->setBuddy(filter);

    auto *ok = ok_button(this);
    auto *cancel = side_button("Cancel", "cancel", this);

    auto *filter_row = new QHBoxLayout;
    filter_row->addWidget(filter_label);
    filter_row->addWidget(filter, 1);
    // Not a QDialogButtonBox: it would reorder OK and Cancel by desktop.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pixel_mode_);
    layout->addWidget(pixel_frame_);
    layout->addWidget(percent_mode_);
    layout->addWidget(percent_frame_);
    layout->addWidget(keep_aspect_);
    layout->addWidget(resize_all);
    layout->addLayout(filter_row);
    layout->addLayout(buttons);
    // Holds the dialog at the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (QLineEdit *box : boxes_)
        box->installEventFilter(this);
    // The button group is exclusive, so choosing either button toggles pixel_mode_ and this one
    // connection covers both directions.
    connect(pixel_mode_, &QRadioButton::toggled, this, [this](bool on) {
        logic_.set_percent_mode(!on);
        show_mode();
    });
    // The logic may fit the sizes to the new choice, so the boxes are read back from it.
    connect(keep_aspect_, &QCheckBox::toggled, this, [this](bool on) {
        logic_.set_keep_aspect(on);
        show_boxes();
    });
    connect(resize_all, &QCheckBox::toggled, this, [this](bool on) { logic_.set_resize_all(on); });
    connect(filter, &QComboBox::currentIndexChanged, this,
            [this](int index) { logic_.choose_filter(index); });
    connect(ok, &QPushButton::clicked, this, &resize_widget::ok_pressed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    {
        // The toggled connection already exists here; unblocked, the starting value would be sent
        // to the logic like a click.
        QSignalBlocker block(keep_aspect_);
        keep_aspect_->setChecked(logic_.keep_aspect());
    }
    show_mode();
    show_boxes();
    // The width box of the mode in use: 2 is the percent width, 0 the pixel width. Its text is
    // selected so that typing replaces it.
    QLineEdit *first = boxes_[logic_.percent_mode() ? 2 : 0];
    first->setFocus();
    first->selectAll();
}

bool resize_widget::eventFilter(QObject *watched, QEvent *event)
{
    // Only when the focus moves on within the box: leaving the window or
    // opening the box's context menu keeps it the window's focus, and a
    // rewrite would drop the user's selection.
    if (event->type() == QEvent::FocusOut) {
        Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            commit(qobject_cast<QLineEdit *>(watched));
    }
    return QDialog::eventFilter(watched, event);
}

// `box` may be null or not one of the four, since ok_pressed() passes whatever has the focus, cast
// to a line edit. The search then finds nothing and the logic is left alone.
void resize_widget::commit(QLineEdit *box)
{
    auto it = std::find(boxes_.begin(), boxes_.end(), box);
    if (it == boxes_.end())
        return;
    // The position in boxes_ is the field's number: text from the percent width box, at index 2,
    // goes over as field 2.
    logic_.commit(static_cast<resize_field>(it - boxes_.begin()), box->text().toStdString());
    show_boxes();
}

void resize_widget::ok_pressed()
{
    // Enter leaves the focus in the box: what it shows must count.
    commit(qobject_cast<QLineEdit *>(focusWidget()));
    accept();
}

// Rewrites the boxes of the disabled mode too, so both ways of giving the size agree when the user
// switches.
void resize_widget::show_boxes()
{
    for (size_t i = 0; i < boxes_.size(); ++i) {
        QSignalBlocker block(boxes_[i]);
        boxes_[i]->setText(QString::fromStdString(logic_.text(static_cast<resize_field>(i))));
    }
}

void resize_widget::show_mode()
{
    // Qt does not let the checked button of an exclusive group be unchecked directly; checking the
    // other one does that. Both calls are therefore needed, whichever way the mode changes.
    QSignalBlocker block_pixel(pixel_mode_);
    QSignalBlocker block_percent(percent_mode_);
    pixel_mode_->setChecked(!logic_.percent_mode());
    percent_mode_->setChecked(logic_.percent_mode());
    pixel_frame_->setEnabled(!logic_.percent_mode());
    percent_frame_->setEnabled(logic_.percent_mode());
}

} // namespace zarn
