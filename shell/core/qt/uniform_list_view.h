#pragma once

#include <QAbstractItemView>

namespace tn {

// A list view for a one-column model of any length whose rows are single lines of text. Every row
// has the same height, so the view finds a row's place by arithmetic and touches only the rows on
// the screen: opening, scrolling, and adding or removing a row cost the same for five million rows
// as for five. QListView cannot do that: it lays out every row (one pass over the model) when it
// opens and again after every insertion or removal, which takes most of a second at five million
// rows; QTableView keeps one header section per row and spends a quarter of a second making them.
//
// The vertical scroll bar counts rows. Text too wide for the view is cut off at the right edge.
// Type-ahead search is off: it would read every row of a long list while the parent types.
class UniformListView final : public QAbstractItemView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void keyboardSearch(const QString& search) override;

    // The height of every row, in pixels.
    int rowHeight() const;
    // The first row at the top of the viewport.
    int firstVisibleRow() const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowCount() const;
    // Rows that fit in the viewport (at least one).
    int rowsPerPage() const;
    void modelChanged();
};

}  // namespace tn
