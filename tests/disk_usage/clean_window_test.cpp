// The cleanup pages offscreen: the overview's cards, a list page with its
// ticks and its long folders cut, the question before a move, and
// the two-click Trash card, which names every Trash folder of the system's
// list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "cleanup/fixture.h"
#include "disk_usage/clean_ui.h"
#include "disk_usage/window_ui.h"
#include "finder/finder.h"
#include "listing/format.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/run.h"
#include "support/tab_reach.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/executor.h"

namespace disk_usage {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class CleanupPages : public ::testing::Test {
protected:
    void SetUp() override {
        t.write("Downloads/a.iso", std::string(3000, 'i'));
        t.write("Downloads/b.iso", std::string(2000, 'j'));
        t.write(".cache/app/blob", std::string(cleanup::kCacheMinimum, 'c'));
        t.write(".local/share/Trash/files/old", std::string(700, 'o'));
        rebuild();
        set_asker([this](const std::string& title, const std::string&, const std::string&) {
            questions.push_back(title);
            return answer;
        });
    }
    // A new window over the fixture.
    void rebuild() {
        w.reset();
        DiskUsage::Ports ports;
        ports.volumes = [this] { return std::vector<Volume>{{"Fixture", t.path(), 1'000'000, 100}}; };
        ports.index = cleanup::testing::fixture_index();
        // While `indexing`, the index is being built and has no answer yet.
        ports.index->files_at_least = [indexing = indexing, inner = ports.index->files_at_least](
                                          const std::string& folder, std::uint64_t minimum) {
            return *indexing ? std::nullopt : inner(folder, minimum);
        };
        ports.index->loading = [indexing = indexing] { return indexing->load(); };
        ports.roots = [this] { return std::make_pair(t.path(), t.path()); };
        ports.trash = [this](const std::string& p) -> std::pair<std::optional<std::string>, std::string> {
            moved.push_back(p);
            if (!into_trash)
                return {"/trash/x", {}};
            const std::string to = t / (".local/share/Trash/files/" + std::filesystem::path(p).filename().string());
            std::filesystem::rename(p, to);
            return {to, {}};
        };
        ports.trash_folders = [this] { return std::vector<std::string>{t / ".local/share/Trash"}; };
        ports.erase = [this]() -> std::optional<std::string> {
            ++erased;
            return std::nullopt;
        };
        w = std::make_unique<Window>(std::move(ports));
        w->resize(1080, 720);
        w->show();
    }
    void TearDown() override {
        set_asker({});
        w.reset();
    }
    template <typename T = QWidget>
    T* child(const char* name) {
        return w->findChild<T*>(name);
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    std::string text(const char* name) { return child(name)->accessibleName().toStdString(); }
    // Another window comes to the front, `meanwhile` runs, then this one comes back.
    void away_and_back(const std::function<void()>& meanwhile) {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        meanwhile();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    // The worker has nothing left to do and its answers have arrived.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(ui::background_done(10'000));
            QApplication::processEvents();
        }
    }

    TempDir t;
    std::unique_ptr<Window> w;
    std::vector<std::string> moved, questions;
    bool answer = false;
    bool into_trash = false;  // the Trash port really moves the item into the fixture's Trash
    std::shared_ptr<std::atomic<bool>> indexing = std::make_shared<std::atomic<bool>>(false);
    int erased = 0;
};

TEST_F(CleanupPages, OverviewListsAndMoves) {
    auto& clean = *w->model().clean;
    // The sidebar's Free Up Space row opens the overview.
    QTest::mouseClick(child("sidebar"), Qt::LeftButton, {}, QPoint(60, 8 + 24 + 62 + 12 + 24 + 20));
    ASSERT_EQ(clean.page, clean::List::Space);
    ASSERT_TRUE(
        wait_for([&] { return clean.finding.empty() && clean.trash_state == clean::Clean::TrashState::Measured; }));
    QApplication::processEvents();
    EXPECT_TRUE(child("space-page")->isVisible());
    EXPECT_EQ(text("headline"), "Up to 1.1 MB can be freed");
    EXPECT_EQ(text("card-Installers"), "Installers \u00b7 2 items \u00b7 5 KB");
    EXPECT_EQ(text("card-Backups"), "Device Backups \u00b7 None");
    EXPECT_EQ(text("card-trash"), "Trash \u00b7 700 bytes");

    // The Trash card asks for a second click and names the folder it erases.
    click(child("empty-trash"));
    EXPECT_EQ(text("empty-trash"), "Click to Empty");
    EXPECT_NE(child("card-trash")->accessibleDescription().toStdString().find(t / ".local/share/Trash"),
              std::string::npos);
    EXPECT_EQ(erased, 0);

    // Review the installers: both ticked; untick one, move the other.
    click(child("review-Installers"));
    EXPECT_EQ(clean.page, clean::List::Installers);
    QApplication::processEvents();
    EXPECT_EQ(text("tick-summary"), "2 ticked \u00b7 5 KB to free");
    auto* lines = child("clean-lines");
    QTest::mouseClick(lines, Qt::LeftButton, {}, QPoint(20, 4 + 20));  // a.iso, the larger
    QApplication::processEvents();
    EXPECT_EQ(text("tick-summary"), "1 ticked \u00b7 2 KB to free");
    click(child("trash-ticked"));
    ASSERT_EQ(questions, std::vector<std::string>{"Move 1 item to the Trash?"});
    EXPECT_TRUE(moved.empty()) << "nothing moves without a yes";
    answer = true;
    click(child("trash-ticked"));
    ASSERT_TRUE(wait_for([&] { return !clean.busy() && clean.notice; }));
    EXPECT_EQ(moved, std::vector<std::string>{t / "Downloads/b.iso"}) << "the cache, ticked elsewhere, stays";
    QApplication::processEvents();
    EXPECT_EQ(text("clean-status"), "Moved 1 item (2 KB) to the Trash");
    // Nothing ticked: the pill is dimmed and does nothing.
    click(child("tick-all"));
    click(child("tick-all"));
    EXPECT_EQ(text("tick-summary"), "Tick what to move to the Trash");
    auto* pill = child<clean::TextPill>("trash-ticked");
    EXPECT_FALSE(pill->enabled());
    click(pill);
    EXPECT_EQ(questions.size(), 2u);
}

// The overview's figures and the chart follow items that leave the disk: moved
// away by another hand (the uninstaller, a file-manager window) while the
// window was in the background, or by the chart's own Move to Trash. The App
// Caches card stops counting the cache, the Trash card counts it instead, and
// the chart no longer shows it.
TEST_F(CleanupPages, FiguresFollowItemsThatLeftTheDisk) {
    const std::string cache = t / ".cache/app";
    const std::string trashed = t / ".local/share/Trash/files/app";
    struct Case {
        const char* how;
        std::function<void()> move_away;
    };
    const Case cases[] = {
        {"another window moved it while this one was in the background",
         [&] {
             QWidget other;
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
             std::filesystem::rename(cache, trashed);
             w->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
         }},
        {"the chart's Move to Trash",
         [&] {
             into_trash = true;
             answer = true;  // yes to the question about moving a folder
             set_menu_shower([](const std::vector<macos::MenuItem>&) { return std::optional<std::int32_t>(1); });
             w->item_menu(cache);
             set_menu_shower({});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto& model = w->model();
        model.show(t.path());
        model.clean->open_list(clean::List::Space);
        ASSERT_TRUE(wait_for([&] {
            return model.clean->finding.empty() && model.clean->trash_state == clean::Clean::TrashState::Measured &&
                   !model.scanning() && model.tree;
        }));
        QApplication::processEvents();
        ASSERT_EQ(text("card-Caches"),
                  "App Caches \u00b7 1 item \u00b7 " + listing::human_size(cleanup::kCacheMinimum));
        ASSERT_EQ(text("card-trash"), "Trash \u00b7 700 bytes");
        ASSERT_NE(node(model.tree.get(), cache), nullptr);

        c.move_away();
        EXPECT_TRUE(wait_for([&] {
            QApplication::processEvents();
            return text("card-Caches") == "App Caches \u00b7 None";
        })) << text("card-Caches");
        EXPECT_TRUE(wait_for([&] {
            QApplication::processEvents();
            return text("card-trash") == "Trash \u00b7 " + listing::human_size(700 + cleanup::kCacheMinimum);
        })) << text("card-trash");
        EXPECT_TRUE(wait_for([&] { return !model.scanning() && model.tree && !node(model.tree.get(), cache); }))
            << "the chart still shows the cache";

        // The next case starts from a fresh window over the cache back in place.
        std::filesystem::remove_all(trashed);
        t.write(".cache/app/blob", std::string(cleanup::kCacheMinimum, 'c'));
        into_trash = false;
        rebuild();
    }
}

// Coming back to the window looks at the listed items on the worker: the
// activation returns with the lists as they were, and the items another
// program removed leave them, with their ticks, when the answer arrives.
TEST_F(CleanupPages, ComingBackLooksAtTheListedItemsOnTheWorker) {
    for (int i = 0; i < 300; ++i)
        t.write("Downloads/more" + std::to_string(i) + ".iso", std::string(100, 'm'));
    w->model().show(t.path());  // the chart, scanned again when a gone item lay in it
    auto& clean = *w->model().clean;
    clean.open_list(clean::List::Installers);
    ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
    QApplication::processEvents();
    ASSERT_EQ(clean.lines().size(), 302u);
    ASSERT_EQ(text("tick-summary"), "302 ticked \u00b7 35 KB to free");
    std::filesystem::remove(t / "Downloads/a.iso");
    for (int i = 0; i < 300; i += 3)
        std::filesystem::remove(t / ("Downloads/more" + std::to_string(i) + ".iso"));

    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w.get(), &activate);
    EXPECT_EQ(clean.lines().size(), 302u) << "the activation looked at every item itself";
    ASSERT_TRUE(wait_for([&] { return clean.lines().size() == 201u; })) << clean.lines().size();
    QApplication::processEvents();
    EXPECT_EQ(text("tick-summary"), "201 ticked \u00b7 22 KB to free");
    for (const auto& line : clean.lines())
        EXPECT_TRUE(std::filesystem::exists(clean.found_of(line)->path)) << clean.found_of(line)->path;
}

// The Trash is measured again when something may have changed it (a
// file-manager tab of this application moved an item there, another program
// did while the Trash folder was watched), not each time the window comes
// back. A change the watch sees also makes the lists follow while the window
// stays in front.
TEST_F(CleanupPages, TheTrashIsMeasuredAgainOnlyWhenItMayHaveChanged) {
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", t / ".local/share");
    env.set("TOLVANE_SETTINGS", t / "settings");
    settings::install(settings::Settings{});
    t.write("Downloads/c.iso", std::string(1000, 'k'));
    // No Trash folder yet, so none is watched: only this application's own
    // trash operations tell the window of the first item.
    std::filesystem::remove_all(t / ".local/share/Trash");
    w->model().show(t.path());
    auto& clean = *w->model().clean;
    clean.open_list(clean::List::Space);
    ASSERT_TRUE(
        wait_for([&] { return clean.finding.empty() && clean.trash_state == clean::Clean::TrashState::Measured; }));
    settle();
    ASSERT_EQ(text("card-trash"), "Trash \u00b7 Empty");
    ASSERT_EQ(text("card-Installers"), "Installers \u00b7 3 items \u00b7 6 KB");

    std::unique_ptr<finder::Finder> tab;
    auto into_trash = [&](const std::string& name) {
        std::filesystem::rename(t / ("Downloads/" + name), t / (".local/share/Trash/files/" + name));
    };
    struct Case {
        const char* how;
        std::function<void()> meanwhile;
        bool comes_back;  // the window goes to the background meanwhile
        std::string trash, installers;
        bool measured_again;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true, "Trash \u00b7 Empty", "Installers \u00b7 3 items \u00b7 6 KB", false},
        {"a file-manager tab moved an installer to the Trash",
         [&] {
             tab = std::make_unique<finder::Finder>(t / "Downloads", std::nullopt, nullptr);
             ASSERT_TRUE(wait_for([&] { return tab->listed.has_value(); }));
             tab->trash({t / "Downloads/a.iso"});
             ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(t / ".local/share/Trash/files/a.iso"); }));
         },
         true, "Trash \u00b7 3 KB", "Installers \u00b7 2 items \u00b7 3 KB", true},
        {"nothing changed since", [] {}, true, "Trash \u00b7 3 KB", "Installers \u00b7 2 items \u00b7 3 KB", false},
        {"another program moved an installer into the watched Trash", [&] { into_trash("b.iso"); }, true,
         "Trash \u00b7 5 KB", "Installers \u00b7 1 item \u00b7 1 KB", true},
        {"nothing changed again", [] {}, true, "Trash \u00b7 5 KB", "Installers \u00b7 1 item \u00b7 1 KB", false},
        {"another program did while the window stayed in front", [&] { into_trash("c.iso"); }, false,
         "Trash \u00b7 6 KB", "Installers \u00b7 None", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const auto before = clean.trash_measurements;
        if (c.comes_back)
            away_and_back(c.meanwhile);
        else
            c.meanwhile();
        EXPECT_TRUE(wait_for([&] {
            QApplication::processEvents();
            return text("card-trash") == c.trash && text("card-Installers") == c.installers;
        })) << text("card-trash")
            << " / " << text("card-Installers");
        settle();
        EXPECT_EQ(clean.trash_measurements > before, c.measured_again) << clean.trash_measurements - before;
    }
    tab.reset();
    settings::wait_for_saves();
}

// A list by keys: Tab reaches its lines with the first lit, Down and Up move
// along them, and Space ticks or unticks the lit one.
TEST_F(CleanupPages, KeysWalkAListAndTickItsLines) {
    auto& clean = *w->model().clean;
    clean.open_list(clean::List::Installers);
    ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
    QApplication::processEvents();
    EXPECT_EQ(text("tick-summary"), "2 ticked \u00b7 5 KB to free");
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* lines = child("clean-lines");
    w->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 20 && QApplication::focusWidget() != lines; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), lines) << "Tab never reached the lines";

    QTest::keyClick(lines, Qt::Key_Space);  // a.iso, the larger, first
    QApplication::processEvents();
    EXPECT_EQ(text("tick-summary"), "1 ticked \u00b7 2 KB to free");
    QTest::keyClick(lines, Qt::Key_Down);
    QTest::keyClick(lines, Qt::Key_Down);  // the last line stays lit
    QTest::keyClick(lines, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(text("tick-summary"), "Tick what to move to the Trash");
    QTest::keyClick(lines, Qt::Key_Up);
    QTest::keyClick(lines, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(text("tick-summary"), "1 ticked \u00b7 3 KB to free");
}

// Tab out of a long list leaves it scrolled where it was.
TEST_F(CleanupPages, TabOutOfALongListKeepsItsScroll) {
    for (int i = 0; i < 40; ++i)
        t.write("Downloads/more" + std::to_string(i) + ".iso", std::string(100 + i, 'm'));
    auto& clean = *w->model().clean;
    clean.open_list(clean::List::Installers);
    ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
    QApplication::processEvents();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* lines = child("clean-lines");
    auto* bar = child<QScrollArea>("clean-scroll")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list must be longer than its view";
    w->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 20 && QApplication::focusWidget() != lines; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), lines);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(lines, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), lines);
    EXPECT_EQ(bar->value(), 0);
}

// Escape, Ctrl+Up and Ctrl+[ step back out of the page the user sees, from
// wherever the focus is on it: a cleanup list goes back to Free Up Space, Free
// Up Space to the analyser, and only on the analyser does the folder go up.
TEST_F(CleanupPages, StepBackKeysActOnThePageShown) {
    struct Case {
        clean::List from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        clean::List to;
    };
    const Case cases[] = {
        {clean::List::Installers, Qt::Key_Escape, Qt::NoModifier, clean::List::Space},
        {clean::List::Installers, Qt::Key_Up, Qt::ControlModifier, clean::List::Space},
        {clean::List::Large, Qt::Key_BracketLeft, Qt::ControlModifier, clean::List::Space},
        {clean::List::Copies, Qt::Key_Escape, Qt::NoModifier, clean::List::Space},
        {clean::List::Space, Qt::Key_Escape, Qt::NoModifier, clean::List::Disks},
        {clean::List::Space, Qt::Key_Up, Qt::ControlModifier, clean::List::Disks},
        {clean::List::Disks, Qt::Key_Escape, Qt::NoModifier, clean::List::Disks},
    };
    t.write("Downloads/more/c.iso", std::string(1000, 'k'));
    auto& m = w->model();
    auto& clean = *m.clean;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    for (const auto& c : cases) {
        const std::string where = std::to_string(static_cast<int>(c.from)) + " key " + std::to_string(c.key);
        m.show(t / "Downloads/more");
        clean.open_list(c.from);
        ASSERT_TRUE(wait_for([&] { return clean.finding.empty() && !clean.copy_progress; })) << where;
        QApplication::processEvents();
        QWidget* page = c.from == clean::List::Space   ? child("space-page")
                        : c.from == clean::List::Disks ? child("analyser")
                                                       : child("list-page");
        ASSERT_TRUE(page->isVisible()) << where;
        // The focus on a control of the page, reached by Tab.
        w->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 30 && !page->isAncestorOf(QApplication::focusWidget()); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(page->isAncestorOf(focus)) << where << ": Tab never reached the page";
        QTest::keyClick(focus, c.key, c.mods);
        QApplication::processEvents();
        EXPECT_EQ(clean.page, c.to) << where << " on " << focus->objectName().toStdString();
        EXPECT_EQ(m.path,
                  c.to == clean::List::Disks && c.from == clean::List::Disks ? t / "Downloads" : t / "Downloads/more")
            << where << " on " << focus->objectName().toStdString();
    }
}

// Free Up Space by keys: Tab stops only where a control shows its focus (the
// cards' buttons), never on the scroll area around the cards, and reaches
// every button.
TEST_F(CleanupPages, FreeUpSpaceTabStopsAreItsButtons) {
    auto& clean = *w->model().clean;
    clean.open_list(clean::List::Space);
    ASSERT_TRUE(
        wait_for([&] { return clean.finding.empty() && clean.trash_state == clean::Clean::TrashState::Measured; }));
    QApplication::processEvents();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->setFocus(Qt::OtherFocusReason);
    auto* page = child("space-page");
    std::set<std::string> stops;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (page->isAncestorOf(now)) {
            EXPECT_NE(dynamic_cast<clean::TextPill*>(now), nullptr)
                << "a Tab stop that shows no focus: " << now->metaObject()->className();
            stops.insert(now->objectName().toStdString());
        }
    }
    EXPECT_EQ(stops, testing_support::clickable_controls(page));
    EXPECT_TRUE(stops.count("review-Installers") && stops.count("empty-trash"));
}

// The duplicates page's status line counts the sets found, one in the singular.
TEST_F(CleanupPages, CopiesStatusCountsTheSetsFound) {
    auto& clean = *w->model().clean;
    const std::string body(2'000'000, 'd');
    t.write("Documents/report.bin", body);
    t.write("Downloads/report copy.bin", body);
    clean.open_list(clean::List::Copies);
    ASSERT_TRUE(wait_for([&] { return clean.copies.has_value() && !clean.busy(); }));
    QApplication::processEvents();
    ASSERT_EQ(clean.copies->size(), 1u);
    EXPECT_EQ(text("clean-status").rfind("1 set of copies \u00b7 2.0 MB can be freed (keeping the oldest of each)", 0),
              0u)
        << text("clean-status");
}

// A copy moves only while another copy of its set that stays is still as it
// was found. When the copy kept behind was deleted, edited or replaced after
// the search, the next ticked copy stays in its place, so the content is never
// left only in the Trash; a ticked copy written over in place is not moved
// even when its modification time was put back.
TEST_F(CleanupPages, TheLastCopyOfASetNeverGoes) {
    auto& clean = *w->model().clean;
    into_trash = true;
    answer = true;
    const struct {
        const char* name;
        // Given the folder of the set and another content of the same size.
        std::function<void(const std::string&, const std::string&)> meanwhile;
        std::vector<std::string> moved;  // file names
        const char* kept;                // the file holding the content after the move
        const char* why;                 // why the first ticked copy stayed
    } cases[] = {
        {"the oldest copy was deleted",
         [](const std::string& d, const std::string&) { std::filesystem::remove(d + "/old.bin"); },
         {"newer.bin"},
         "new.bin",
         "no other copy of it is left as it was"},
        {"the oldest copy was edited in place",
         [](const std::string& d, const std::string& other) {
             std::fstream(d + "/old.bin", std::ios::in | std::ios::out | std::ios::binary) << other;
         },
         {"newer.bin"},
         "new.bin",
         "no other copy of it is left as it was"},
        {"the oldest copy was replaced by another file of its size",
         [this](const std::string& d, const std::string& other) {
             t.write(std::filesystem::path(d).filename().string() + "/swap", other);
             std::filesystem::rename(d + "/swap", d + "/old.bin");
         },
         {"newer.bin"},
         "new.bin",
         "no other copy of it is left as it was"},
        {"a ticked copy was written over in place and its time put back",
         [](const std::string& d, const std::string& other) {
             std::fstream(d + "/new.bin", std::ios::in | std::ios::out | std::ios::binary) << other;
             cleanup::testing::set_mtime(d + "/new.bin", 2000);
         },
         {"newer.bin"},
         "old.bin",
         "it changed since it was found"},
    };
    char n = 'a';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const std::string set = std::string("set-") + n;
        const std::string dir = t / set;
        std::string body(cleanup::kCopyMinimum, 'x');
        body[1] = n;
        std::string other = body;
        other[2] = n;
        t.write(set + "/old.bin", body);
        t.write(set + "/new.bin", body);
        t.write(set + "/newer.bin", body);
        cleanup::testing::set_mtime(dir + "/old.bin", 1000);
        cleanup::testing::set_mtime(dir + "/new.bin", 2000);
        cleanup::testing::set_mtime(dir + "/newer.bin", 3000);
        if (clean.page == clean::List::Copies)
            click(child("clean-again"));
        else
            clean.open_list(clean::List::Copies);
        ASSERT_TRUE(wait_for([&] { return clean.copies.has_value() && !clean.copy_progress; }));
        QApplication::processEvents();
        ASSERT_EQ(clean.copies->size(), 1u);
        click(child("keep-oldest"));
        ASSERT_EQ(clean.to_move(), (std::vector<std::string>{dir + "/new.bin", dir + "/newer.bin"}));
        c.meanwhile(dir, other);
        moved.clear();
        click(child("trash-ticked"));
        ASSERT_TRUE(wait_for([&] { return !clean.busy() && clean.notice; }));
        std::vector<std::string> expected;
        for (const auto& name : c.moved)
            expected.push_back(dir + "/" + name);
        EXPECT_EQ(moved, expected);
        std::ifstream kept(dir + "/" + c.kept, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == body) << c.kept << " lost the content";
        EXPECT_NE(clean.notice->find(c.why), std::string::npos) << *clean.notice;
    }
}

// On a first run the file index is still being built when the window opens.
// The lists that need it (installers, large files, duplicates) show as being
// looked for, not as empty, and fill in once the index is ready; the others
// show at once. The list page says what it waits for.
TEST_F(CleanupPages, ListsThatNeedTheIndexFillInOnceItIsReady) {
    const std::string film = t.path() + "/Videos/film.mkv";
    t.mkdir("Videos");
    const int fd = ::open(film.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(cleanup::kLarge)), 0);
    ::close(fd);
    const std::string body(cleanup::kCopyMinimum, 'd');
    t.write("Documents/report.bin", body);
    t.write("Documents/report copy.bin", body);
    *indexing = true;
    rebuild();
    auto& clean = *w->model().clean;
    clean.open_list(clean::List::Space);
    clean.open_list(clean::List::Copies);
    clean.open_list(clean::List::Space);
    ASSERT_TRUE(wait_for([&] {
        return clean.waiting(clean::List::Installers) && clean.waiting(clean::List::Large) &&
               clean.waiting(clean::List::Copies) && clean.found.count(clean::List::Caches) &&
               clean.trash_state == clean::Clean::TrashState::Measured;
    }));
    settle();
    const std::string caches = "App Caches \u00b7 1 item \u00b7 " + listing::human_size(cleanup::kCacheMinimum);
    EXPECT_EQ(text("card-Installers"), "Installers \u00b7 Looking\u2026");
    EXPECT_EQ(text("card-large"), "Large Files \u00b7 Looking\u2026");
    EXPECT_EQ(text("card-copies"), "Duplicates \u00b7 Looking\u2026");
    EXPECT_EQ(text("card-Caches"), caches);
    EXPECT_EQ(text("headline"), "Looking for what's safe to let go of\u2026");
    clean.open_list(clean::List::Installers);
    QApplication::processEvents();
    EXPECT_EQ(text("clean-empty"), "Waiting for the file index: the first run lists the whole disk\u2026");

    *indexing = false;
    clean.open_list(clean::List::Space);
    EXPECT_TRUE(wait_for([&] {
        QApplication::processEvents();
        return text("card-Installers") == "Installers \u00b7 2 items \u00b7 5 KB";
    })) << text("card-Installers");
    EXPECT_TRUE(wait_for([&] {
        QApplication::processEvents();
        return text("card-large") == "Large Files \u00b7 1 file \u00b7 " + listing::human_size(cleanup::kLarge) &&
               text("card-copies") == "Duplicates \u00b7 " + listing::human_size(cleanup::kCopyMinimum);
    })) << text("card-large")
        << " / " << text("card-copies");
    EXPECT_EQ(text("card-Caches"), caches);
    EXPECT_TRUE(clean.ticked.count(t / "Downloads/a.iso")) << "installers are ticked when they arrive";
}

// The keys go on with the list after the Move to Trash button was used or
// another list opened: the focus leaves a button that can no longer act (or
// that belongs to the list before), so Down lights a line and Space ticks it.
TEST_F(CleanupPages, TheKeysGoOnWithTheListAfterAMoveOrAnotherPage) {
    auto& clean = *w->model().clean;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const std::string a = t / "Downloads/a.iso", cache = t / ".cache/app";
    struct Case {
        const char* how;
        std::function<void()> act;
        clean::List page;
        std::string first_line;  // ticked or unticked by Down and Space
    };
    const Case cases[] = {
        {"Move to Trash moved the ticked installer",
         [&] {
             clean.open_list(clean::List::Installers);
             ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
             QApplication::processEvents();
             clean.toggle(a);  // only b.iso stays ticked
             answer = true;
             click(child("trash-ticked"));
             ASSERT_TRUE(wait_for([&] { return !clean.busy() && clean.notice; }));
             QApplication::processEvents();
             ASSERT_FALSE(child<clean::TextPill>("trash-ticked")->enabled());
         },
         clean::List::Installers, a},
        {"App Caches opened from the overview after a No on the installers' Move to Trash",
         [&] {
             clean.open_list(clean::List::Installers);
             ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
             QApplication::processEvents();
             answer = false;
             click(child("trash-ticked"));
             ASSERT_EQ(QApplication::focusWidget(), child("trash-ticked"));
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
             ASSERT_EQ(clean.page, clean::List::Space);
             ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
             QApplication::processEvents();
             click(child("review-Caches"));
             QApplication::processEvents();
         },
         clean::List::Caches, cache},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.act();
        ASSERT_EQ(clean.page, c.page);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const bool was = clean.ticked.count(c.first_line) != 0;
        QTest::keyClick(focus, Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_NE(clean.ticked.count(c.first_line) != 0, was)
            << "the keys went to " << focus->objectName().toStdString();
        rebuild();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
}

// A line's menu shown from the keys, with the pointer resting over the list,
// takes the pointer away from the list; once the menu is dismissed the keys
// go on from the line they lit, not from the first.
TEST_F(CleanupPages, TheKeysGoOnFromTheirLineAfterItsMenu) {
    for (int i = 0; i < 40; ++i)
        t.write("Downloads/more" + std::to_string(i) + ".iso", std::string(100, 'm'));
    auto& clean = *w->model().clean;
    clean.open_list(clean::List::Installers);
    ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
    QApplication::processEvents();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* lines = child<clean::Lines>("clean-lines");
    QTest::mouseMove(lines, lines->row_rect(1).center());
    QTest::mouseMove(lines, lines->row_rect(0).center());
    QApplication::processEvents();
    child("tick-all")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), lines);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(lines, Qt::Key_Down);
    const std::string sixth = clean.found_of(lines->rows()[5])->path;
    ASSERT_TRUE(clean.ticked.count(sixth));

    bool shown = false;
    QTimer dismiss;
    dismiss.setInterval(10);
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        if (auto* menu = QApplication::activePopupWidget()) {
            shown = true;
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    dismiss.start();
    QTest::keyClick(lines, Qt::Key_Menu);
    dismiss.stop();
    ASSERT_TRUE(shown) << "no menu";
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), lines);
    QTest::keyClick(lines, Qt::Key_Up);
    QTest::keyClick(lines, Qt::Key_Down);
    QTest::keyClick(lines, Qt::Key_Space);
    EXPECT_FALSE(clean.ticked.count(sixth)) << "the keys started again from another line";
}

// The sidebar lights only the page shown once the keys left it: a Clean Up
// row lit by the keys and opened goes dark when Tab moves on and another
// page opens.
TEST_F(CleanupPages, SidebarLightsOnlyThePageShownAfterTheKeysLeave) {
    auto& clean = *w->model().clean;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* sidebar = child("sidebar");
    w->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 20 && QApplication::focusWidget() != sidebar; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), sidebar);
    QTest::keyClick(sidebar, Qt::Key_Down);  // past the one volume: Free Up Space
    QTest::keyClick(sidebar, Qt::Key_Return);
    ASSERT_EQ(clean.page, clean::List::Space);
    ASSERT_TRUE(
        wait_for([&] { return clean.finding.empty() && clean.trash_state == clean::Clean::TrashState::Measured; }));
    QApplication::processEvents();
    for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != "review-copies"; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "review-copies");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(clean.page, clean::List::Copies);
    QApplication::processEvents();

    // The Clean Up rows, 44 high and 4 apart, below the one volume's row.
    const QImage shot = sidebar->grab().toImage();
    auto fill = [&](int row) { return shot.pixelColor(196, 8 + 24 + 62 + 12 + 24 + row * 48 + 22); };
    EXPECT_EQ(fill(0), fill(1)) << "Free Up Space lit beside the page shown";
    EXPECT_NE(fill(2), fill(1)) << "Duplicates, the page shown, not lit";
}

// A page's explaining line reads whole in a window at its least width: it
// wraps onto more lines rather than being cut.
TEST_F(CleanupPages, ExplainingLinesWrapInANarrowWindow) {
    auto& clean = *w->model().clean;
    const struct {
        clean::List page;
        const char* line;
    } cases[] = {{clean::List::Space, "explainer"}, {clean::List::Installers, "clean-subtitle"}};
    for (const int width : {1080, 760}) {
        w->resize(width, 720);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(width) + " " + c.line);
            clean.open_list(c.page);
            QApplication::processEvents();
            QWidget* line = child(c.line);
            ASSERT_TRUE(line->isVisible());
            const QString text = line->accessibleName();
            ASSERT_FALSE(text.isEmpty());
            const int needs =
                line->fontMetrics().boundingRect(QRect(0, 0, line->width(), 100000), Qt::TextWordWrap, text).height();
            EXPECT_GE(line->height(), needs) << "cut: " << text.toStdString() << " in " << line->width();
            EXPECT_LE(line->height(), needs + 4) << "room for nothing below it";
        }
    }
}

// Paths are cut in their middle: what fits stays whole; a long path keeps its
// start and its last component (the file's own folder) whole; a last
// component too long for that is cut in its middle too. Every cut fits.
TEST(ElidedPath, KeepsTheStartAndTheLastComponent) {
    const QFontMetrics m(look::text_font(11));
    const QString deep = "~/Projects/clients/acme/archive/2019/raw/quarterly-financial-reports";
    const QString kept = "~/Projects/\u2026/quarterly-financial-reports";
    const QString long_last = "~/Projects/" + QString(80, 'n');
    const struct {
        const char* name;
        QString path;
        int room;
        QString start, end;
    } cases[] = {
        {"fits", deep, m.horizontalAdvance(deep), deep, deep},
        {"no folder", "~", 40, "~", "~"},
        {"long", deep, m.horizontalAdvance(kept), "~/Pro", "/quarterly-financial-reports"},
        {"long last component", long_last, m.horizontalAdvance(long_last) / 2, "~/Pro", "nnnn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = look::elided_path(c.path, m, c.room);
        EXPECT_LE(m.horizontalAdvance(cut), c.room) << cut.toStdString();
        EXPECT_TRUE(cut.startsWith(c.start)) << cut.toStdString();
        EXPECT_TRUE(cut.endsWith(c.end)) << cut.toStdString();
        EXPECT_EQ(cut.contains(QChar(0x2026)), cut != c.path) << cut.toStdString();
    }
    EXPECT_NE(look::elided_path(long_last, m, m.horizontalAdvance(long_last) / 2), long_last);
}

// On every list a long folder is cut at its end with an ellipsis, within the
// room its line leaves at the window's least width, its start kept.
TEST_F(CleanupPages, LongFoldersAreCutAtTheirEndWithinTheirLine) {
    const std::string deep = "clients/acme-corporation-international/archive-of-everything/2019/quarterly-reports";
    t.write("Downloads/" + deep + "/setup-folder/tool.iso", std::string(4000, 's'));
    const std::string film = t.mkdir(deep + "/film-folder") + "/film.mkv";
    const int fd = ::open(film.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(cleanup::kLarge + 1)), 0);
    ::close(fd);
    const std::string copy(cleanup::kCopyMinimum + 10, 'c');
    t.write(deep + "/copy-one/a.bin", copy);
    t.write(deep + "/copy-two/b.bin", copy);
    const std::string home = cleanup::home_folder();

    w->resize(w->minimumSize());
    auto& clean = *w->model().clean;
    for (const clean::List page : {clean::List::Installers, clean::List::Large, clean::List::Copies}) {
        SCOPED_TRACE(static_cast<int>(page));
        clean.open_list(page);
        ASSERT_TRUE(wait_for([&] { return clean.finding.empty() && !clean.copy_progress; }));
        QApplication::processEvents();
        auto* lines = child<clean::Lines>("clean-lines");
        ASSERT_TRUE(lines->isVisible());
        int deep_lines = 0;
        for (std::size_t row = 0; row < lines->rows().size(); ++row) {
            const cleanup::Found* f = clean.found_of(lines->rows()[row]);
            if (!f || f->path.find(deep) == std::string::npos)
                continue;
            ++deep_lines;
            std::string folder = f->path.substr(0, f->path.rfind('/'));
            if (folder.rfind(home + "/", 0) == 0)
                folder = "~" + folder.substr(home.size());
            const QString cut = lines->folder_text(row);
            ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << "a long folder not cut at its end: " << cut.toStdString();
            EXPECT_TRUE(QString::fromStdString(folder).startsWith(cut.chopped(1))) << cut.toStdString();
        }
        EXPECT_EQ(deep_lines, page == clean::List::Copies ? 2 : 1);
    }
}

// Every question before a move to the Trash is the dialog's text, never its
// title: the title is the window's own name, short enough for any title bar,
// and a No moves nothing. The ticked lines of a list ask, in the singular for
// one item; so does a folder's item menu, chosen from the menu by keys.
TEST_F(CleanupPages, TheQuestionBeforeAMoveIsInTheDialogNotItsTitle) {
    set_asker({});
    auto& m = w->model();
    m.show(t.path());
    ASSERT_TRUE(wait_for([&] { return !m.scanning() && m.tree; }));
    auto& clean = *m.clean;
    clean.open_list(clean::List::Installers);
    ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
    QApplication::processEvents();
    ASSERT_TRUE(child<clean::TextPill>("trash-ticked")->enabled());
    const struct {
        const char* name;
        std::function<void()> ask;
        QString question, detail_end;
    } cases[] = {
        {"ticked lines", [&] { click(child("trash-ticked")); }, "Move 2 items to the Trash?",
         "They take 5 KB. You can put them back from the Trash."},
        {"one ticked line",
         [&] {
             QTest::mouseClick(child("clean-lines"), Qt::LeftButton, {}, QPoint(20, 4 + 20));  // unticks a.iso
             click(child("trash-ticked"));
         },
         "Move 1 item to the Trash?", "It takes 2 KB. You can put it back from the Trash."},
        {"a folder's menu", [&] { w->item_menu(t / "Downloads"); }, "Move \u201cDownloads\u201d to the Trash?",
         "You can put it back from the Trash."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Seen {
            QString title, text, detail;
        };
        std::optional<Seen> seen;
        bool chosen = false;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (auto* menu = QApplication::activePopupWidget(); menu && !chosen) {
                chosen = true;  // past "Show in", the separator, to "Move to"
                for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
                    QTest::keyClick(menu, key);
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            look.stop();
            seen = Seen{box->windowTitle(), box->text(), box->informativeText()};
            box->reject();
        });
        look.start();
        c.ask();
        look.stop();
        ASSERT_TRUE(seen) << "no question was asked";
        EXPECT_EQ(seen->title.toStdString(), "Disk Usage");
        EXPECT_EQ(seen->text.toStdString(), c.question.toStdString());
        EXPECT_TRUE(seen->detail.endsWith(c.detail_end)) << seen->detail.toStdString();
        EXPECT_TRUE(moved.empty()) << "nothing moves without a yes";
    }
}

TEST_F(CleanupPages, OpenOnAPageThroughTheApplicationsEntry) {
    w.reset();
    set_first_folder(t.path());
    QWidget* opened = open_on(4);
    ASSERT_NE(opened, nullptr);
    auto* window = static_cast<Window*>(opened);
    EXPECT_EQ(window->model().clean->page, clean::List::Space);
    // A second call raises the same window and switches its page.
    EXPECT_EQ(open_on(5), opened);
    EXPECT_EQ(window->model().clean->page, clean::List::Large);
    // Closed, the window goes: the next open makes a new one on its first folder.
    opened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(disk_usage::window(), nullptr);
}

// A folder of the cache folder or of Downloads that is, or holds, a mount is
// not the application's cache nor an old download: another volume, or a bind
// mount of the user's documents, which a move would take along. Mounting
// needs root.
TEST_F(CleanupPages, MountsAreNeverOfferedAsCachesOrOldDownloads) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    const std::string documents = t.mkdir("Documents");
    t.write("Documents/thesis.pdf", std::string(2 * cleanup::kCacheMinimum, 't'));
    cleanup::testing::set_mtime(documents, 1000);
    t.write("Downloads/old.txt", "o");
    cleanup::testing::set_mtime(t / "Downloads/old.txt", 1000);
    struct Unmount {
        std::vector<std::string> at;
        ~Unmount() {
            for (auto it = at.rbegin(); it != at.rend(); ++it)
                testing_support::run_ok({"umount", *it});
        }
    } mounts;
    auto mount = [&](std::vector<std::string> args) {
        if (!testing_support::run_ok(args))
            return false;
        mounts.at.push_back(args.back());
        return true;
    };
    if (!mount({"mount", "-t", "tmpfs", "-o", "size=4m", "tolvane-test", t.mkdir(".cache/volume")}))
        GTEST_SKIP() << "a tmpfs could not be mounted";
    t.write(".cache/volume/data", std::string(2 * cleanup::kCacheMinimum, 'v'));
    ASSERT_TRUE(mount({"mount", "--bind", documents, t.mkdir(".cache/documents")}));
    ASSERT_TRUE(mount({"mount", "--bind", documents, t.mkdir(".cache/holder/documents")}));
    ASSERT_TRUE(mount({"mount", "--bind", documents, t.mkdir("Downloads/documents")}));

    auto& clean = *w->model().clean;
    clean.open_list(clean::List::Space);
    ASSERT_TRUE(wait_for([&] { return clean.finding.empty(); }));
    auto paths = [&](clean::List list) {
        std::set<std::string> out;
        for (const auto& f : clean.found[list].first)
            out.insert(f.path);
        return out;
    };
    EXPECT_EQ(paths(clean::List::Caches), std::set<std::string>{t / ".cache/app"});
    EXPECT_EQ(paths(clean::List::OldDownloads), std::set<std::string>{t / "Downloads/old.txt"});
    EXPECT_FALSE(clean.ticked.count(t / ".cache/documents"));
}

// With the system's list of Trash folders (the window's own wiring), the card
// counts the home Trash and the Trash of another mounted file system, and the
// armed button names both: emptying erases both. Mounting needs root.
TEST(TrashCard, NamesEveryTrashFolderThatEmptyingErases) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    TempDir t;
    const std::string volume = t.mkdir("volume");
    if (!testing_support::run_ok({"mount", "-t", "tmpfs", "-o", "size=4m", "tolvane-test", volume}))
        GTEST_SKIP() << "a tmpfs could not be mounted";
    struct Unmount {
        std::string at;
        ~Unmount() { testing_support::run_ok({"umount", at}); }
    } unmount{volume};
    const std::string uid = std::to_string(::geteuid());
    const std::string other = volume + "/.Trash-" + uid;
    // A data folder of this test's own, so the home Trash holds only what is put here.
    testing_support::EnvGuard data_home("XDG_DATA_HOME", t.mkdir("data"));
    const std::string home = t / "data/Trash";
    t.write("volume/.Trash-" + uid + "/files/film", std::string(1500, 'f'));
    t.mkdir("volume/.Trash-" + uid + "/info");
    std::filesystem::create_directories(home + "/files");
    std::filesystem::create_directories(home + "/info");
    { std::ofstream(home + "/files/note") << std::string(800, 'n'); }
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove(path); }
    } remove_note{home + "/files/note"};

    DiskUsage::Ports ports;
    ports.volumes = [&] { return std::vector<Volume>{{"Fixture", t.path(), 1'000'000, 100}}; };
    ports.index = cleanup::testing::fixture_index();
    ports.roots = [&] { return std::make_pair(t.path(), t.path()); };
    int erased = 0;
    // Only the erase is held back, so that no Trash of this machine is emptied.
    ports.erase = [&]() -> std::optional<std::string> {
        ++erased;
        return std::nullopt;
    };
    Window w(std::move(ports));
    w.resize(1080, 720);
    w.show();
    auto& clean = *w.model().clean;
    clean.open_list(clean::List::Space);
    ASSERT_TRUE(wait_for([&] { return clean.trash_state == clean::Clean::TrashState::Measured; }));
    std::map<std::string, std::uint64_t> measured;
    for (const auto& f : clean.trash_folders)
        measured[f.path] = f.bytes;
    ASSERT_TRUE(measured.count(home) && measured.count(other)) << clean.trash_folders.size();
    EXPECT_EQ(measured[home], 800u);
    EXPECT_EQ(measured[other], 1500u);
    std::uint64_t sum = 0;
    for (const auto& [path, bytes] : measured)
        sum += bytes;
    EXPECT_EQ(clean.trash_bytes, sum);

    QApplication::processEvents();
    auto* button = w.findChild<QWidget*>("empty-trash");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(button->accessibleName().toStdString(), "Click to Empty");
    const std::string description = w.findChild<QWidget*>("card-trash")->accessibleDescription().toStdString();
    for (const auto& [path, bytes] : measured)
        EXPECT_NE(description.find(path), std::string::npos) << description;
    EXPECT_EQ(erased, 0);
}

}  // namespace
}  // namespace disk_usage
