// The list model over a tab's rows.
#include "finder/items_model.h"

#include <gtest/gtest.h>

#include "finder/fake_port.h"
#include "settings/env_guard.h"
#include "settings/global.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(ItemsModel, RowsFollowTheTabAndNameContiguousChanges) {
    EnvGuard env;
    TempDir dir;
    env.set("TOLVANE_SETTINGS", dir / "data");
    settings::install(settings::Settings{});
    std::string root = dir.mkdir("root");
    dir.write("root/b.txt", "bb");
    dir.write("root/a.txt", "a");
    dir.mkdir("root/sub");
    auto port = std::make_shared<testing::FakePort>();
    port->known_sizes[root + "/sub"] = 1500;

    Finder tab(root, std::nullopt, port);
    ItemsModel model(&tab);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    ASSERT_TRUE(wait_for([&] { return model.rowCount() == 3; }));
    EXPECT_GE(resets, 1);
    EXPECT_EQ(model.index(0).data().toString(), "sub");
    EXPECT_EQ(model.index(0).data(ItemsModel::SizeTextRole).toString(), "--");
    EXPECT_EQ(model.index(1).data(ItemsModel::PathRole).toByteArray().toStdString(), root + "/a.txt");
    EXPECT_FALSE(model.index(1).data(ItemsModel::SelectedRole).toBool());

    std::vector<std::pair<int, int>> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changed.emplace_back(a.row(), b.row()); });
    tab.select_only(1);
    EXPECT_TRUE(model.index(1).data(ItemsModel::SelectedRole).toBool());
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back(), (std::pair<int, int>{0, 2}));

    tab.work_out_sizes();
    EXPECT_TRUE(wait_for([&] { return model.index(0).data(ItemsModel::SizeTextRole).toString() != "--"; }));

    // Grouped: headers take rows of their own.
    tab.set_group(settings::GroupBy::Kind);
    EXPECT_EQ(model.rowCount(), static_cast<int>(tab.rows.size()));
    EXPECT_TRUE(model.index(0).data(ItemsModel::HeaderRole).toBool());
    EXPECT_EQ(model.item_at(0), std::nullopt);
    EXPECT_EQ(model.item_at(1), 0u);
    settings::wait_for_saves();
}

}  // namespace
}  // namespace finder
