#include "core/qt/byte_list_model.h"

#include <climits>

namespace tn {

ByteListModel::~ByteListModel() = default;

int ByteListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Qt counts rows in int; a list longer than that shows its first INT_MAX entries.
    const std::size_t n = source_->size();
    return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

QVariant ByteListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0) return {};
    // The owner may have changed the list without telling the views yet (a rebuild that shows a
    // message box before reload() runs): a row past the end reads as nothing.
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= source_->size()) return {};
    const std::string_view text = source_->at(row);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ByteListModel::appendEntry(const std::function<void()>& edit) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    edit();
    endInsertRows();
}

void ByteListModel::removeEntry(int row, const std::function<void()>& edit) {
    beginRemoveRows({}, row, row);
    edit();
    endRemoveRows();
}

void ByteListModel::reload() {
    beginResetModel();
    endResetModel();
}

}  // namespace tn
