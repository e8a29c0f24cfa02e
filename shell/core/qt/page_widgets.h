#pragma once

#include <QString>
#include <cstddef>
#include <optional>

class QAbstractItemModel;
class QListView;
class QPushButton;
class QWidget;

namespace tn {

// The small pieces the settings pages and the panel are made of, named as the forms name their
// controls (the object name is what tests and the style find them by).

// A push button with its caption and, when hint is not empty, its hint.
QPushButton* pageButton(QWidget* parent, const char* name, const QString& caption, const QString& hint);

// A list of one column over model: one row selected at a time, never edited, rows of one height
// (so a long list is laid out without measuring every row).
QListView* pageListView(const char* name, const QString& hint, QAbstractItemModel* model);

// The row selected in view, if any.
std::optional<std::size_t> selectedRow(const QListView* view);

}  // namespace tn
