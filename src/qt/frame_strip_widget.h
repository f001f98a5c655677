#pragma once
// The frame strip: the current group's frames in one scrolling row, each a
// thumbnail with its number and duration under it. Clicks pick frames and
// make one current, a drag moves the picked frames, the context menu runs
// the frame commands; every edit goes through the shell. Thumbnails are made
// on a thread of their own and arrive later; until then a placeholder shows.
#include "app/editor.h"
#include "desktop/desktop.h"

#include <QImage>
#include <QListView>

#include <memory>
#include <set>

class QMainWindow;
class QMenu;

namespace zarn {

class thumbnail_queue;
class frame_strip_model;

class frame_strip_widget final : public QListView {
    Q_OBJECT
  public:
    static constexpr int thumbnail_side = 64;

    explicit frame_strip_widget(editor &e, QWidget *parent = nullptr);
    ~frame_strip_widget() override;

    // What the shell reports. A new revision or group reads the frames again
    // and drops the thumbnails; a new frame only moves the highlight. A dock
    // holding the strip is shown or hidden as `frames_shown` says.
    void set_state(const panel_state &state);

    // The frames the strip shows, and what it shows of them.
    int frame_count() const;
    QString label(int frame) const;
    bool has_thumbnail(int frame) const;
    // The frame a drop at `point` (viewport coordinates) lands before; the
    // frame count: after the last.
    int drop_destination(QPoint point) const;
    // What a drop does: the picked frames move before `destination`.
    bool move_picked_to(int destination);
    // The context menu of frame `frame` (made the only picked one first
    // unless it is picked already); the caller owns it.
    QMenu *context_menu_for(int frame, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    void reload();
    void show_current();
    void pick(const std::vector<int> &frames, int current);
    std::vector<int> picked_rows() const;
    void want_thumbnail(int frame);
    void request_wanted();
    void thumbnail_arrived(uint64_t generation, int frame, const QImage &image);

    editor &e_;
    frame_strip_model *model_ = nullptr;
    panel_state state_;
    bool have_state_ = false;
    // Set while the strip itself moves the selection, so that it is not
    // reported back as the user's.
    bool updating_ = false;
    uint64_t generation_ = 0;
    std::set<int> wanted_;
    bool request_scheduled_ = false;
    int drop_at_ = -1;
    // Last, so that its thread has stopped before the rest goes.
    std::unique_ptr<thumbnail_queue> queue_;
};

// The "Frames" dock at the bottom of `window`, holding a new strip; closing
// it turns View ▸ Frames off.
frame_strip_widget *add_frames_dock(editor &e, QMainWindow &window);

} // namespace zarn
