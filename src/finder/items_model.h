#pragma once
// finder::ItemsModel: a tab's rows as a Qt list model, for the list, icon and
// gallery views. Row r is rows[r] while the tab groups (a header or an item
// line), else items[r]. The model holds no copy: it reads the tab on demand.
//
// Notifications: the tab's items_reset becomes a model reset; its
// items_changed(a, b) becomes one dataChanged over the rows of items a..b
// (one contiguous range); items inserted or removed in place become rows
// inserted or removed; selection_changed becomes dataChanged of the
// SelectedRole over all rows. Main thread only.

#include <QAbstractListModel>
#include <QPointer>
#include <optional>

#include "finder/finder.h"

namespace finder {

class ItemsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1,  // QByteArray: the path's bytes
        IsDirRole,                    // bool
        DepthRole,                    // int: nesting in the expanded tree
        SizeTextRole,                 // QString: "--" for unsized folders
        KindRole,                     // QString
        ModifiedTextRole,             // QString
        GitRole,                      // int: git status bits, 0 for none
        HeaderRole,                   // bool: the row is a group header
        SelectedRole,                 // bool
        ItemRole,                     // int: index into items, -1 for a header
    };

    explicit ItemsModel(Finder* tab, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The item shown on a row; none for a header or a row out of range.
    std::optional<std::size_t> item_at(int row) const;

private:
    QPointer<Finder> tab_;
};

}  // namespace finder
