#include "qt/browser_list_model.h"

#include "qt/thumbnail_image.h"

#include "app/browser_panel.h"
#include "app/panels.h"

#include <QElapsedTimer>

namespace zarn {
namespace {

// Made pictures kept at most: a few screens of a large window, a few tens
// of megabytes, however many textures the document holds.
constexpr size_t kept_limit = 2048;
// The window thread's share of one turn of its loop spent copying frames out.
constexpr qint64 send_budget_ms = 3;

} // namespace

browser_list_model::browser_list_model(editor &e, int side, QObject *parent)
    : QAbstractListModel(parent), e_(e), side_(side), placeholder_(placeholder_image(side))
{
    // Delivered on the queue's thread: the picture is made there too, and
    // carried to this object's thread.
    queue_ = std::make_unique<thumbnail_queue>(
        side, [this](uint64_t generation, int key, thumbnail made) {
            QImage picture = thumbnail_image(made);
            QMetaObject::invokeMethod(
                this, [this, generation, key, picture] { arrived(generation, key, picture); },
                Qt::QueuedConnection);
        });
    generation_ = queue_->generation();
    send_timer_.setSingleShot(true);
    send_timer_.setInterval(0);
    connect(&send_timer_, &QTimer::timeout, this, [this] { send_waiting(); });
}

browser_list_model::~browser_list_model()
{
    // Its thread delivers into this object: it ends first.
    queue_.reset();
}

int browser_list_model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(model_.rows().size());
}

QVariant browser_list_model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 ||
        static_cast<size_t>(index.row()) >= model_.rows().size())
        return {};
    const int group = model_.rows()[static_cast<size_t>(index.row())];
    const browser_entry &entry = model_.entries()[static_cast<size_t>(group)];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(entry.name);
    case size_role: return QString::fromStdString(browser_size_text(entry));
    case Qt::ToolTipRole:
        return QString::fromStdString(entry.name + " (" + browser_size_text(entry) + ")");
    case group_role: return group;
    case Qt::DecorationRole:
        if (states_[static_cast<size_t>(group)] == state::made)
            return pictures_[static_cast<size_t>(group)];
        if (states_[static_cast<size_t>(group)] == state::none)
            ask(group);
        return placeholder_;
    default: return {};
    }
}

void browser_list_model::ask(int group) const
{
    states_[static_cast<size_t>(group)] = state::waiting;
    // The rows painted last are the ones on screen now.
    to_send_.push_front(group);
    if (!send_timer_.isActive())
        send_timer_.start();
}

// Outside the paint that asked: copying pixels out is a DevIL call per
// frame, spread over turns of the loop so none of them blocks it long.
void browser_list_model::send_waiting()
{
    if (e_.busy())
        return; // resume() asks again when the operation has ended
    QElapsedTimer spent;
    spent.start();
    while (!to_send_.empty() && spent.elapsed() < send_budget_ms) {
        const int group = to_send_.front();
        to_send_.pop_front();
        if (row_wanted && !row_wanted(model_.row_of(group))) {
            states_[static_cast<size_t>(group)] = state::none; // asked again when painted again
            continue;
        }
        std::shared_ptr<const thumbnail_source> source = frame_thumbnail_source(e_, group, 0);
        if (!source) {
            states_[static_cast<size_t>(group)] = state::failed;
            continue;
        }
        queue_->submit(group, std::move(source));
        ++in_queue_;
    }
    if (!to_send_.empty())
        send_timer_.start();
}

void browser_list_model::arrived(uint64_t generation, int group, QImage picture)
{
    if (generation != generation_ || group < 0 || static_cast<size_t>(group) >= states_.size())
        return;
    --in_queue_;
    if (picture.isNull()) {
        states_[static_cast<size_t>(group)] = state::failed;
        return;
    }
    pictures_[static_cast<size_t>(group)] = std::move(picture);
    states_[static_cast<size_t>(group)] = state::made;
    kept_.push_back(group);
    while (kept_.size() > kept_limit) {
        const size_t old = static_cast<size_t>(kept_.front());
        kept_.pop_front();
        pictures_[old] = QImage();
        states_[old] = state::none;
    }
    const int row = model_.row_of(group);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

int browser_list_model::thumbnails_waiting() const
{
    return static_cast<int>(to_send_.size()) + in_queue_;
}

bool browser_list_model::thumbnail_done(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= model_.rows().size())
        return false;
    const state s = states_[static_cast<size_t>(model_.rows()[static_cast<size_t>(row)])];
    return s == state::made || s == state::failed;
}

void browser_list_model::resume()
{
    if (!to_send_.empty() && !send_timer_.isActive())
        send_timer_.start();
}

void browser_list_model::rows_changed(const std::function<void()> &change)
{
    beginResetModel();
    change();
    endResetModel();
}

void browser_list_model::reload()
{
    std::vector<browser_entry> entries = browser_entries(e_);
    generation_ = queue_->cancel_pending();
    in_queue_ = 0;
    to_send_.clear();
    kept_.clear();
    states_.assign(entries.size(), state::none);
    pictures_.assign(entries.size(), QImage());
    rows_changed([&] { model_.set_entries(std::move(entries)); });
}

void browser_list_model::unload()
{
    generation_ = queue_->cancel_pending();
    in_queue_ = 0;
    to_send_.clear();
    kept_.clear();
    states_.clear();
    pictures_.clear();
    rows_changed([&] { model_.set_entries({}); });
}

void browser_list_model::set_filter(const QString &text)
{
    const std::string wanted = text.toStdString();
    rows_changed([&] { model_.set_filter(wanted); });
}

void browser_list_model::set_sort(browser_sort key)
{
    rows_changed([&] { model_.set_sort(key); });
}

} // namespace zarn
