#include "finder/items_model.h"

#include "listing/format.h"
#include "settings/global.h"

namespace finder {

namespace {

bool grouped(const Finder& tab) {
    return !tab.rows.empty();
}

}  // namespace

ItemsModel::ItemsModel(Finder* tab, QObject* parent) : QAbstractListModel(parent), tab_(tab) {
    connect(tab, &Finder::items_reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(tab, &Finder::items_changed, this, [this](int first, int last) {
        if (!tab_ || first > last || first < 0)
            return;
        int top = static_cast<int>(tab_->row_of(static_cast<std::size_t>(first)));
        int bottom = static_cast<int>(tab_->row_of(static_cast<std::size_t>(last)));
        if (top > bottom)
            std::swap(top, bottom);
        bottom = std::min(bottom, rowCount() - 1);
        if (top <= bottom)
            Q_EMIT dataChanged(index(top), index(bottom));
    });
    // Inserted and removed items are rows of the same numbers: the tab
    // changes them in place only while it does not group.
    connect(tab, &Finder::items_about_to_be_inserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(tab, &Finder::items_inserted, this, [this] { endInsertRows(); });
    connect(tab, &Finder::items_about_to_be_removed, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(tab, &Finder::items_removed, this, [this] { endRemoveRows(); });
    connect(tab, &Finder::selection_changed, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
    });
}

int ItemsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !tab_)
        return 0;
    return static_cast<int>(grouped(*tab_) ? tab_->rows.size() : tab_->items.size());
}

std::optional<std::size_t> ItemsModel::item_at(int row) const {
    if (!tab_ || row < 0)
        return std::nullopt;
    auto r = static_cast<std::size_t>(row);
    if (grouped(*tab_)) {
        if (r >= tab_->rows.size() || tab_->rows[r].is_header())
            return std::nullopt;
        r = tab_->rows[r].item;
    }
    if (r >= tab_->items.size())
        return std::nullopt;
    return r;
}

QVariant ItemsModel::data(const QModelIndex& index, int role) const {
    if (!tab_ || !index.isValid())
        return {};
    auto item = item_at(index.row());
    if (!item) {
        auto r = static_cast<std::size_t>(index.row());
        if (r >= tab_->rows.size() || !tab_->rows[r].is_header())
            return {};
        switch (role) {
            case Qt::DisplayRole:
                return QString::fromStdString(tab_->rows[r].header->str());
            case HeaderRole:
                return true;
            case ItemRole:
                return -1;
            default:
                return {};
        }
    }
    const listing::Entry& e = tab_->items[*item];
    switch (role) {
        case Qt::DisplayRole: {
            bool all = settings::installed() && settings::current().show_all_extensions;
            return QString::fromStdString(e.display_name(all).str());
        }
        case Qt::AccessibleTextRole:  // rows are announced by the file name
            return QString::fromUtf8(e.name.view().data(), static_cast<qsizetype>(e.name.view().size()));
        case PathRole:
            return QByteArray::fromStdString(e.path);
        case IsDirRole:
            return e.is_dir;
        case DepthRole:
            return static_cast<int>(e.depth);
        case SizeTextRole: {
            if (!e.is_dir)
                return QString::fromStdString(listing::human_size(e.size));
            auto it = tab_->sizes.find(e.path);
            return QString::fromStdString(it == tab_->sizes.end() ? std::string("--")
                                                                  : listing::human_size(it->second));
        }
        case KindRole:
            return QString::fromStdString(e.kind_label().str());
        case ModifiedTextRole:
            return QString::fromStdString(listing::date_label(e.modified).str());
        case GitRole: {
            auto it = tab_->git.find(e.path);
            return it == tab_->git.end() ? 0 : static_cast<int>(it->second);
        }
        case HeaderRole:
            return false;
        case SelectedRole:
            return tab_->selection.count(e.path) > 0;
        case ItemRole:
            return static_cast<int>(*item);
        default:
            return {};
    }
}

QHash<int, QByteArray> ItemsModel::roleNames() const {
    auto names = QAbstractListModel::roleNames();
    names[PathRole] = "path";
    names[IsDirRole] = "isDir";
    names[DepthRole] = "depth";
    names[SizeTextRole] = "sizeText";
    names[KindRole] = "kind";
    names[ModifiedTextRole] = "modifiedText";
    names[GitRole] = "git";
    names[HeaderRole] = "header";
    names[SelectedRole] = "selected";
    names[ItemRole] = "item";
    return names;
}

}  // namespace finder
