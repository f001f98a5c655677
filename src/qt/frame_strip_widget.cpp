#include "qt/frame_strip_widget.h"

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/frame_strip.h"
#include "app/panels.h"
#include "qt/thumbnail_image.h"
#include "ui/thumbnail.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QDrag>
#include <QDragEnterEvent>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace zarn {
namespace {

constexpr const char *frames_mime_type = "application/x-zarn-frames";

// Runs command `id` when the shell would run it from its menu item.
QAction *command_action(QMenu *menu, editor &e, int id, const QString &text)
{
    QAction *a = menu->addAction(text);
    const command *c = find_command(id);
    a->setEnabled(c && command_enabled(e, *c));
    QObject::connect(a, &QAction::triggered, menu, [&e, id] { run_command(e, id); });
    return a;
}

// Closing the dock is the same as unticking View ▸ Frames.
class frames_dock final : public QDockWidget {
  public:
    frames_dock(editor &e, QWidget *parent) : QDockWidget("Frames", parent), e_(e)
    {
        setObjectName("frames_panel");
        setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    }

  protected:
    void closeEvent(QCloseEvent *event) override
    {
        QDockWidget::closeEvent(event);
        if (event->isAccepted() && e_.config.frames_panel)
            run_command(e_, cmd::view_frames_panel);
    }

  private:
    editor &e_;
};

} // namespace

// The frames' labels and thumbnails; a missing thumbnail is asked for the
// first time the view wants to draw it.
class frame_strip_model final : public QAbstractListModel {
  public:
    explicit frame_strip_model(int side, QObject *parent)
        : QAbstractListModel(parent), placeholder_(placeholder_image(side))
    {
    }

    std::function<void(int)> want;

    void reset(const std::vector<std::string> &labels)
    {
        beginResetModel();
        labels_.clear();
        for (const std::string &l : labels)
            labels_.push_back(QString::fromStdString(l));
        thumbnails_.assign(labels_.size(), QIcon());
        endResetModel();
    }
    void set_thumbnail(int row, const QImage &image)
    {
        if (row < 0 || row >= rowCount())
            return;
        // The same picture when picked: the style's tint would change its colours.
        const QPixmap pixmap = QPixmap::fromImage(image);
        QIcon icon;
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Selected);
        thumbnails_[size_t(row)] = icon;
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {Qt::DecorationRole});
    }
    bool has_thumbnail(int row) const
    {
        return row >= 0 && row < rowCount() && !thumbnails_[size_t(row)].isNull();
    }
    QString label(int row) const
    {
        return row >= 0 && row < rowCount() ? labels_[size_t(row)] : QString();
    }
    // Asks again for every thumbnail not there, e.g. after a file operation
    // held them up.
    void ask_again()
    {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(labels_.size());
    }
    QVariant data(const QModelIndex &at, int role) const override
    {
        const int row = at.row();
        if (!at.isValid() || row >= rowCount())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return labels_[size_t(row)];
        case Qt::DecorationRole:
            if (!thumbnails_[size_t(row)].isNull())
                return thumbnails_[size_t(row)];
            if (want)
                want(row);
            return placeholder_;
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex &at) const override
    {
        return at.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                            : Qt::NoItemFlags;
    }

  private:
    std::vector<QString> labels_;
    std::vector<QIcon> thumbnails_;
    QImage placeholder_;
};

frame_strip_widget::frame_strip_widget(editor &e, QWidget *parent) : QListView(parent), e_(e)
{
    setObjectName("frame_strip");
    // IconMode sets a free movement, Static then switches dragging off:
    // the order matters, and dragging is turned back on after.
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setAutoScroll(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setIconSize(QSize(thumbnail_side, thumbnail_side));
    setGridSize(QSize(thumbnail_side + 24, thumbnail_side + fontMetrics().height() + 12));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    model_ = new frame_strip_model(thumbnail_side, this);
    model_->want = [this](int frame) { want_thumbnail(frame); };
    setModel(model_);

    queue_ = std::make_unique<thumbnail_queue>(thumbnail_side, [this](uint64_t generation,
                                                                      int frame, thumbnail made) {
        QImage image = thumbnail_image(made);
        QMetaObject::invokeMethod(
            this, [this, generation, frame, image] { thumbnail_arrived(generation, frame, image); },
            Qt::QueuedConnection);
    });
    generation_ = queue_->generation();
}

frame_strip_widget::~frame_strip_widget()
{
    // Its thread must not deliver into a strip half gone.
    queue_.reset();
}

QSize frame_strip_widget::sizeHint() const
{
    const int bar = horizontalScrollBar()->sizeHint().height();
    return {gridSize().width() * 6, gridSize().height() + bar + 2 * frameWidth() + 2};
}

QSize frame_strip_widget::minimumSizeHint() const
{
    return {gridSize().width(), sizeHint().height()};
}

void frame_strip_widget::set_state(const panel_state &state)
{
    const bool fresh =
        !have_state_ || state.revision != state_.revision || state.group != state_.group;
    const bool retry = !wanted_.empty();
    state_ = state;
    have_state_ = true;
    if (auto *dock = qobject_cast<QDockWidget *>(parentWidget()))
        dock->setVisible(state.frames_shown);
    if (fresh)
        reload();
    else
        show_current();
    // Thumbnails held up by a file operation or an open dialog.
    if (!fresh && retry)
        request_wanted();
}

void frame_strip_widget::reload()
{
    generation_ = queue_->cancel_pending();
    wanted_.clear();
    // A view given new rows may pick a current one of its own: not the user's.
    updating_ = true;
    model_->reset(frame_strip_labels(e_));
    updating_ = false;
    // What the shell still counts as picked (the frames just moved), else
    // the current frame.
    pick(selected_frames(e_), state_.frame);
}

void frame_strip_widget::pick(const std::vector<int> &frames, int current)
{
    updating_ = true;
    QItemSelection selection;
    for (int f : frames)
        if (f >= 0 && f < frame_count())
            selection.select(model_->index(f), model_->index(f));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (current >= 0 && current < frame_count()) {
        const QModelIndex at = model_->index(current);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        scrollTo(at);
    }
    updating_ = false;
}

void frame_strip_widget::show_current()
{
    // A playback tick lands here: nothing but the highlight moves.
    if (currentIndex().row() == state_.frame || state_.frame < 0 || state_.frame >= frame_count())
        return;
    pick({state_.frame}, state_.frame);
}

int frame_strip_widget::frame_count() const { return model_->rowCount(); }

QString frame_strip_widget::label(int frame) const { return model_->label(frame); }

bool frame_strip_widget::has_thumbnail(int frame) const { return model_->has_thumbnail(frame); }

std::vector<int> frame_strip_widget::picked_rows() const
{
    std::vector<int> rows;
    for (const QModelIndex &at : selectionModel()->selectedIndexes())
        rows.push_back(at.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void frame_strip_widget::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (!updating_ && current.isValid())
        make_frame_current(e_, current.row());
}

void frame_strip_widget::selectionChanged(const QItemSelection &selected,
                                          const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (!updating_)
        set_frame_selection(e_, picked_rows());
}

// ---- thumbnails

void frame_strip_widget::want_thumbnail(int frame)
{
    if (!wanted_.insert(frame).second || request_scheduled_)
        return;
    // Not from inside the view's painting: the copy binds images.
    request_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        request_scheduled_ = false;
        request_wanted();
    });
}

void frame_strip_widget::request_wanted()
{
    // A command may be waiting in a dialog with an image of its own bound,
    // and a file operation owns the imaging library: the next state asks again.
    if (e_.busy() || QApplication::activeModalWidget())
        return;
    // The queue makes the last asked first: the leftmost are asked last.
    for (auto f = wanted_.rbegin(); f != wanted_.rend(); ++f)
        queue_->submit(*f, frame_thumbnail_source(e_, state_.group, *f));
    wanted_.clear();
}

void frame_strip_widget::thumbnail_arrived(uint64_t generation, int frame, const QImage &image)
{
    if (generation != generation_ || image.isNull())
        return;
    model_->set_thumbnail(frame, image);
}

// ---- dragging: the shell moves the frames; Qt never moves rows itself

int frame_strip_widget::drop_destination(QPoint point) const
{
    for (int f = 0; f < frame_count(); ++f)
        if (point.x() < visualRect(model_->index(f)).center().x())
            return f;
    return frame_count();
}

bool frame_strip_widget::move_picked_to(int destination)
{
    std::vector<int> rows = picked_rows();
    if (rows.empty() && currentIndex().isValid())
        rows.push_back(currentIndex().row());
    return move_frames(e_, rows, destination);
}

void frame_strip_widget::startDrag(Qt::DropActions)
{
    const std::vector<int> rows = picked_rows();
    if (rows.empty() || e_.busy())
        return;
    auto *data = new QMimeData;
    data->setData(frames_mime_type, QByteArray::number(static_cast<qulonglong>(rows.size())));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QVariant picture =
        model_->data(currentIndex().isValid() ? currentIndex() : model_->index(rows.front()),
                     Qt::DecorationRole);
    if (picture.typeId() == QMetaType::QIcon)
        drag->setPixmap(picture.value<QIcon>().pixmap(iconSize()));
    else if (picture.typeId() == QMetaType::QImage)
        drag->setPixmap(QPixmap::fromImage(picture.value<QImage>()));
    // The drop has done the move through the shell; whatever Qt reports
    // back is not a cue to remove rows.
    drag->exec(Qt::MoveAction);
}

void frame_strip_widget::dragEnterEvent(QDragEnterEvent *event)
{
    // Files dragged in from outside are the window's to open.
    if (event->source() != this || !event->mimeData()->hasFormat(frames_mime_type)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void frame_strip_widget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    const int at = drop_destination(event->position().toPoint());
    if (at != drop_at_) {
        drop_at_ = at;
        viewport()->update();
    }
    startAutoScroll();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void frame_strip_widget::dragLeaveEvent(QDragLeaveEvent *event)
{
    drop_at_ = -1;
    viewport()->update();
    stopAutoScroll();
    event->accept();
}

void frame_strip_widget::dropEvent(QDropEvent *event)
{
    drop_at_ = -1;
    stopAutoScroll();
    viewport()->update();
    if (event->source() != this) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    move_picked_to(drop_destination(event->position().toPoint()));
}

void frame_strip_widget::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    QPainter p(viewport());
    // Picked frames keep their colours (no tint), so a frame marks them, a
    // thicker one the current frame.
    const QColor mark = palette().color(QPalette::Highlight);
    for (const QModelIndex &at : selectionModel()->selectedIndexes()) {
        const int width = at == currentIndex() ? 3 : 1;
        p.setPen(QPen(mark, width));
        p.setBrush(Qt::NoBrush);
        p.drawRect(visualRect(at).adjusted(width, width, -width, -width));
    }
    if (drop_at_ < 0 || frame_count() == 0)
        return;
    // Where the dragged frames would go: a bar between two frames.
    const bool after_last = drop_at_ >= frame_count();
    const QRect item = visualRect(model_->index(after_last ? frame_count() - 1 : drop_at_));
    const int x = after_last ? item.right() + 1 : item.left();
    p.fillRect(QRect(x - 1, item.top() + 2, 3, item.height() - 4), palette().highlight());
}

// ---- the context menu

QMenu *frame_strip_widget::context_menu_for(int frame, QWidget *parent)
{
    if (frame < 0 || frame >= frame_count())
        return nullptr;
    const QModelIndex at = model_->index(frame);
    // A click outside the picked frames picks the one under it, as a left
    // click would.
    if (!selectionModel()->isSelected(at))
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    auto *menu = new QMenu(parent);
    menu->setObjectName("frame_strip_menu");
    command_action(menu, e_, cmd::frame_duplicate, "D&uplicate Frame");
    command_action(menu, e_, cmd::frame_insert_blank, "Insert &Blank Frame");
    menu->addSeparator();
    command_action(menu, e_, cmd::frame_export, "E&xport Frame");
    const size_t picked = selected_frames(e_).size();
    command_action(menu, e_, cmd::frame_delete,
                   picked > 1 ? QString("&Delete %1 Frames").arg(picked)
                              : QString("&Delete Frame"));
    menu->addSeparator();
    command_action(menu, e_, cmd::frame_properties, "Frame &Properties");
    return menu;
}

void frame_strip_widget::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex at = indexAt(event->pos());
    if (!at.isValid())
        return;
    std::unique_ptr<QMenu> menu(context_menu_for(at.row(), this));
    if (menu)
        menu->exec(event->globalPos());
}

frame_strip_widget *add_frames_dock(editor &e, QMainWindow &window)
{
    auto *dock = new frames_dock(e, &window);
    auto *strip = new frame_strip_widget(e, dock);
    dock->setWidget(strip);
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    return strip;
}

} // namespace zarn
