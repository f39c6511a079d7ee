// Virtual places: Recents from a recently-used list, the Trash's items from
// checked trash folders, tags and saved queries answered by a small engine,
// and a tab showing places (empty messages, the found note, only the newest
// listing applied).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "chips_fixture.h"
#include "fake_port.h"
#include "finder/finder.h"
#include "finder/menu/command.h"
#include "finder/places/metadata_query.h"
#include "finder/places/network.h"
#include "finder/places/saved_search.h"
#include "finder/places/sidebar_places.h"
#include "finder/places/trash_empty.h"
#include "finder/places/virtual_listing.h"
#include "kestrin/engine/engine.h"
#include "kestrin/fs.h"
#include "macos/files.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder::places {
namespace {

using finder::testing::chips;
using testing_support::TempDir;
using testing_support::wait_for;

std::string iso(std::int64_t secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string bookmark(const std::string& href, std::int64_t modified, std::int64_t app_time = -1) {
    std::string out = "<bookmark href=\"" + href + "\" added=\"" + iso(modified) + "\" modified=\"" + iso(modified) +
                      "\" visited=\"" + iso(modified) + "\">";
    if (app_time >= 0)
        out += "<info><metadata><bookmark:applications><bookmark:application name=\"x\" exec=\"x\" modified=\"" +
               iso(app_time) + "\" count=\"1\"/></bookmark:applications></metadata></info>";
    return out + "</bookmark>";
}

std::string xbel(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
           "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">" +
           body + "</xbel>";
}

std::vector<std::string> paths_of(const std::vector<listing::Entry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e.path);
    return out;
}

std::vector<std::string> names_of(const std::vector<listing::Entry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e.name.str());
    return out;
}

// Sets user.xdg.tags; false where the file system keeps no user xattrs.
bool tag(const std::string& path, const std::string& tags) {
    return ::lsetxattr(path.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) == 0;
}

TEST(RecentlyUsed, ReadsLocalFilesWithTheirNewestTime) {
    const std::int64_t t = 1'700'000'000;
    std::string text = xbel(bookmark("file:///h/a.txt", t) + bookmark("file://localhost/h/b%20c.txt", t - 10, t + 5) +
                            bookmark("https://example.org/x", t) + bookmark("file:///h/%FF.bin", t - 20) +
                            bookmark("file:///h/a.txt", t + 9));
    EXPECT_EQ(read_recently_used(text), (std::vector<RecentFile>{
                                            {"/h/a.txt", t + 9},
                                            {"/h/b c.txt", t + 5},
                                            {"/h/\xff.bin", t - 20},
                                        }));
    // Broken XML keeps what came before the fault.
    EXPECT_EQ(read_recently_used(xbel(bookmark("file:///h/a.txt", t)) + "<bookmark href="),
              (std::vector<RecentFile>{{"/h/a.txt", t}}));
    EXPECT_TRUE(read_recently_used("not xml").empty());
}

TEST(Recents, NewestFirstInHomeWithinThirtyDays) {
    TempDir dir;
    const std::string home = dir.mkdir("home");
    const std::int64_t now = std::time(nullptr);
    const std::int64_t day = 86400;
    std::vector<RecentFile> files{
        {dir.write("home/older.txt"), now - 3 * day},
        {dir.write("home/newest.txt"), now - 60},
        {home + "/gone.txt", now - 120},                   // missing: left out
        {dir.write("outside.txt"), now - 30},              // not in the home folder
        {dir.write("home/ancient.txt"), now - 45 * day},   // before the 30 days
        {dir.mkdir("home/folder"), now - 90},              // folders are not listed
        {dir.write("home/\xe9t\xe9.txt"), now - 2 * day},  // a name that is not UTF-8
        {dir.write("home/.dot"), now - 50},                // hidden
        {dir.write("home/same-a.txt"), now - 4 * day},
        {dir.write("home/same-b.txt"), now - 4 * day},  // a tie keeps the list's order
    };
    auto list = recents(files, home, now);
    EXPECT_EQ(paths_of(list),
              (std::vector<std::string>{home + "/newest.txt", home + "/\xe9t\xe9.txt", home + "/older.txt",
                                        home + "/same-a.txt", home + "/same-b.txt"}));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].last_opened, now - 60);
    EXPECT_EQ(list[1].name.str(), "\xef\xbf\xbdt\xef\xbf\xbd.txt");
}

TEST(Recents, KeepsTheNewestFiveHundred) {
    TempDir dir;
    const std::string home = dir.mkdir("home");
    const std::int64_t now = std::time(nullptr);
    std::vector<RecentFile> files;
    for (int i = 0; i < 520; ++i)
        files.push_back({dir.write("home/f" + std::to_string(i)), now - 1000 + i});
    auto list = recents(files, home, now);
    ASSERT_EQ(list.size(), kRecentsLimit);
    EXPECT_EQ(list.front().path, home + "/f519");
    EXPECT_EQ(list.back().path, home + "/f20");
}

TEST(TrashListing, SortedItemsOfCheckedFoldersOnly) {
    TempDir dir;
    const std::string home_trash = dir.mkdir("data/Trash");
    dir.write("data/Trash/files/b", "1");
    dir.write("data/Trash/files/A", "2");
    dir.write("data/Trash/files/.hidden", "3");
    const std::string volume_trash = dir.mkdir("disk/.Trash-1000");
    dir.write("disk/.Trash-1000/files/c", "4");
    // A trash folder that is a link (say, to the home folder's files) is never listed.
    dir.write("victim/files/secret", "5");
    const std::string linked = dir / "disk2/.Trash-1000";
    dir.mkdir("disk2");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), linked.c_str()), 0);
    // Nor is a "files" folder that is a link.
    dir.mkdir("disk3/.Trash-1000");
    ASSERT_EQ(::symlink((dir / "victim/files").c_str(), (dir / "disk3/.Trash-1000/files").c_str()), 0);

    auto list = trash_listing({home_trash, volume_trash, linked, dir / "disk3/.Trash-1000", dir / "missing"});
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_TRUE(trash_listing({}).empty());
}

TEST(TrashListing, HomeTrashFromTheDataFolder) {
    TempDir dir;
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", dir / "data");
    dir.write("data/Trash/files/zeta", "1");
    dir.write("data/Trash/files/Eta", "2");
    auto folders = trash_folders();  // the system's: the home trash first
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), dir / "data/Trash");
    auto list = trash_listing({folders.front()});
    EXPECT_EQ(paths_of(list), (std::vector<std::string>{dir / "data/Trash/files/Eta", dir / "data/Trash/files/zeta"}));
}

TEST(PlaceTexts, EmptyMessagesAndFoundNote) {
    EXPECT_EQ(empty_message(VirtualKind::Recents), "Nothing opened lately.");
    EXPECT_EQ(empty_message(VirtualKind::Network), "No computers sharing files were found.");
    EXPECT_EQ(empty_message(VirtualKind::Trash), "The " + std::string(macos::trash_word()) + " is empty.");
    EXPECT_EQ(empty_message(VirtualKind::Tag), "Nothing here.");
    EXPECT_EQ(empty_message(VirtualKind::SavedSearch), "Nothing here.");
    EXPECT_EQ(found_note(0.4), "found in 0 ms");
    EXPECT_EQ(found_note(12.5), "found in 13 ms");
}

// A home folder indexed by a small engine.
class IndexedHome : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = dir_.mkdir("home");
        dir_.write("home/docs/report-2024.pdf", "pdf bytes");
        dir_.write("home/docs/Quarterly REPORT.txt", "numbers");
        dir_.write("home/docs/notes.md", "the report is late");
        dir_.write("home/docs/plain.txt", "nothing to see");
        dir_.write("home/big.bin", std::string(1'500'000, 'x'));
        dir_.mkdir("home/reports");
        dir_.write("home/.secret/tagged.txt", "hidden folder");
        dir_.write("home/old.txt", "old");
        dir_.write("home/Caf\u00e9 menu.txt", "soup");
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - 400 * 86400;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, (home_ + "/old.txt").c_str(), times, 0), 0);
    }
    void start() {
        kestrin::engine::Config c;
        c.dir = dir_ / "index";
        c.home = home_;
        c.root = home_;
        c.watch = false;
        auto started = kestrin::engine::Engine::start(c);
        ASSERT_TRUE(started.ok()) << started.error().text;
        engine_ = std::make_shared<kestrin::engine::Engine>(std::move(*started));
        ASSERT_TRUE(wait_for([&] { return engine_->status().index_ready; }));
    }
    void TearDown() override {
        if (engine_)
            engine_->stop();
    }
    std::vector<std::string> found(const std::string& raw, std::vector<std::string> folders = {}) {
        auto paths = mdfind(engine_.get(), raw, folders, kPlaceLimit);
        for (auto& p : paths) {
            if (p.rfind(home_ + "/", 0) == 0)
                p = p.substr(home_.size() + 1);
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The index leaves out tmpfs, which /tmp may be.
    TempDir dir_{testing_support::home_base()};
    std::string home_;
    std::shared_ptr<kestrin::engine::Engine> engine_;
};

TEST_F(IndexedHome, SavedQueriesAnsweredByTheEngine) {
    ASSERT_NO_FATAL_FAILURE(start());
    using V = std::vector<std::string>;
    struct Case {
        std::string raw;
        V want;
    };
    const Case cases[] = {
        // Name contains, in any case, or the text inside a file.
        {raw_query("report", {}), V{"docs/Quarterly REPORT.txt", "docs/notes.md", "docs/report-2024.pdf", "reports"}},
        {raw_query("report", chips(5, 5, 4)), V{"docs/report-2024.pdf"}},
        {raw_query("", chips(0, 5, 4)), V{"docs", "reports"}},
        {raw_query("", chips(12, 5, 1)), V{"big.bin"}},
        {raw_query("", chips(12, 4, 4)), V{"old.txt"}},
        {raw_query("txt", chips(12, 3, 0)), V{"Caf\u00e9 menu.txt", "docs/Quarterly REPORT.txt", "docs/plain.txt"}},
        {R"(kMDItemDisplayName == "rep*"cd)", V{"docs/report-2024.pdf", "reports"}},
        {R"(kMDItemFSName == "*.MD"cd)", V{"docs/notes.md"}},
        {R"(kMDItemDisplayName == "q*report*"cd)", V{"docs/Quarterly REPORT.txt"}},
        {R"(kMDItemTextContent == "late"cd && kMDItemContentTypeTree == "public.text")", V{"docs/notes.md"}},
        {R"(kMDItemAuthors == "ana")", V{}},                    // outside the language: nothing
        {raw_query("CAF\u00c9", {}), V{"Caf\u00e9 menu.txt"}},  // case folded beyond ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(found(c.raw, {home_}), c.want);
    }
    // Everywhere: the folders holding the home folder are folders too.
    auto everywhere = found(raw_query("", chips(0, 5, 4)));
    EXPECT_NE(std::find(everywhere.begin(), everywhere.end(), home_), everywhere.end());
    // Limited to a folder; a limit cuts the list.
    EXPECT_EQ(found(raw_query("report", {}), {home_ + "/docs"}),
              (V{"docs/Quarterly REPORT.txt", "docs/notes.md", "docs/report-2024.pdf"}));
    EXPECT_EQ(mdfind(engine_.get(), raw_query("report", {}), {}, 2).size(), 2u);
    EXPECT_TRUE(mdfind(nullptr, raw_query("report", {}), {}, 10).empty());
}

TEST_F(IndexedHome, TaggedItemsOutsideHiddenFolders) {
    if (!tag(home_ + "/docs/notes.md", "Red,Blue") || !tag(home_ + "/reports", "Red") ||
        !tag(home_ + "/docs/plain.txt", "Reddish") || !tag(home_ + "/.secret/tagged.txt", "Red") ||
        !tag(home_ + "/big.bin", "Blue"))
        GTEST_SKIP() << "no user xattrs here (errno " << errno << ")";
    ASSERT_NO_FATAL_FAILURE(start());
    auto red = tagged(*engine_, "Red", {home_}, kPlaceLimit);
    std::sort(red.begin(), red.end());
    EXPECT_EQ(red, (std::vector<std::string>{home_ + "/docs/notes.md", home_ + "/reports"}));
    EXPECT_EQ(tagged(*engine_, "Red", {home_}, 1).size(), 1u);
}

// The tab's seam handing out the small engine.
class EnginePort : public testing::FakePort {
public:
    explicit EnginePort(std::shared_ptr<kestrin::engine::Engine> e) : engine_(std::move(e)) {}
    std::shared_ptr<kestrin::engine::Engine> engine() override { return engine_; }

private:
    std::shared_ptr<kestrin::engine::Engine> engine_;
};

class PlaceTab : public IndexedHome {
protected:
    void SetUp() override {
        IndexedHome::SetUp();
        env_.set("HOME", home_);
        env_.set("XDG_DATA_HOME", dir_ / "data");
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        settings::install(settings::Settings{});
        set_trash_folders([this] { return std::vector<std::string>{dir_ / "data/Trash"}; });
        // A quiet network where browsing works: nothing announced.
        set_network_source({[] { return std::string(); },
                            [](std::chrono::milliseconds, const std::function<bool()>&) {
                                return std::vector<Service>{};
                            }});
    }
    void TearDown() override {
        tab_.reset();
        set_network_source(avahi_source());
        set_trash_folders({});
        settings::wait_for_saves();
        QCoreApplication::processEvents();
        IndexedHome::TearDown();
    }
    bool landed() const { return tab_->timing.rfind("found in ", 0) == 0; }

    testing_support::EnvGuard env_;
    std::unique_ptr<Finder> tab_;
};

TEST_F(PlaceTab, EmptyPlacesShowTheirMessage) {
    tab_ = std::make_unique<Finder>(home_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    for (auto kind : {VirtualKind::Trash, VirtualKind::Recents, VirtualKind::Network, VirtualKind::Tag}) {
        SCOPED_TRACE(static_cast<int>(kind));
        tab_->go_virtual({kind, kind == VirtualKind::Tag ? "Red" : ""});
        EXPECT_EQ(tab_->timing, "Looking\u2026");
        EXPECT_FALSE(tab_->listing_note);
        ASSERT_TRUE(wait_for([&] { return landed(); }));
        EXPECT_TRUE(tab_->items.empty());
        EXPECT_EQ(tab_->listing_note, empty_message(kind));
    }
    tab_->go_virtual({VirtualKind::AirDrop, ""});
    EXPECT_EQ(tab_->timing, "");
    EXPECT_FALSE(tab_->listing_note);
}

TEST_F(PlaceTab, ListsTrashAndRecentsThroughTheTab) {
    dir_.write("data/Trash/files/b", "1");
    dir_.write("data/Trash/files/A", "2");
    const std::int64_t now = std::time(nullptr);
    dir_.write("data/recently-used.xbel", xbel(bookmark("file://" + home_ + "/docs/plain.txt", now - 100) +
                                               bookmark("file://" + home_ + "/docs/notes.md", now - 10)));
    tab_ = std::make_unique<Finder>(home_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));

    tab_->go_virtual({VirtualKind::Trash, ""});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    EXPECT_EQ(names_of(tab_->items), (std::vector<std::string>{"A", "b"}));
    EXPECT_FALSE(tab_->listing_note);

    // Recents asked for and then left for the Trash before it lands: only the Trash shows.
    tab_->go_virtual({VirtualKind::Recents, ""});
    tab_->go_virtual({VirtualKind::Trash, ""});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    EXPECT_EQ(names_of(tab_->items), (std::vector<std::string>{"A", "b"}));

    tab_->go_virtual({VirtualKind::Recents, ""});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    EXPECT_EQ(names_of(tab_->items), (std::vector<std::string>{"notes.md", "plain.txt"}));
    EXPECT_EQ(tab_->title(), "Recents");
}

// What the tab opens shows in Recents, newest first: a file already in the
// recently-used list gets its bookmark's dates, a new one a bookmark of its
// own, and the other applications' bookmarks stay. A list that can't be read
// is left as it is.
TEST_F(PlaceTab, FilesOpenedInTheTabShowInRecents) {
    const std::int64_t now = std::time(nullptr);
    dir_.write("data/recently-used.xbel", xbel(bookmark("file://" + home_ + "/docs/notes.md", now - 100, now - 100) +
                                               bookmark("file://" + home_ + "/old.txt", now - 50)));
    std::vector<std::string> opened;
    menu::Ports ports;
    ports.open_default = [&](const std::string& t) { opened.push_back(t); };
    menu::set_ports(std::move(ports));
    tab_ = std::make_unique<Finder>(home_ + "/docs", std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    const auto open = [&](const std::string& name) {
        tab_->run(menu::Command::Open{{*listing::Entry::from_path(home_ + "/" + name)}});
    };
    const auto recents_listed = [&] {
        tab_->go_virtual({VirtualKind::Trash, ""});
        EXPECT_TRUE(wait_for([&] { return landed(); }));
        tab_->go_virtual({VirtualKind::Recents, ""});
        EXPECT_TRUE(wait_for([&] { return landed(); }));
        return names_of(tab_->items);
    };
    const auto list_text = [&] {
        auto text = kestrin::fs::read_file(dir_ / "data/recently-used.xbel");
        return text.ok() ? *text : std::string();
    };

    open("docs/plain.txt");
    EXPECT_EQ(recents_listed(), (std::vector<std::string>{"plain.txt", "old.txt", "notes.md"}));
    open("docs/notes.md");
    const auto listed = recents_listed();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.back(), "old.txt");
    EXPECT_EQ(read_recently_used(list_text()).size(), 3u);
    EXPECT_NE(list_text().find("exec=\"x\""), std::string::npos);  // the other application's record
    EXPECT_NE(list_text().find("<mime:mime-type type=\"text/plain\"/>"), std::string::npos) << list_text();
    EXPECT_EQ(opened, (std::vector<std::string>{home_ + "/docs/plain.txt", home_ + "/docs/notes.md"}));

    dir_.write("data/recently-used.xbel", "not a list");
    open("docs/plain.txt");
    EXPECT_EQ(list_text(), "not a list");
    menu::set_ports({});
}

// Trashing what a place lists drops the rows in place; a place left with
// none says it is empty, as it does when listed empty, instead of looking on.
TEST_F(PlaceTab, APlaceLeftEmptyByTheTrashSaysSo) {
    start();
    if (!tag(home_ + "/docs/notes.md", "Red"))
        GTEST_SKIP() << "no user xattrs here";
    const std::int64_t now = std::time(nullptr);
    dir_.write("data/recently-used.xbel", xbel(bookmark("file://" + home_ + "/docs/plain.txt", now - 10)));
    tab_ = std::make_unique<Finder>(home_, std::nullopt, std::make_shared<EnginePort>(engine_));
    ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    const struct {
        Virtual place;
        std::string file;
    } cases[] = {
        {{VirtualKind::Recents, ""}, home_ + "/docs/plain.txt"},
        {{VirtualKind::Tag, "Red"}, home_ + "/docs/notes.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        tab_->go_virtual(c.place);
        ASSERT_TRUE(wait_for([&] { return landed(); }));
        ASSERT_EQ(paths_of(tab_->items), std::vector<std::string>{c.file});
        EXPECT_FALSE(tab_->listing_note);
        tab_->run(menu::Command::MoveToTrash{{c.file}});
        EXPECT_FALSE(std::filesystem::exists(c.file));
        EXPECT_TRUE(tab_->items.empty());
        EXPECT_EQ(tab_->listing_note, empty_message(c.place.kind));
    }
}

// Items leaving the Trash one after another, the way a job puts many back:
// the rows follow while the changes keep coming, never blank out while the
// Trash is listed anew, and keep the selection.
TEST_F(PlaceTab, TrashRowsFollowChangesThatKeepComing) {
    constexpr int kItems = 300;
    auto name = [](int i) { return "f" + std::to_string(1000 + i); };
    for (int i = 0; i < kItems; ++i)
        dir_.write("data/Trash/files/" + name(i), "x");
    const std::string back = dir_.mkdir("back");
    tab_ = std::make_unique<Finder>(home_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    tab_->go_virtual({VirtualKind::Trash, ""});
    ASSERT_TRUE(wait_for([&] { return landed() && tab_->items.size() == kItems; }));
    const std::string last = tab_->items.back().path;
    tab_->select_only(kItems - 1);

    bool blank = false;
    auto turn = [&](int ms) {
        QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            blank = blank || tab_->items.empty();
        }
    };
    int moved = 0;
    while (moved < kItems - 1 && tab_->items.size() == kItems) {
        const std::string from = dir_ / ("data/Trash/files/" + name(moved));
        ASSERT_EQ(::rename(from.c_str(), (back + "/" + name(moved)).c_str()), 0);
        ++moved;
        turn(20);
    }
    EXPECT_LT(moved, kItems - 1) << "the rows followed only once the changes stopped";
    EXPECT_TRUE(wait_for([&] {
        blank = blank || tab_->items.empty();
        return tab_->items.size() == static_cast<std::size_t>(kItems - moved);
    }));
    turn(300);  // a listing anew still to come would show here
    EXPECT_FALSE(blank);
    EXPECT_EQ(tab_->items.size(), static_cast<std::size_t>(kItems - moved));
    EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{last});
}

TEST_F(PlaceTab, OnlyTheNewestTagListingLands) {
    if (!tag(home_ + "/docs/notes.md", "Red") || !tag(home_ + "/big.bin", "Blue"))
        GTEST_SKIP() << "no user xattrs here";
    ASSERT_NO_FATAL_FAILURE(start());
    tab_ = std::make_unique<Finder>(home_, std::nullopt, std::make_shared<EnginePort>(engine_));
    ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));

    tab_->go_virtual({VirtualKind::Tag, "Red"});
    tab_->go_virtual({VirtualKind::Tag, "Blue"});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    EXPECT_EQ(paths_of(tab_->items), (std::vector<std::string>{home_ + "/big.bin"}));

    // A listing still running when the tab goes to a folder never replaces the folder.
    tab_->go_virtual({VirtualKind::Tag, "Red"});
    tab_->navigate(home_ + "/docs");
    ASSERT_TRUE(wait_for([&] { return tab_->listed && same_path(*tab_->listed, home_ + "/docs"); }));
    EXPECT_FALSE(tab_->place);
    EXPECT_EQ(tab_->items.size(), 4u);
}

TEST_F(PlaceTab, TaggingInAPlaceUpdatesTheRowsWithoutListingAgain) {
    if (!tag(home_ + "/docs/notes.md", "Red,Blue") || !tag(home_ + "/reports", "Red"))
        GTEST_SKIP() << "no user xattrs here";
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string notes = home_ + "/docs/notes.md";
    const struct {
        const char* what;
        std::function<void(Finder&)> tag;
        std::vector<std::string> tags;  // of notes.md afterwards
    } cases[] = {
        {"the tag shortcut takes Red off", [](Finder& t) { t.tag_shortcut(0); }, {"Blue"}},
        {"the menu puts Green on",
         [&](Finder& t) {
             t.run(menu::Command::SetTag{"Green", true, {notes}});
         },
         {"Red", "Blue", "Green"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tag(notes, "Red,Blue"));
        tab_ = std::make_unique<Finder>(home_, std::nullopt, std::make_shared<EnginePort>(engine_));
        ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
        tab_->go_virtual({VirtualKind::Tag, "Red"});
        ASSERT_TRUE(wait_for([&] { return landed(); }));
        const auto before = paths_of(tab_->items);
        ASSERT_EQ(before.size(), 2u);
        const auto row = static_cast<std::size_t>(std::find(before.begin(), before.end(), notes) - before.begin());
        ASSERT_LT(row, before.size());
        tab_->select_only(row);

        c.tag(*tab_);
        std::vector<std::string> names;
        for (const auto& t : macos::tags(notes))
            names.push_back(t.name);
        EXPECT_EQ(names, c.tags);
        // The rows stay, the tagged one shows its new tags and is still selected.
        EXPECT_TRUE(landed()) << tab_->timing;
        ASSERT_EQ(paths_of(tab_->items), before);
        std::vector<std::string> shown;
        for (const auto& t : tab_->items[row].tags)
            shown.push_back(t.name.str());
        EXPECT_EQ(shown, c.tags);
        EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{notes});
        EXPECT_FALSE(tab_->notice);
    }
}

TEST_F(PlaceTab, SmartFolderRunsItsSavedQuery) {
    ASSERT_NO_FATAL_FAILURE(start());
    tab_ = std::make_unique<Finder>(home_ + "/docs", std::nullopt, std::make_shared<EnginePort>(engine_));
    ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    tab_->query = "report";
    tab_->filters = chips(5, 5, 4);
    tab_->this_mac = false;
    tab_->save_search();
    ASSERT_TRUE(tab_->notice);
    EXPECT_EQ(*tab_->notice, "Saved \u201creport\u201d as a Smart Folder in the sidebar.");

    tab_->go_virtual({VirtualKind::SavedSearch, saved_searches_folder() + "/report.savedSearch"});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    EXPECT_EQ(paths_of(tab_->items), (std::vector<std::string>{home_ + "/docs/report-2024.pdf"}));
    EXPECT_EQ(tab_->title(), "report");

    tab_->go_virtual({VirtualKind::SavedSearch, home_ + "/missing.savedSearch"});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    EXPECT_EQ(tab_->listing_note, "Nothing here.");
}

// Saving a search adds nothing to the user's folders, and the Smart Folder
// doesn't list its own file: the data folder lies below the hidden ".local".
TEST_F(PlaceTab, SmartFolderKeepsOutOfTheUsersFiles) {
    env_.unset("TOLVANE_SETTINGS");
    env_.set("XDG_DATA_HOME", home_ + "/.local/share");
    auto shown = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(home_)) {
            std::string name = e.path().filename();
            if (name.front() != '.')
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = shown();
    ASSERT_TRUE(save_search("report", {}, home_));
    EXPECT_EQ(shown(), before);
    std::string file;
    for (const auto& f : favorite_list(settings::current(), Environment::current())) {
        if (f.path.ends_with(".savedSearch"))
            file = f.path;
    }
    ASSERT_FALSE(file.empty());

    ASSERT_NO_FATAL_FAILURE(start());
    tab_ = std::make_unique<Finder>(home_, std::nullopt, std::make_shared<EnginePort>(engine_));
    ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    tab_->go_virtual({VirtualKind::SavedSearch, file});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    auto listed = paths_of(tab_->items);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{home_ + "/docs/Quarterly REPORT.txt", home_ + "/docs/notes.md",
                                                home_ + "/docs/report-2024.pdf", home_ + "/reports"}));
}

}  // namespace
}  // namespace finder::places
