/*
 * Shows a dialog for editing named, typed values and keeps it in step with a separate logic object
 * that takes the decisions. User input goes to that object through signal handlers, and the show
 * functions then read its state back into the widgets. They block widget signals while they write,
 * so a refresh is not mistaken for input. The constructor connects the signals first and fills the
 * widgets last.
 */
#include "qt/property_editor_widget.h"

#include "qt/dialog_buttons.h"
#include "ui/property_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zarn {
namespace {

// Reads the bytes as UTF-8, the encoding toStdString writes in the handlers below, so accented
// text survives the trip both ways.
QString qs(const std::string &s) { return QString::fromStdString(s); }

QStringList qt_list(const std::vector<std::string> &items)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string &item : items)
        list << qs(item);
    return list;
}

} // namespace

property_editor_widget::property_editor_widget(property_editor &logic, QWidget *parent)
    : QDialog(parent), logic_(logic)
{
    setObjectName("property_editor_dialog");
    setWindowTitle(qs(logic_.title()));
    setSizeGripEnabled(true);

    names_ = new QListWidget(this);
    names_->setObjectName("name_list");
    names_->setSelectionMode(QAbstractItemView::SingleSelection);

    value_ = new QComboBox(this);
    value_->setObjectName("value_box");
    value_->setEditable(true);
    // Which item the typed text stands for is the logic's call, and a typed
    // value is never a new item of the list.
    value_->setCompleter(nullptr);
    value_->setInsertPolicy(QComboBox::NoInsert);
    // As wide as the longest sprite type, "VP Parallel Oriented", whatever
    // list it holds now, so the dialog keeps its size from entry to entry.
    value_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    value_->setMinimumContentsLength(20);
    value_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    advanced_edit_ = new QCheckBox("Advanced Edit", this);
    advanced_edit_->setObjectName("advanced_edit");

    advanced_ = new QGroupBox("Advanced", this);
    advanced_->setObjectName("advanced_group");
    name_ = new QLineEdit(advanced_);
    name_->setObjectName("name_box");
    type_ = new QComboBox(advanced_);
    type_->setObjectName("type_box");
    // Filled once and not again: choose_type and type_choice speak in positions of this list, so
    // its order must stay that of property_type_names.
    type_->addItems(qt_list(property_type_names()));
    auto *add = side_button("Add", "add", advanced_);
    auto *remove = side_button("Remove", "remove", advanced_);

    auto *ok = ok_button(this);
    auto *cancel = side_button("Cancel", "cancel", this);

    // ---- layout: the names left, what edits them right, buttons below
    auto *value_label = new QLabel("&Value:", this);
    // The buddy makes Alt+V jump to the box; without one the label would show its ampersand as
    // plain text.
    value_label->setBuddy(value_);
    auto *advanced_form = new QFormLayout;
    auto *name_label = new QLabel("&Name:", advanced_);
    name_label->setBuddy(name_);
    auto *type_label = new QLabel("&Type:", advanced_);
    type_label->setBuddy(type_);
    advanced_form->addRow(name_label, name_);
    advanced_form->addRow(type_label, type_);
    auto *add_remove = new QHBoxLayout;
    add_remove->addStretch(1);
    add_remove->addWidget(add);
    add_remove->addWidget(remove);
    auto *advanced_layout = new QVBoxLayout(advanced_);
    advanced_layout->addLayout(advanced_form);
    advanced_layout->addLayout(add_remove);

    auto *right = new QVBoxLayout;
    right->addWidget(value_label);
    right->addWidget(value_);
    right->addWidget(advanced_edit_);
    right->addWidget(advanced_);
    right->addStretch(1);

    auto *top = new QHBoxLayout;
    top->addWidget(names_, 1);
    top->addLayout(right);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // Each call puts its second widget right after its first, so the calls have to run along the
    // chain from front to back.
    setTabOrder(names_, value_);
    setTabOrder(value_, advanced_edit_);
    setTabOrder(advanced_edit_, name_);
    setTabOrder(name_, type_);
    setTabOrder(type_, add);
    setTabOrder(add, remove);
    setTabOrder(remove, ok);
    setTabOrder(ok, cancel);

    // ---- the user's doing, to the logic
    connect(names_, &QListWidget::currentRowChanged, this, [this](int row) {
        logic_.select(row);
        show_selection();
        show_fields();
    });
    // textEdited fires for typing but not for setText. Nothing is written back here, as that would
    // move the cursor to the end at each keystroke.
    connect(value_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &text) { logic_.edit_value_text(text.toStdString()); });
    // activated reports a user's choice, even of the item already current. The items stay as they
    // are, so only the index and the text are refreshed.
    connect(value_, &QComboBox::activated, this, [this](int index) {
        logic_.choose_value(index);
        show_value(false);
    });
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString &text) { logic_.set_name_text(text.toStdString()); });
    connect(type_, &QComboBox::activated, this, [this](int index) {
        logic_.choose_type(index);
        show_advanced();
    });
    connect(advanced_edit_, &QCheckBox::toggled, this, [this](bool on) {
        logic_.set_advanced(on);
        show_advanced();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        logic_.add();
        show_names();
        show_fields();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        logic_.remove();
        show_names();
        show_fields();
    });
    // The logic accepts first, so whoever hears the dialog's accepted signal finds that done.
    // Cancel closes the dialog without that call.
    connect(ok, &QPushButton::clicked, this, [this] {
        logic_.accept();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    show_names();
    show_fields();
    names_->setFocus();
}

void property_editor_widget::show_names()
{
    // Clearing the list changes its current row to -1, which would otherwise reach the logic as a
    // selection. The blocker inside show_selection restores the state it found, so the names stay
    // blocked until this function returns.
    QSignalBlocker block(names_);
    names_->clear();
    names_->addItems(qt_list(logic_.names()));
    show_selection();
}

void property_editor_widget::show_selection()
{
    QSignalBlocker block(names_);
    names_->setCurrentRow(logic_.selection());
}

void property_editor_widget::show_value(bool refill)
{
    QSignalBlocker block(value_);
    QSignalBlocker block_edit(value_->lineEdit());
    if (refill) {
        value_->clear();
        value_->addItems(qt_list(logic_.value_items()));
    }
    // The index goes first: setting it on an editable box also replaces the edit text, with the
    // item's own or, at -1, with nothing. The logic's text must therefore be written after it.
    value_->setCurrentIndex(logic_.value_choice());
    value_->setEditText(qs(logic_.value_text()));
}

void property_editor_widget::show_advanced()
{
    // toggled, unlike textEdited and activated, also fires when code changes the box, and its
    // handler calls this very function.
    QSignalBlocker block_check(advanced_edit_);
    QSignalBlocker block_name(name_);
    QSignalBlocker block_type(type_);
    advanced_edit_->setChecked(logic_.advanced());
    // Disabling the group also disables the name, the type and both buttons inside it. The check
    // box sits outside, so it can still switch them on again.
    advanced_->setEnabled(logic_.advanced());
    name_->setText(qs(logic_.name_text()));
    type_->setCurrentIndex(logic_.type_choice());
}

void property_editor_widget::show_fields()
{
    show_value(true);
    show_advanced();
}

} // namespace zarn
