#include "info/info_state.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/xattr.h>

#include <QLocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "macos/files.h"
#include "support/temp_dir.h"

namespace {

std::unique_ptr<testing_support::TempDir> state_dir() {
    ::setenv("TMPDIR", std::getenv("HOME"), 1);  // the test main's private home
    return std::make_unique<testing_support::TempDir>();
}

bool xattrs_work(const std::string& file) {
    if (::setxattr(file.c_str(), "user.tolvane.probe", "1", 1, 0) != 0)
        return errno != ENOTSUP;
    ::removexattr(file.c_str(), "user.tolvane.probe");
    return true;
}

TEST(InfoState, ShowNowLoadAndStop) {
    auto dir = state_dir();
    auto a = listing::Entry::from_path(dir->write("a.txt", "abc"));
    auto folder = listing::Entry::from_path(dir->mkdir("f"));
    info::InfoState state;
    auto first = state.show_now({*a});
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->measure);  // one file: its own size
    auto second = state.show_now({*a, *folder});
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->measure);
    EXPECT_TRUE(first->stop->load()) << "a newer load stops the older one";
    EXPECT_FALSE(state.apply(info::Loaded{{}, std::pair<std::uint64_t, std::uint64_t>{1, 1}, {}}, first->stop));
    EXPECT_EQ(state.size_line(), "Calculating size\xe2\x80\xa6");
    EXPECT_TRUE(state.apply(info::load(second->paths, true, *second->stop, {}), second->stop));
    EXPECT_EQ(state.size_line(), "3 bytes for 2 items");
    EXPECT_EQ(state.title(), "2 items Info");
    EXPECT_FALSE(state.show_now({}));
}

TEST(InfoState, KindsAndGeneralRows) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto dir = state_dir();
    auto a = listing::Entry::from_path(dir->write("a.txt", "x"));
    auto b = listing::Entry::from_path(dir->write("b.txt", "y"));
    auto c = listing::Entry::from_path(dir->write("c.png", "z"));
    info::InfoState state;
    state.show_now({*a, *b});
    EXPECT_EQ(state.kind_text(), "Plain text document");
    state.show_now({*a, *c});
    EXPECT_EQ(state.kind_text(), "Multiple Kinds");
    auto rows = state.general_rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"Where", dir->path()}));

    std::string link = *dir / "link";
    ASSERT_EQ(::symlink((*dir / "a.txt").c_str(), link.c_str()), 0);
    state.show_now({*listing::Entry::from_path(link)});
    bool original = false;
    for (const auto& [label, value] : state.general_rows())
        original = original || label == "Original";
    EXPECT_TRUE(original);

    state.show_now({*listing::Entry::from_path("/proc")});  // a mount point
    auto root_rows = state.general_rows();
    EXPECT_EQ(root_rows.back().first, "Available");
}

TEST(InfoState, TagDotsPutOnAllOrTakeOffAll) {
    auto dir = state_dir();
    std::string p1 = dir->write("one.txt", "1");
    std::string p2 = dir->write("two.txt", "2");
    if (!xattrs_work(p1))
        GTEST_SKIP() << "this file system has no user xattrs";
    ASSERT_EQ(macos::set_tags(p1, {"Red", "work"}), std::nullopt);
    info::InfoState state;
    state.show_now({*listing::Entry::from_path(p1), *listing::Entry::from_path(p2)});
    EXPECT_FALSE(state.tag_on("Red"));
    state.toggle_tag("Red");
    EXPECT_TRUE(state.tag_on("Red"));
    std::vector<macos::Tag> one = {{"work", 0}, {"Red", 6}};
    EXPECT_EQ(macos::tags(p1), one);
    std::vector<macos::Tag> two = {{"Red", 6}};
    EXPECT_EQ(macos::tags(p2), two);
    state.toggle_tag("Red");
    EXPECT_FALSE(state.tag_on("Red"));
    one = {{"work", 0}};
    EXPECT_EQ(macos::tags(p1), one);
    EXPECT_TRUE(macos::tags(p2).empty());
    EXPECT_FALSE(state.message());
}

TEST(InfoState, FailedTagWritesAreReported) {
    auto dir = state_dir();
    std::string target = dir->write("t.txt", "1");
    std::string link = *dir / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    info::InfoState state;
    state.show_now({*listing::Entry::from_path(link)});
    state.toggle_tag("Blue");
    ASSERT_TRUE(state.message());
    EXPECT_EQ(state.message()->rfind("link: ", 0), 0u) << *state.message();
}

TEST(InfoState, ChooseAndChangeAll) {
    info::InfoState state;
    state.choose(1, {"/a.desktop", "/b.desktop"});
    EXPECT_EQ(state.chosen_app(), "/b.desktop");
    state.choose(5, {"/a.desktop"});
    EXPECT_FALSE(state.chosen_app());
    state.choose(0, {"/a.desktop"});
    state.changed_all("/a.desktop", std::string("The kind of this item isn't known."));
    EXPECT_EQ(state.message(), "The kind of this item isn't known.");
    EXPECT_EQ(state.chosen_app(), "/a.desktop");
    state.changed_all("/a.desktop", std::nullopt);
    EXPECT_EQ(state.message(), "Changed for all documents of this kind.");
    EXPECT_FALSE(state.chosen_app());
    EXPECT_EQ(state.facts().default_app, "/a.desktop");
}

// The default application comes with the background load (it reads every
// desktop entry), only for one file; a Change All… made while the load ran
// is newer than its answer.
TEST(InfoState, DefaultApplicationComesWithTheLoad) {
    auto dir = state_dir();
    auto file = listing::Entry::from_path(dir->write("a.txt", "abc"));
    auto folder = listing::Entry::from_path(dir->mkdir("sub"));
    const info::DefaultApp reader = [](const std::string&) { return std::optional<std::string>("/old.desktop"); };
    struct Case {
        const char* name;
        listing::Entry entry;
        bool change_meanwhile;
        std::optional<std::string> shown;
    } cases[] = {
        {"a file", *file, false, "/old.desktop"},
        {"a folder", *folder, false, std::nullopt},
        {"changed while loading", *file, true, "/new.desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        info::InfoState state;
        auto request = state.show_now({c.entry});
        ASSERT_TRUE(request);
        EXPECT_FALSE(state.facts().default_app) << "not read on the calling thread";
        if (c.change_meanwhile)
            state.changed_all("/new.desktop", std::nullopt);
        info::DefaultApp asked;
        if (request->default_app)
            asked = reader;
        ASSERT_TRUE(
            state.apply(info::load(request->paths, request->measure, *request->stop, {}, {}, asked), request->stop));
        EXPECT_EQ(state.facts().default_app, c.shown);
    }
}

TEST(InfoState, CustomIconChangeReloadsAndKeepsTheError) {
    auto dir = state_dir();
    auto a = listing::Entry::from_path(dir->write("a.txt", "abc"));
    info::InfoState state;
    state.show_now({*a});
    state.choose(0, {"/a.desktop"});
    dir->write("a.txt", "abcdef");  // changed on disk: the reload reads it again

    auto request = state.custom_icon_changed(std::string("There's no image on the clipboard to use as the icon."));
    ASSERT_TRUE(request);
    EXPECT_EQ(state.message(), "There's no image on the clipboard to use as the icon.");
    EXPECT_FALSE(state.chosen_app()) << "a reload clears the choice";
    EXPECT_EQ(state.entries().at(0).size, 6u);

    state.custom_icon_changed(std::nullopt);
    EXPECT_FALSE(state.message());
}

// After a change in the items' folder, an item renamed there is shown under
// its new name; an item that is gone, or whose name another item took, is
// left as it is shown.
TEST(InfoState, FollowsAnItemRenamedInItsFolder) {
    const struct {
        const char* what;
        void (*change)(const testing_support::TempDir& dir);
        std::vector<std::string> shown;  // names after the change
    } cases[] = {
        {"renamed",
         [](const testing_support::TempDir& d) { std::filesystem::rename(d / "a.txt", d / "z.txt"); },
         {"z.txt", "b.txt"}},
        {"renamed, and a new item takes the old name",
         [](const testing_support::TempDir& d) {
             std::filesystem::rename(d / "a.txt", d / "z.txt");
             d.write("a.txt", "new");
         },
         {"z.txt", "b.txt"}},
        {"both renamed, one over the other's old name",
         [](const testing_support::TempDir& d) {
             std::filesystem::rename(d / "b.txt", d / "c.txt");
             std::filesystem::rename(d / "a.txt", d / "b.txt");
         },
         {"b.txt", "c.txt"}},
        {"gone", [](const testing_support::TempDir& d) { std::filesystem::remove(d / "a.txt"); }, {"a.txt", "b.txt"}},
        {"replaced by another item",
         [](const testing_support::TempDir& d) { std::filesystem::rename(d.write("other.txt", "o"), d / "a.txt"); },
         {"a.txt", "b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = state_dir();
        auto a = listing::Entry::from_path(dir->write("a.txt", "a"));
        auto b = listing::Entry::from_path(dir->write("b.txt", "b"));
        info::InfoState state;
        state.show_now({*a, *b});
        EXPECT_EQ(state.folders(), std::vector<std::string>{dir->path()});
        EXPECT_FALSE(state.follow_renames()) << "nothing changed yet";
        c.change(*dir);
        const bool moved = c.shown != std::vector<std::string>{"a.txt", "b.txt"};
        EXPECT_EQ(state.follow_renames().has_value(), moved);
        std::vector<std::string> names;
        for (const auto& e : state.entries()) {
            names.push_back(e.name.str());
            EXPECT_EQ(e.path, *dir / e.name.str());
        }
        EXPECT_EQ(names, c.shown);
        EXPECT_FALSE(state.follow_renames()) << "followed once";
    }
}

}  // namespace
