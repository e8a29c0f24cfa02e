/*
 * Shows a one-column model as rows of equal height and places each row by arithmetic. The vertical
 * scroll bar's value is the first visible row. setModel routes the model's row-count, reset and
 * layout signals to modelChanged, which recomputes the scroll range and repaints; a resize does
 * the same. Hit-testing, cursor moves, selection rectangles and painting all divide pixel offsets
 * by rowHeight and add firstVisibleRow, so they must all use that same height.
 */
#include "core/qt/uniform_list_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace tn {

UniformListView::UniformListView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
}

void UniformListView::setModel(QAbstractItemModel* model) {
    // Cuts the old model's connections first, so its later signals no longer redraw a view that
    // shows another model.
    if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    if (!model) return;
    // Whatever changes the number of rows moves the scroll bar's range and what the rows show.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] { modelChanged(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { modelChanged(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { modelChanged(); });
    // Sets the scroll range for the rows the new model already holds.
    modelChanged();
}

void UniformListView::modelChanged() {
    updateGeometries();
    viewport()->update();
}

int UniformListView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformListView::rowHeight() const {
    // Follows the font, with 4 pixels of spacing: a font 16 pixels high gives rows of 20. Changing
    // it moves every row, since every position is computed from it.
    return fontMetrics().height() + 4;
}

int UniformListView::rowsPerPage() const {
    // Never 0, so a viewport shorter than one row still gives a usable page step and page moves.
    return std::max(1, viewport()->height() / rowHeight());
}

int UniformListView::firstVisibleRow() const {
    return verticalScrollBar()->value();
}

void UniformListView::updateGeometries() {
    const int page = rowsPerPage();
    QScrollBar* bar = verticalScrollBar();
    // The range stops where the last row sits at the bottom. For example, 100 rows at 20 per page
    // give 0 to 80; a list shorter than a page gives 0 to 0.
    bar->setRange(0, std::max(0, rowCount() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    QAbstractItemView::updateGeometries();
}

void UniformListView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    // A new viewport height changes rows per page, and so the scroll range and page step.
    updateGeometries();
}

QRect UniformListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex()) return {};
    // Rows far from the viewport get a rectangle far outside it; the arithmetic stays in 64 bits
    // and is clamped so that it cannot wrap around into the viewport.
    const long long top = static_cast<long long>(index.row() - firstVisibleRow()) * rowHeight();
    // 2^24 keeps the value within int after the cast.
    const long long clamped = std::clamp(top, -(1LL << 24), 1LL << 24);
    return {0, static_cast<int>(clamped), viewport()->width(), rowHeight()};
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) return;
    const int row = index.row();
    const int first = firstVisibleRow();
    const int page = rowsPerPage();
    QScrollBar* bar = verticalScrollBar();
    switch (hint) {
        case PositionAtTop:
            bar->setValue(row);
            break;
        case PositionAtBottom:
            // For example, row 50 with 20 rows per page gives 31, which shows rows 31 to 50. The
            // scroll bar clamps values outside its range.
            bar->setValue(row - page + 1);
            break;
        case PositionAtCenter:
            bar->setValue(row - page / 2);
            break;
        case EnsureVisible:
            // Scrolls only when the row lies outside the rows first to first + page - 1.
            if (row < first) {
                bar->setValue(row);
            } else if (row >= first + page) {
                bar->setValue(row - page + 1);
            }
            break;
    }
    viewport()->update();
}

QModelIndex UniformListView::indexAt(const QPoint& point) const {
    if (point.y() < 0 || !model()) return {};
    // For example, y 45 with rows of 20 and first row 10 gives row 12.
    const long long row = firstVisibleRow() + point.y() / rowHeight();
    if (row >= rowCount()) return {};
    return model()->index(static_cast<int>(row), 0, rootIndex());
}

void UniformListView::keyboardSearch(const QString&) {}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rowCount();
    if (count == 0) return {};
    const QModelIndex current = currentIndex();
    // -1 stands for no current row. MoveUp then goes to row 0, and PageDown goes to the last row
    // of the first page.
    const int row = current.isValid() ? current.row() : -1;
    int next = row;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            next = row < 0 ? 0 : row - 1;
            break;
        case MoveDown:
        case MoveNext:
            next = row + 1;
            break;
        case MovePageUp:
            next = row - rowsPerPage();
            break;
        case MovePageDown:
            next = row < 0 ? rowsPerPage() - 1 : row + rowsPerPage();
            break;
        case MoveHome:
            next = 0;
            break;
        case MoveEnd:
            next = count - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
    }
    // Keeps every move inside the list: row 3 paging up by 20 gives -17, which becomes row 0.
    next = std::clamp(next, 0, count - 1);
    return model()->index(next, 0, rootIndex());
}

int UniformListView::horizontalOffset() const {
    return 0;
}

int UniformListView::verticalOffset() const {
    // The same scroll position in pixels rather than in rows.
    return firstVisibleRow() * rowHeight();
}

bool UniformListView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const int count = rowCount();
    if (count == 0 || !selectionModel()) return;
    const QRect r = rect.normalized();
    const int first = firstVisibleRow();
    // The rectangle is in viewport pixels; a part above the viewport counts as its top row. For
    // example, top 30 with rows of 20 and first row 100 gives row 101.
    const int top = std::clamp(first + std::max(0, r.top()) / rowHeight(), 0, count - 1);
    const int bottom = std::clamp(first + std::max(0, r.bottom()) / rowHeight(), 0, count - 1);
    const QItemSelection selection(model()->index(top, 0, rootIndex()),
                                   model()->index(bottom, 0, rootIndex()));
    selectionModel()->select(selection, flags);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = firstVisibleRow();
    // The bound is inclusive, so a partly shown row below the last full one is still covered.
    const int last = first + rowsPerPage();
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom) continue;
        region +=
            QRect(0, (top - first) * rowHeight(), viewport()->width(), (bottom - top + 1) * rowHeight());
    }
    return region;
}

void UniformListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int count = rowCount();
    const int h = rowHeight();
    const int first = firstVisibleRow();
    // Paints only the rows that meet the area to repaint. With no rows, bottom is -1 and the loop
    // does nothing.
    const int top = first + std::max(0, event->rect().top()) / h;
    const int bottom = std::min(count - 1, first + event->rect().bottom() / h);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    for (int row = top; row <= bottom; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QStyleOptionViewItem o = option;
        o.rect = QRect(0, (row - first) * h, viewport()->width(), h);
        if (selectionModel() && selectionModel()->isSelected(index)) o.state |= QStyle::State_Selected;
        if (index == current) o.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, o, index);
    }
}

}  // namespace tn
