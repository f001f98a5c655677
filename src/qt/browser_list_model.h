#pragma once
// The texture browser's rows for a QListView: the groups the browser model
// shows, each with its name, its size and its thumbnail. Thumbnails are asked
// for only when the view paints a row, copied out of the document on this
// thread a few at a time, made on the thumbnail queue's thread and thrown
// away with the document.
#include "app/editor.h"
#include "ui/browser_model.h"
#include "ui/thumbnail.h"

#include <QAbstractListModel>
#include <QImage>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace zarn {

class browser_list_model final : public QAbstractListModel {
    Q_OBJECT
  public:
    // The text under the name: "64×64" or "empty".
    static constexpr int size_role = Qt::UserRole + 1;
    // The group a row shows.
    static constexpr int group_role = Qt::UserRole + 2;

    browser_list_model(editor &e, int side, QObject *parent = nullptr);
    ~browser_list_model() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The document's groups read again; every thumbnail made so far dropped.
    void reload();
    // Nothing listed and nothing kept (the browser is hidden).
    void unload();
    void set_filter(const QString &text);
    void set_sort(browser_sort key);
    const browser_model &rows() const { return model_; }
    int side() const { return side_; }

    // Whether a row still matters when its turn to be copied out comes (the
    // view has scrolled past it otherwise); unset: every row does.
    std::function<bool(int row)> row_wanted;

    // Rows painted whose thumbnail is not there yet: asked for, or waiting
    // for the file operation to end.
    int thumbnails_waiting() const;
    // Whether the row shows its own thumbnail (or has none to show).
    bool thumbnail_done(int row) const;
    // Asks again for the rows that waited for a file operation.
    void resume();

  private:
    enum class state : uint8_t { none, waiting, made, failed };
    void rows_changed(const std::function<void()> &change);
    void ask(int group) const;
    void send_waiting();
    void arrived(uint64_t generation, int group, QImage picture);

    editor &e_;
    const int side_;
    browser_model model_;
    std::unique_ptr<thumbnail_queue> queue_;
    uint64_t generation_ = 0;
    // By group, in the document's order.
    mutable std::vector<state> states_;
    std::vector<QImage> pictures_;
    // Groups whose pixels are still to be copied out, latest first.
    mutable std::deque<int> to_send_;
    // Made pictures in the order they came, the oldest dropped past a bound.
    std::deque<int> kept_;
    int in_queue_ = 0;
    mutable QTimer send_timer_;
    QImage placeholder_;
};

} // namespace zarn
