#pragma once

#include <QAbstractListModel>
#include <cstddef>
#include <functional>
#include <string_view>

#include "core/text_list.h"

namespace tn {

// A read-only Qt list model over a list of byte strings that lives elsewhere (a list of the shell's
// model). It copies nothing: a view asks for the rows it shows, and each is read from the list and
// converted for display (UTF-8) only then, so a list of millions of entries opens as fast as a short
// one. The list is edited by its owner; the edit is announced through appendEntry, removeEntry or
// reload, so that the views follow without being reset on every change.
class ByteListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // How the model reads the list: its length and the entry at an index (< size()), whose view only
    // has to stay valid until the next edit.
    struct Source {
        std::function<std::size_t()> size;
        std::function<std::string_view(std::size_t)> at;
    };
    explicit ByteListModel(Source source, QObject* parent = nullptr);
    // Over a TextList, which must outlive the model.
    explicit ByteListModel(const TextList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Runs `edit`, which appends one entry to the list, as an insertion of the last row.
    void appendEntry(const std::function<void()>& edit);
    // Runs `edit`, which removes the entry at `row`, as a removal of that row.
    void removeEntry(int row, const std::function<void()>& edit);
    // The list was changed as a whole (reloaded, rebuilt): every view starts over.
    void reload();

private:
    Source source_;
};

}  // namespace tn
