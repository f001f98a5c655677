#pragma once
// The archive browser: an archive's folders and files in a tree, the way
// the Open dialog shows a disk; OK (or a double click) opens the file chosen.
#include "desktop/desktop.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zarn {

class archive_browser_widget final : public QDialog {
    Q_OBJECT
  public:
    archive_browser_widget(const std::string &archive, std::vector<archive_item> items,
                           QWidget *parent);
    // The entry chosen, once the dialog was accepted.
    std::optional<std::string> chosen() const { return chosen_; }

  private:
    void selection_changed();
    void item_activated(QTreeWidgetItem *item);
    void ok_pressed();

    std::vector<archive_item> items_;
    QTreeWidget *tree_;
    QPushButton *ok_;
    std::optional<std::string> chosen_;
};

} // namespace zarn
