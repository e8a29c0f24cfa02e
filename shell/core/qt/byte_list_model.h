#pragma once

#include <QAbstractListModel>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace tn {

// A read-only Qt list model over a list of byte strings that lives elsewhere (a list of the shell's
// model). It copies nothing: a view asks for the rows it shows, and each is read from the list and
// converted for display (UTF-8) only then, so a list of millions of entries opens as fast as a short
// one. The list is edited by its owner; the edit is announced through appendEntry, removeEntry or
// reload, so that the views follow without being reset on every change.
class ByteListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // Over a list that has size() and either at(index) or [index] (a TextList, the blocked list),
    // which must outlive the model. An entry's view only has to stay valid until the next edit.
    template <class List>
    explicit ByteListModel(const List& list, QObject* parent = nullptr)
        : QAbstractListModel(parent), source_(std::make_unique<ListSource<List>>(list)) {}
    ~ByteListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Runs `edit`, which appends one entry to the list, as an insertion of the last row.
    void appendEntry(const std::function<void()>& edit);
    // Runs `edit`, which removes the entry at `row`, as a removal of that row.
    void removeEntry(int row, const std::function<void()>& edit);
    // The list was changed as a whole (reloaded, rebuilt): every view starts over.
    void reload();

private:
    // How the model reads the list, whatever its type: its length and the entry at an index.
    class Source {
    public:
        virtual ~Source() = default;
        virtual std::size_t size() const = 0;
        virtual std::string_view at(std::size_t index) const = 0;
    };
    template <class List>
    class ListSource final : public Source {
    public:
        explicit ListSource(const List& list) : list_(list) {}
        std::size_t size() const override { return list_.size(); }
        std::string_view at(std::size_t index) const override {
            if constexpr (requires { list_.at(index); }) {
                return list_.at(index);
            } else {
                return list_[index];
            }
        }

    private:
        const List& list_;
    };

    std::unique_ptr<const Source> source_;
};

}  // namespace tn
