#include "qt/archive_browser_widget.h"

#include "qt/dialog_buttons.h"
#include "ui/archive_browser.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zarn {
namespace {

// The item's index into the entry list; folders have none.
constexpr int entry_role = Qt::UserRole;

QString qs(const std::string &text) { return QString::fromStdString(text); }

void add_folder(QTreeWidgetItem *parent, const archive_folder &folder,
                const std::vector<archive_item> &items, QStyle *style)
{
    for (const archive_folder &sub : folder.folders) {
        auto *item = new QTreeWidgetItem(parent, QStringList{qs(sub.name), QString()});
        item->setIcon(0, style->standardIcon(QStyle::SP_DirIcon));
        add_folder(item, sub, items, style);
    }
    for (size_t index : folder.files) {
        const archive_item &entry = items[index];
        auto *item = new QTreeWidgetItem(parent, QStringList{qs(archive_leaf_name(entry.name)),
                                                             qs(archive_size_text(entry.size))});
        item->setIcon(0, style->standardIcon(QStyle::SP_FileIcon));
        item->setData(0, entry_role, static_cast<qulonglong>(index));
        item->setToolTip(0, qs(entry.name));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

} // namespace

archive_browser_widget::archive_browser_widget(const std::string &archive,
                                               std::vector<archive_item> items, QWidget *parent)
    : QDialog(parent), items_(std::move(items))
{
    setObjectName("archive_browser");
    setWindowTitle("Open from " + QFileInfo(qs(archive)).fileName());

    tree_ = new QTreeWidget(this);
    tree_->setObjectName("archive_entries");
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({"Name", "Size"});
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setUniformRowHeights(true);
    // Activation (a double click, Enter) opens and closes a folder itself.
    tree_->setExpandsOnDoubleClick(false);
    auto *root = new QTreeWidgetItem(QStringList{QFileInfo(qs(archive)).fileName(), QString()});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    tree_->addTopLevelItem(root);
    add_folder(root, archive_tree(items_), items_, style());
    root->setExpanded(true);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    auto *path = new QLabel(qs(archive), this);
    path->setObjectName("archive_path");
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ok_ = ok_button(this);
    ok_->setText("Open");
    ok_->setEnabled(false);
    auto *cancel = side_button("Cancel", "cancel", this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(path);
    layout->addWidget(tree_);
    layout->addLayout(buttons);
    resize(480, 420);

    connect(tree_, &QTreeWidget::itemSelectionChanged, this,
            &archive_browser_widget::selection_changed);
    connect(tree_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item, int) { item_activated(item); });
    connect(ok_, &QPushButton::clicked, this, &archive_browser_widget::ok_pressed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void archive_browser_widget::selection_changed()
{
    const QList<QTreeWidgetItem *> selected = tree_->selectedItems();
    ok_->setEnabled(!selected.isEmpty() && selected.front()->data(0, entry_role).isValid());
}

void archive_browser_widget::item_activated(QTreeWidgetItem *item)
{
    // A folder opens and closes, as in the Open dialog; a file is chosen.
    if (!item->data(0, entry_role).isValid()) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    tree_->setCurrentItem(item);
    ok_pressed();
}

void archive_browser_widget::ok_pressed()
{
    const QList<QTreeWidgetItem *> selected = tree_->selectedItems();
    if (selected.isEmpty() || !selected.front()->data(0, entry_role).isValid())
        return;
    const size_t index = selected.front()->data(0, entry_role).toULongLong();
    if (index >= items_.size())
        return;
    chosen_ = items_[index].name;
    accept();
}

} // namespace zarn
