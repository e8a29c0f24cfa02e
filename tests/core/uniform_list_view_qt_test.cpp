// The list view for long lists: rows found by arithmetic, on a list far longer than the screen.
#include "core/qt/uniform_list_view.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <string>

#include "core/qt/byte_list_model.h"
#include "core/text_list.h"
#include "support/qt_support.h"

namespace tn {
namespace {

class UniformListViewTest : public ::testing::Test {
protected:
    // 100,000 rows against a viewport sized to exactly ten rows plus the frame on both sides fix
    // the page step at 10 and the scroll maximum at 99,990.
    UniformListViewTest() {
        for (int i = 0; i < 100'000; ++i)
            list.append("entry" + std::to_string(i));
        view.setModel(&model);
        view.resize(300, 10 * view.rowHeight() + 2 * view.frameWidth());
        view.show();
        QApplication::processEvents();
    }
    int rowAt(int y) const { return view.indexAt(QPoint(5, y)).row(); }
    // The middle of a row's place in the viewport.
    QPoint centreOf(int row) const { return view.visualRect(model.index(row)).center(); }

    // Members are built in declaration order, so the application exists before any widget below is
    // made.
    QApplication& app = test::qtApp();  // before the view
    TextList list;
    ByteListModel model{list};
    UniformListView view;
};

TEST_F(UniformListViewTest, ScrollsByRowsAndFindsRowsByPosition) {
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->pageStep(), 10);
    // The scroll bar counts rows, not pixels: its range stops at the last full page, 100,000 − 10.
    EXPECT_EQ(bar->maximum(), 100'000 - 10);
    EXPECT_EQ(rowAt(0), 0);
    EXPECT_EQ(rowAt(3 * view.rowHeight() + 1), 3);

    view.scrollTo(model.index(50'000));
    // A plain scrollTo scrolls only as far as needed, so row 50,000 sits in the tenth slot and
    // 49,991 is first.
    EXPECT_EQ(view.firstVisibleRow(), 50'000 - 9);  // just enough to show it, at the bottom
    EXPECT_EQ(rowAt(9 * view.rowHeight()), 50'000);
    view.scrollTo(model.index(50'000), QAbstractItemView::PositionAtTop);
    EXPECT_EQ(rowAt(0), 50'000);
    // Rows far away are far outside the viewport, never inside it.
    EXPECT_LT(view.visualRect(model.index(0)).bottom(), 0);
    EXPECT_GT(view.visualRect(model.index(99'999)).top(), view.viewport()->height());
}

TEST_F(UniformListViewTest, ClicksAndKeysSelectOneRow) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(4));
    EXPECT_EQ(view.currentIndex().row(), 4);
    ASSERT_EQ(view.selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedIndexes().front().row(), 4);

    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.currentIndex().row(), 5);
    QTest::keyClick(&view, Qt::Key_PageDown);
    // PageDown moves by the ten visible rows, from 5 to 15, and scrolls so that row 15 is shown.
    EXPECT_EQ(view.currentIndex().row(), 15);
    EXPECT_EQ(rowAt(centreOf(15).y()), 15);  // followed into view
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentIndex().row(), 99'999);
    // End shows the last full page: 100,000 − 10 = 99,990.
    EXPECT_EQ(view.firstVisibleRow(), 99'990);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.currentIndex().row(), 0);
    EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 1);
}

TEST_F(UniformListViewTest, FollowsRowsAddedAndRemoved) {
    view.scrollTo(model.index(99'999));
    // Each change goes through the model with the list edit inside the callback, so the view
    // recounts. 99,999 rows give a maximum of 99,989, and two appends bring it to 100,001 − 10.
    model.removeEntry(99'999, [&] { list.erase(99'999); });
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 99'999 - 10);
    model.appendEntry([&] { list.append("new"); });
    model.appendEntry([&] { list.append("newer"); });
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 100'001 - 10);
    list.clear();
    // After a clear and reload there are no rows: the range shrinks to 0, no position hits a row,
    // and Down finds nothing to make current.
    model.reload();
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(view.indexAt(QPoint(5, 1)).isValid());
    QTest::keyClick(&view, Qt::Key_Down);  // nothing to move to
    EXPECT_FALSE(view.currentIndex().isValid());
}

}  // namespace
}  // namespace tn
