#pragma once
// The texture browser's dock content: a filter box, a sort choice and a grid
// of every group's first frame with its name and size. A click makes the
// group current; the group made current elsewhere is shown selected.
#include "app/editor.h"
#include "desktop/desktop.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QListView;

namespace zarn {

class browser_list_model;

class texture_browser_widget final : public QWidget {
    Q_OBJECT
  public:
    explicit texture_browser_widget(editor &e, QWidget *parent = nullptr);

    // What the shell says the panels show now (never while busy): a new
    // revision reads the groups again, a hidden browser lets them go.
    void follow(const panel_state &state);

    // Room for three columns beside the preview.
    QSize sizeHint() const override;

    browser_list_model &model() const { return *model_; }
    QListView *view() const { return view_; }

  private:
    void show_current();
    bool row_on_screen(int row) const;

    editor &e_;
    browser_list_model *model_ = nullptr;
    QLineEdit *filter_ = nullptr;
    QComboBox *sort_ = nullptr;
    QListView *view_ = nullptr;
    std::optional<uint64_t> revision_;
    int group_ = -1;
    // The selection being set to follow the shell, not chosen by the user.
    bool following_ = false;
};

} // namespace zarn
