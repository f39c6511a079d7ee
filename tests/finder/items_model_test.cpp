// The list model over a tab's rows.
#include "finder/items_model.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "finder/fake_port.h"
#include "finder/menu/command.h"
#include "listing/format.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(ItemsModel, RowsFollowTheTabAndNameContiguousChanges) {
    testing_support::EnvGuard env;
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

// Holds the tab's fact workers until released (at the latest when the test
// leaves the gate's scope).
struct FactsGate {
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        int waiting = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    ~FactsGate() { release(); }
    std::function<void()> hold() const {
        return [s = state] {
            std::unique_lock lock(s->mutex);
            ++s->waiting;
            s->cv.wait(lock, [&] { return s->open; });
        };
    }
    int waiting() const {
        std::lock_guard lock(state->mutex);
        return state->waiting;
    }
    void release() const {
        std::lock_guard lock(state->mutex);
        state->open = true;
        state->cv.notify_all();
    }
};

std::vector<std::string> row_paths(const ItemsModel& model) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.index(r).data(ItemsModel::PathRole).toByteArray().toStdString());
    return out;
}

// A large folder: rows by name first, facts filled in afterwards in place.
TEST(ItemsModel, LargeFolderShowsNamesBeforeFactsAndKeepsTheirOrder) {
    testing_support::EnvGuard env;
    TempDir dir;
    env.set("TOLVANE_SETTINGS", dir / "data");
    settings::install(settings::Settings{});
    std::string empty = dir.mkdir("empty");
    std::string root = dir.mkdir("root");
    dir.mkdir("root/zeta");
    dir.mkdir("root/alpha");
    // Names in natural order differ from byte order (file-2 before file-10);
    // sizes run against the names so that a size order differs too.
    constexpr int kFiles = 30;
    for (int i = 1; i <= kFiles; ++i)
        dir.write("root/file-" + std::to_string(i) + ".txt",
                  std::string(static_cast<std::size_t>(kFiles + 1 - i), 'x'));
    dir.write("root/gone.txt", "soon gone");
    // Hidden items are not shown: the rows and the listing differ in length.
    dir.write("root/.hidden-a", "h");
    dir.write("root/file-7.txt.bak", "b");
    dir.write("root/.hidden", "file-7.txt.bak\n");

    struct Case {
        const char* what;
        bool sort_by_size_while_pending;
        bool remove_one;
    };
    for (const Case& c : {Case{"by name", false, false}, Case{"by name, an item gone meanwhile", false, true},
                          Case{"by size, asked while facts are pending", true, false}}) {
        SCOPED_TRACE(c.what);
        if (c.remove_one || !std::filesystem::exists(root + "/gone.txt"))
            dir.write("root/gone.txt", "soon gone");
        Finder tab(empty, std::nullopt, nullptr);
        ItemsModel model(&tab);
        ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
        FactsGate gate;
        tab.names_first_from = 8;
        tab.facts_hold = gate.hold();
        int resets = 0;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        std::vector<std::pair<int, int>> changed;
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& a, const QModelIndex& b) { changed.emplace_back(a.row(), b.row()); });

        tab.navigate(root);
        const int all = kFiles + 3;
        ASSERT_TRUE(wait_for([&] { return model.rowCount() == all && gate.waiting() > 0; }));
        // Names are shown while every fact worker is held: folders first (from
        // the directory's type hints), then files in natural name order.
        EXPECT_TRUE(tab.facts_pending());
        std::vector<std::string> named = row_paths(model);
        ASSERT_EQ(named.size(), static_cast<std::size_t>(all));
        EXPECT_EQ(named[0], root + "/alpha");
        EXPECT_EQ(named[1], root + "/zeta");
        EXPECT_EQ(named[2], root + "/file-1.txt");
        EXPECT_EQ(named[3], root + "/file-2.txt");
        EXPECT_EQ(named[11], root + "/file-10.txt");
        for (const auto& item : tab.items)
            EXPECT_EQ(item.size, 0u) << item.path;
        if (c.sort_by_size_while_pending) {
            tab.set_sort(listing::SortKey::Size);
            EXPECT_EQ(row_paths(model), named);  // nothing to order by yet
        }
        if (c.remove_one) {
            ASSERT_EQ(::unlink((root + "/gone.txt").c_str()), 0);
        }
        const int resets_named = resets;
        changed.clear();

        gate.release();
        ASSERT_TRUE(wait_for([&] { return !tab.facts_pending(); }));
        for (const auto& item : tab.items) {
            if (!item.is_dir && item.path != root + "/gone.txt") {
                EXPECT_GT(item.size, 0u) << item.path;
            }
        }
        if (c.sort_by_size_while_pending) {
            // One re-sort once the sizes are known: the files follow their sizes.
            EXPECT_EQ(resets, resets_named + 1);
            ASSERT_EQ(model.rowCount(), all);
            EXPECT_NE(row_paths(model), named);
            std::vector<std::uint64_t> file_sizes;
            for (const auto& item : tab.items) {
                if (!item.is_dir)
                    file_sizes.push_back(item.size);
            }
            if (tab.ascending)
                EXPECT_TRUE(std::is_sorted(file_sizes.begin(), file_sizes.end()));
            else
                EXPECT_TRUE(std::is_sorted(file_sizes.rbegin(), file_sizes.rend()));
        } else if (c.remove_one) {
            std::vector<std::string> expect = named;
            std::erase(expect, root + "/gone.txt");
            EXPECT_EQ(row_paths(model), expect);
        } else {
            // Facts came in place: no reset, same rows in the same order.
            EXPECT_EQ(resets, resets_named);
            EXPECT_EQ(row_paths(model), named);
            ASSERT_FALSE(changed.empty());
            EXPECT_EQ(model.index(2).data(ItemsModel::SizeTextRole).toString(),
                      QString::fromStdString(listing::human_size(kFiles)));
        }
    }
    settings::wait_for_saves();
}

// A large folder in an order that needs the facts: the rows come by name and
// are put in that order once the facts are in; what the user changed while
// the order was worked out in the background wins over it.
TEST(ItemsModel, LargeFolderTakesAnOrderOfItsFactsUnlessChangedMeanwhile) {
    testing_support::EnvGuard env;
    TempDir dir;
    env.set("TOLVANE_SETTINGS", dir / "data");
    std::string empty = dir.mkdir("empty");
    std::string other = dir.mkdir("other");
    dir.write("other/one.txt", "1");
    dir.write("other/two.txt", "2");
    std::string root = dir.mkdir("root");
    // Each item's date, size and kind run in orders of their own, none of
    // them the name order.
    struct Item {
        std::string name;
        std::int64_t modified;
        std::size_t size;  // 0: a folder
        bool hidden;
    };
    std::vector<Item> fixture;
    constexpr int kFiles = 24;
    const char* kinds[] = {".txt", ".png", ".pdf"};
    for (int i = 1; i <= kFiles; ++i)
        fixture.push_back({"file-" + std::to_string(i) + kinds[i % 3], 1'600'000'000 + (i * 7 % kFiles) * 3600,
                           static_cast<std::size_t>((i * 5 % kFiles) + 1), false});
    fixture.push_back({"zeta", 1'600'000'000 + 30 * 3600, 0, false});
    fixture.push_back({"alpha", 1'600'000'000 - 3600, 0, false});
    fixture.push_back({".hidden-a", 1'600'000'000 + 31 * 3600, 40, true});
    for (const Item& item : fixture) {
        if (item.size == 0)
            dir.mkdir("root/" + item.name);
        else
            dir.write("root/" + item.name, std::string(item.size, 'x'));
        const timeval times[2] = {{item.modified, 0}, {item.modified, 0}};
        ASSERT_EQ(::utimes((root + "/" + item.name).c_str(), times), 0);
    }
    auto paths_by = [&](auto key, bool ascending, bool with_hidden) {
        std::vector<Item> shown;
        for (const Item& item : fixture) {
            if (with_hidden || !item.hidden)
                shown.push_back(item);
        }
        std::stable_sort(shown.begin(), shown.end(),
                         [&](const Item& a, const Item& b) { return ascending ? key(a) < key(b) : key(b) < key(a); });
        std::vector<std::string> out;
        for (const Item& item : shown)
            out.push_back(root + "/" + item.name);
        return out;
    };
    auto by_date = [](const Item& item) { return item.modified; };
    // Folders count 0 bytes (no folder sizes are worked out here); of the two,
    // "alpha" comes first by name either way.
    auto by_size = [](const Item& item) { return std::pair(item.size, item.name == "zeta"); };

    enum class Meanwhile { Nothing, SortBySize, Reverse, ShowHidden, OtherFolder };
    struct Case {
        const char* what;
        listing::SortKey sort;
        Meanwhile meanwhile;
    };
    for (const Case& c : {Case{"by date", listing::SortKey::Modified, Meanwhile::Nothing},
                          Case{"by size", listing::SortKey::Size, Meanwhile::Nothing},
                          Case{"by kind", listing::SortKey::Kind, Meanwhile::Nothing},
                          Case{"by date, then by size", listing::SortKey::Modified, Meanwhile::SortBySize},
                          Case{"by date, then reversed", listing::SortKey::Modified, Meanwhile::Reverse},
                          Case{"by date, hidden items shown", listing::SortKey::Modified, Meanwhile::ShowHidden},
                          Case{"by date, another folder opened", listing::SortKey::Modified, Meanwhile::OtherFolder}}) {
        SCOPED_TRACE(c.what);
        settings::Settings chosen;
        chosen.default_view.sort = c.sort;
        settings::install(chosen);
        Finder tab(empty, std::nullopt, nullptr);
        ItemsModel model(&tab);
        ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
        FactsGate gate;
        tab.names_first_from = 8;
        tab.order_hold = gate.hold();
        int resets = 0;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

        tab.navigate(root);
        // Every fact is stated; the order is not worked out yet.
        ASSERT_TRUE(wait_for([&] { return gate.waiting() > 0 && tab.facts_pending() && model.rowCount() > 0; }));
        ASSERT_EQ(tab.sort, c.sort);
        const bool ascending = tab.ascending;
        EXPECT_EQ(row_paths(model).front(), root + "/alpha");  // by name, folders first
        switch (c.meanwhile) {
            case Meanwhile::Nothing:
                break;
            case Meanwhile::SortBySize:
                tab.set_sort(listing::SortKey::Size);
                break;
            case Meanwhile::Reverse:
                tab.set_sort(c.sort);
                ASSERT_NE(tab.ascending, ascending);
                break;
            case Meanwhile::ShowHidden:
                tab.run(menu::Command::ToggleHidden{});
                ASSERT_TRUE(tab.show_hidden);
                break;
            case Meanwhile::OtherFolder:
                tab.navigate(other);
                break;
        }
        const int resets_before = resets;
        gate.release();
        ASSERT_TRUE(wait_for([&] { return !tab.facts_pending() && tab.listed == tab.folder; }));
        if (c.meanwhile == Meanwhile::OtherFolder) {
            // The held worker's order, which came too late, would arrive now.
            wait_for([] { return false; }, 300);
        }

        std::vector<std::string> expect;
        switch (c.meanwhile) {
            case Meanwhile::Nothing:
                if (c.sort == listing::SortKey::Modified) {
                    expect = paths_by(by_date, ascending, false);
                } else if (c.sort == listing::SortKey::Size) {
                    expect = paths_by(by_size, ascending, false);
                } else {
                    // Kinds are texts of the system's own: each row's kind
                    // no later than the next one's, names in order among
                    // equal kinds.
                    std::vector<std::string> shown = row_paths(model);
                    ASSERT_EQ(shown.size(), fixture.size() - 1);
                    for (std::size_t r = 1; r < tab.items.size(); ++r) {
                        const auto& a = tab.items[r - 1];
                        const auto& b = tab.items[r];
                        EXPECT_TRUE(listing::sorts_before(ascending ? a : b, ascending ? b : a, c.sort, true, {}, true))
                            << a.path << " then " << b.path;
                    }
                    expect = shown;
                }
                break;
            case Meanwhile::SortBySize:
                ASSERT_EQ(tab.sort, listing::SortKey::Size);
                expect = paths_by(by_size, tab.ascending, false);
                break;
            case Meanwhile::Reverse:
                expect = paths_by(by_date, !ascending, false);
                break;
            case Meanwhile::ShowHidden:
                expect = paths_by(by_date, ascending, true);
                break;
            case Meanwhile::OtherFolder:
                expect = {other + "/one.txt", other + "/two.txt"};
                break;
        }
        EXPECT_EQ(row_paths(model), expect);
        if (c.meanwhile == Meanwhile::Nothing) {
            EXPECT_EQ(resets, resets_before + 1);  // one move into the order, in one reset
        }
    }
    settings::wait_for_saves();
}

}  // namespace
}  // namespace finder
