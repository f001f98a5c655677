/*
 * Shows the groups as a grid of thumbnails that can be filtered and sorted, and keeps the selected
 * cell and the editor's current group in step both ways. When the user moves the selection, the
 * currentChanged handler calls select_group(); a change made elsewhere arrives through follow(),
 * which stores it in group_ and calls show_current(). The following_ flag marks the selection
 * changes made by show_current(), so they are not sent to the editor as choices. Since group_ is
 * written only in follow(), it is also what the selection returns to when the editor refuses a
 * group.
 */
#include "qt/texture_browser_widget.h"

#include "app/browser_panel.h"
#include "qt/browser_list_model.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace zarn {
namespace {

constexpr int thumbnail_side = 64;
constexpr int padding = 4;

// One cell: the thumbnail centred in its square, the name and the size
// under it, each on a line of its own, elided to the cell.
class cell_delegate final : public QStyledItemDelegate {
  public:
    explicit cell_delegate(QObject *parent) : QStyledItemDelegate(parent) {}

    // Shared by sizeHint() and the view's grid, which must agree. The width is 64 + 4 * 4 = 80;
    // with a font 15 pixels high the height is 64 + 2 * 15 + 3 * 4 = 106.
    static QSize cell_size(const QFontMetrics &metrics)
    {
        return {thumbnail_side + 4 * padding, thumbnail_side + 2 * metrics.height() + 3 * padding};
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return cell_size(option.fontMetrics);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // The style paints just the cell's background and highlight from this copy; picture and
        // texts are drawn by hand below.
        QStyleOptionViewItem panel(option);
        panel.index = index;
        panel.features |= QStyleOptionViewItem::HasDisplay;
        // The whole cell highlighted, not the text alone.
        panel.showDecorationSelected = true;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

        const QRect r = option.rect;
        const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
        if (!picture.isNull()) {
            // Pictures smaller than the square are centred: one of 32 by 64 in a cell 80 wide
            // starts 24 pixels from the left and 4 from the top. A null picture leaves the square
            // empty.
            const QPoint at(r.x() + (r.width() - picture.width()) / 2,
                            r.y() + padding + (thumbnail_side - picture.height()) / 2);
            painter->drawImage(at, picture);
        }
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const int line = option.fontMetrics.height();
        // The name starts 4 + 64 + 4 = 72 pixels down, and the size goes one font height below it.
        const QRect name(r.x() + padding, r.y() + 2 * padding + thumbnail_side,
                         r.width() - 2 * padding, line);
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->drawText(name, Qt::AlignHCenter | Qt::AlignTop,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, name.width()));
        painter->drawText(name.translated(0, line), Qt::AlignHCenter | Qt::AlignTop,
                          index.data(browser_list_model::size_role).toString());
    }
};

} // namespace

texture_browser_widget::texture_browser_widget(editor &e, QWidget *parent) : QWidget(parent), e_(e)
{
    filter_ = new QLineEdit(this);
    filter_->setObjectName("browser_filter");
    filter_->setPlaceholderText("Filter");
    filter_->setClearButtonEnabled(true);

    sort_ = new QComboBox(this);
    sort_->setObjectName("browser_sort");
    // In the order of browser_sort.
    sort_->addItems({"Order", "Name", "Size"});

    model_ = new browser_list_model(e_, thumbnail_side, this);
    // Lets the model ask whether a row can be seen now, which depends on the view's geometry.
    model_->row_wanted = [this](int row) { return row_on_screen(row); };

    view_ = new QListView(this);
    view_->setObjectName("browser_view");
    view_->setViewMode(QListView::IconMode);
    view_->setMovement(QListView::Static);
    view_->setResizeMode(QListView::Adjust);
    view_->setWrapping(true);
    // Lets the view measure one cell for all of them. This holds because sizeHint() depends on the
    // font and not on the index.
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setItemDelegate(new cell_delegate(view_));
    view_->setGridSize(cell_delegate::cell_size(view_->fontMetrics()));
    view_->setModel(model_);

    auto *top = new QHBoxLayout;
    top->addWidget(filter_, 1);
    top->addWidget(sort_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(view_, 1);

    // A new filter or order can move the current group to another row or hide it, so it is looked
    // up again.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString &text) {
        model_->set_filter(text);
        show_current();
    });
    connect(sort_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_->set_sort(static_cast<browser_sort>(index));
        show_current();
    });
    // setModel() gives the view a new selection model, so this must come after it, and would have
    // to be made again after another setModel().
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // An invalid index means that nothing is current any more, which is no choice of a
                // group.
                if (following_ || !current.isValid())
                    return;
                const int group = current.data(browser_list_model::group_role).toInt();
                select_group(e_, group);
                // Refused (a file operation runs): the selection goes back,
                // once the view has finished moving it.
                if (e_.cur_group != group)
                    QTimer::singleShot(0, this, [this] { show_current(); });
            });
}

// Three cells across, plus the view's frame, a scroll bar and 8 pixels, and four cells down. Cells
// of 80 by 106 give 240 pixels plus those extras by 424.
QSize texture_browser_widget::sizeHint() const
{
    const QSize cell = view_->gridSize();
    const int frame =
        2 * view_->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    return {3 * cell.width() + frame, 4 * cell.height()};
}

void texture_browser_widget::follow(const panel_state &state)
{
    if (!state.browser_shown) {
        // An empty revision_ marks the model as unloaded, so repeated calls for a hidden browser
        // do nothing.
        if (revision_) {
            model_->unload();
            revision_.reset();
            group_ = -1;
        }
        return;
    }
    // An empty revision_ differs from every number, so the first call after the browser was hidden
    // reloads even when the revision is the same as before.
    const bool fresh = revision_ != state.revision;
    if (fresh) {
        model_->reload();
        revision_ = state.revision;
    }
    // Comes after the reload, because show_current() looks the group up in the model's rows.
    if (fresh || state.group != group_) {
        group_ = state.group;
        show_current();
        // A dock just shown is laid out on the next turn of the loop: the
        // row is brought into view again then.
        QTimer::singleShot(0, this, [this] {
            // Looked up when the timer fires, since the group, filter or order may have changed
            // since it was set.
            const int row = model_->rows().row_of(group_);
            if (row >= 0)
                view_->scrollTo(model_->index(row));
        });
    }
    // Reached on each call while the browser is shown, even when neither revision nor group
    // changed.
    model_->resume();
}

void texture_browser_widget::show_current()
{
    // The currentChanged handler runs inside the calls below, before they return, so the flag has
    // to be up for just that long.
    following_ = true;
    const int row = model_->rows().row_of(group_);
    if (row >= 0) {
        const QModelIndex index = model_->index(row);
        view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view_->scrollTo(index);
    } else {
        // The group has no row, for example when the filter hides it. clear() drops the current
        // index as well as the selection, so a later click on any cell counts as a change.
        view_->selectionModel()->clear();
    }
    following_ = false;
}

// A row that is partly in view counts. visualRect() is in viewport coordinates, hence the
// comparison with the viewport's own rectangle.
bool texture_browser_widget::row_on_screen(int row) const
{
    if (row < 0 || !view_->isVisible())
        return false;
    return view_->visualRect(model_->index(row)).intersects(view_->viewport()->rect());
}

} // namespace zarn
