/*
 * Builds the named buttons and single-selection list views the pages are made of, and reads back
 * which row a list has selected. Each widget gets its object name from a Latin-1 string and a
 * tooltip only when the hint is non-empty.
 */
#include "core/qt/page_widgets.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>

namespace tn {

QPushButton* pageButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QListView* pageListView(const char* name, const QString& hint, QAbstractItemModel* model) {
    // Created without a parent, so it belongs to whatever layout or widget the caller adds it to.
    auto* v = new QListView;
    v->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) v->setToolTip(hint);
    v->setUniformItemSizes(true);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setModel(model);
    return v;
}

std::optional<std::size_t> selectedRow(const QListView* view) {
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return std::nullopt;
    // With one column and single selection there is at most one selected index, so the first one
    // gives the row.
    return static_cast<std::size_t>(selected.front().row());
}

}  // namespace tn
