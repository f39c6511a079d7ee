// The uninstaller window offscreen: what it shows while it looks and after,
// ticking, the running check, the removal with its notice and Put Back
// records, and the failures that keep the window open.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "finder/places/trash_records.h"
#include "listing/format.h"
#include "support/disk_space.h"
#include "support/env_guard.h"
#include "support/focus_ring.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "uninstall/uninstall_ui.h"

namespace {

using testing_support::allocated;
using testing_support::du_bytes;
using testing_support::ring_share;
using testing_support::TempDir;
using testing_support::wait_for;

bool exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

class Uninstall : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TOLVANE_CLEANUP_ROOT", home.path().c_str(), 1);
        program = home.write("Applications/Editor.AppImage", std::string(1000, 'x'));
        ::chmod(program.c_str(), 0755);
        entry = home.write(".local/share/applications/org.example.Editor.desktop",
                           "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + program + "\n");
        home.write(".config/org.example.Editor/settings.ini", std::string(3000, 's'));
        home.write(".cache/org.example.Editor/blob", std::string(5000, 'c'));
        home.write(".local/share/Editor/notes", std::string(700, 'n'));  // by name only
        ports.notice = [this](const std::string& title, const std::string& detail) {
            notices.push_back(title + " | " + detail);
        };
        ports.running = [this] {
            std::lock_guard lock(mutex);
            return running;
        };
        ports.quit = [this](std::uint32_t pid) {
            std::lock_guard lock(mutex);
            quits.push_back(pid);
            if (!stubborn)
                alive_pids.erase(pid);
        };
        ports.alive = [this](std::uint32_t pid) {
            std::lock_guard lock(mutex);
            return alive_pids.count(pid) > 0;
        };
    }
    void TearDown() override {
        if (window)
            window->close();
        QApplication::processEvents();
        ::unsetenv("TOLVANE_CLEANUP_ROOT");
    }

    void open() {
        window = uninstall::open(entry, ports);
        ASSERT_TRUE(window);
    }
    QTreeWidget* list() { return window->findChild<QTreeWidget*>("leftovers"); }
    QString text(const char* name) { return window->findChild<QLabel*>(name)->text(); }
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }
    bool ready() { return window && list()->topLevelItemCount() > 0 && !list()->topLevelItem(0)->data(0, Qt::UserRole).isNull(); }
    // The rows as "path [x]" with the path below the home folder.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            auto* item = list()->topLevelItem(i);
            out.push_back(item->text(0).toStdString() + (item->checkState(0) == Qt::Checked ? " [x]" : " [ ]"));
        }
        return out;
    }
    void click_row(int i) {
        auto* item = list()->topLevelItem(i);
        const QRect r = list()->visualItemRect(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }

    // What is moved to the trash goes to the home's: not in /tmp, whose own
    // trash (on a tmpfs) outlives the test.
    TempDir home{testing_support::home_base()};
    std::string program;
    std::string entry;
    uninstall::Uninstaller::Ports ports;
    std::vector<std::string> notices;
    std::mutex mutex;
    std::vector<uninstall::Uninstaller::Running> running;
    std::set<std::uint32_t> alive_pids;
    std::vector<std::uint32_t> quits;
    bool stubborn = false;
    QPointer<QWidget> window;
};

TEST_F(Uninstall, WaitsShowsTicksAndMovesWhatIsTicked) {
    std::atomic<bool> release{false};
    ports.search = [&release](const std::string& e) {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return uninstall::search(e);
    };
    open();
    EXPECT_EQ(window->windowTitle(), "Uninstall");
    EXPECT_EQ(window->size(), QSize(460, 500));
    EXPECT_EQ(window->findChild<QLabel*>("title")->text(), "Uninstall Editor?");
    EXPECT_EQ(text("subtitle"), "Working out what it takes\u2026");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Looking for what it leaves\u2026 [ ]"}));
    EXPECT_EQ(text("status"), "");
    EXPECT_FALSE(button("uninstall")->isEnabled());
    QTest::mouseClick(button("uninstall"), Qt::LeftButton);
    EXPECT_TRUE(exists(entry)) << "a click while it looks changes nothing";

    release = true;
    ASSERT_TRUE(wait_for([&] { return ready(); }));
    EXPECT_EQ(rows(), (std::vector<std::string>{"~/.cache/org.example.Editor [x]", "~/.config/org.example.Editor [x]",
                                                "~/.local/share/Editor [ ]"}));
    // Sizes are what the items take on the disk.
    const std::uint64_t app = allocated(entry) + allocated(program);
    const std::uint64_t config = du_bytes(home / ".config/org.example.Editor").value_or(0),
                        cache = du_bytes(home / ".cache/org.example.Editor").value_or(0);
    EXPECT_EQ(text("subtitle").toStdString(),
              "The app takes " + listing::human_size(app) + "; below, what it leaves in your home folder.");
    EXPECT_EQ(text("app-files").toStdString(),
              "Moves ~/.local/share/applications/org.example.Editor.desktop, ~/Applications/Editor.AppImage");
    auto status_for = [](std::uint64_t bytes) { return listing::human_size(bytes) + " to free \u00b7 Put Back works"; };
    EXPECT_EQ(text("status").toStdString(), status_for(app + config + cache));
    EXPECT_EQ(button("uninstall")->text(), "Move to Trash");

    // Two clicks on a row give its first state back; unticking drops its size.
    click_row(0);
    EXPECT_EQ(text("status").toStdString(), status_for(app + config));
    click_row(0);
    EXPECT_EQ(text("status").toStdString(), status_for(app + config + cache));
    click_row(1);
    EXPECT_EQ(rows()[1], "~/.config/org.example.Editor [ ]");
    EXPECT_EQ(text("status").toStdString(), status_for(app + cache));

    QTest::mouseClick(button("uninstall"), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return !window; })) << "the window closes after the move";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Uninstalled Editor | 3 items moved to the Trash, " + listing::human_size(app + cache) + " freed");
    for (const auto& gone : {entry, program, home / ".cache/org.example.Editor"})
        EXPECT_FALSE(exists(gone)) << gone;
    for (const auto& kept : {home / ".config/org.example.Editor/settings.ini", home / ".local/share/Editor/notes"})
        EXPECT_TRUE(exists(kept)) << kept;
    std::set<std::string> origins;
    for (const auto& [trashed, former] : finder::places::trash_records())
        if (former.starts_with(home.path()))
            origins.insert(former);
    EXPECT_EQ(origins, (std::set<std::string>{entry, program, home / ".cache/org.example.Editor"}));
}

// The window by keys alone: Tab reaches the rows, the arrows and Space tick
// them, the red button shows when it has the focus, and Escape cancels.
TEST_F(Uninstall, KeysTickTheRowsAndEscapeCancels) {
    open();
    ASSERT_TRUE(wait_for([&] { return ready(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto press = [&](Qt::Key key) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(to, key);
        QApplication::processEvents();
    };
    for (int i = 0; i < 4 && QApplication::focusWidget() != list(); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list()) << "Tab reaches the leftovers";
    ASSERT_NE(list()->currentItem(), nullptr);
    EXPECT_EQ(list()->currentItem(), list()->topLevelItem(0));
    EXPECT_TRUE(list()->currentItem()->isSelected()) << "the row the keys are on is lit";

    press(Qt::Key_Space);  // unticks the first row
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Space);  // ticks the third, found by name only
    EXPECT_EQ(rows(), (std::vector<std::string>{"~/.cache/org.example.Editor [ ]", "~/.config/org.example.Editor [x]",
                                                "~/.local/share/Editor [x]"}));
    EXPECT_TRUE(list()->topLevelItem(2)->isSelected());

    // The red button looks different with the focus than without it.
    QPushButton* remove = button("uninstall");
    const QImage plain = remove->grab().toImage();
    for (int i = 0; i < 4 && QApplication::focusWidget() != remove; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), remove);
    EXPECT_GT(ring_share(plain, remove->grab().toImage()), 0.5) << "the focus on Move to Trash can be seen";

    press(Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return !window; })) << "Escape closes the window";
    EXPECT_TRUE(exists(entry));
    EXPECT_TRUE(exists(home / ".cache/org.example.Editor")) << "Escape moves nothing";
    EXPECT_TRUE(notices.empty());
}

// Return presses the button the focus is on, as Space does.
TEST_F(Uninstall, ReturnPressesTheFocusedButton) {
    const struct {
        const char* button;
        bool moves;
    } cases[] = {{"cancel", false}, {"uninstall", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        notices.clear();
        open();
        ASSERT_TRUE(wait_for([&] { return ready(); }));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        for (int i = 0; i < 6 && QApplication::focusWidget() != button(c.button); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button(c.button));
        QTest::keyClick(button(c.button), Qt::Key_Return);
        ASSERT_TRUE(wait_for([&] { return !window; })) << "the window closes";
        EXPECT_EQ(exists(entry), !c.moves);
        EXPECT_EQ(exists(home / ".cache/org.example.Editor"), !c.moves);
        EXPECT_EQ(notices.size(), c.moves ? 1u : 0u);
    }
}

TEST_F(Uninstall, LongPathsAreCutNotTheSizes) {
    const std::string id = "org.example." + std::string(200, 'l');
    entry = home.write(".local/share/applications/" + id + ".desktop",
                       "[Desktop Entry]\nType=Application\nName=Long\nExec=" + program + "\n");
    home.write(".config/" + id + "/x", std::string(123'456, 'x'));
    open();
    ASSERT_TRUE(wait_for([&] { return ready(); }));
    QApplication::processEvents();
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    auto* item = list()->topLevelItem(0);
    EXPECT_EQ(item->text(1).toStdString(), listing::human_size(du_bytes(home / (".config/" + id)).value_or(0)));
    const QRect size = list()->visualItemRect(item).intersected(
        QRect(list()->header()->sectionViewportPosition(1), 0, list()->header()->sectionSize(1), 1 << 20));
    EXPECT_GT(size.width(), 0);
    EXPECT_LE(list()->header()->sectionViewportPosition(1) + list()->header()->sectionSize(1),
              list()->viewport()->width())
        << "the size column stays inside the list";
    EXPECT_GE(list()->header()->sectionSize(1), list()->fontMetrics().horizontalAdvance(item->text(1)));
}

TEST_F(Uninstall, RunningApplicationIsWarnedAboutThenQuit) {
    const struct {
        const char* name;
        bool stubborn;
        std::string status_after;
    } cases[] = {
        {"stays open", true, "Editor is still open: quit it, then try again."},
        {"quits", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        running = {{4242, entry}};
        alive_pids = {4242};
        quits.clear();
        notices.clear();
        stubborn = c.stubborn;
        ports.quit_wait = std::chrono::milliseconds(300);
        open();
        ASSERT_TRUE(wait_for([&] { return ready(); }));
        QTest::mouseClick(button("uninstall"), Qt::LeftButton);
        EXPECT_EQ(text("status"), "Editor is open: Uninstall quits it first.");
        EXPECT_EQ(button("uninstall")->text(), "Quit and Uninstall");
        EXPECT_TRUE(quits.empty());
        EXPECT_TRUE(exists(entry));

        QTest::mouseClick(button("uninstall"), Qt::LeftButton);
        if (c.stubborn) {
            ASSERT_TRUE(wait_for([&] { return text("status").toStdString() == c.status_after; }));
            EXPECT_TRUE(exists(entry)) << "nothing moves while it runs";
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(button("uninstall")->text(), "Move to Trash");
            window->close();
        } else {
            ASSERT_TRUE(wait_for([&] { return !window; }));
            EXPECT_FALSE(exists(entry));
            ASSERT_EQ(notices.size(), 1u);
        }
        EXPECT_EQ(quits, (std::vector<std::uint32_t>{4242}));
    }
}

TEST_F(Uninstall, FailuresAreReported) {
    // The application itself cannot move: nothing moves, the window stays.
    ports.move.trash = [](const std::string&) -> std::pair<std::optional<std::string>, std::string> {
        return {std::nullopt, "the disk said no"};
    };
    open();
    ASSERT_TRUE(wait_for([&] { return ready(); }));
    QTest::mouseClick(button("uninstall"), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return text("status").startsWith("Editor couldn't"); }));
    EXPECT_EQ(text("status"), "Editor couldn't be moved to the Trash: the disk said no");
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(window);
    window->close();

    // A leftover cannot move: the others do; the notice counts and frees what
    // moved and names what did not.
    const std::string failing = home / ".config/org.example.Editor";
    ports.move.trash = [failing](const std::string& p) -> std::pair<std::optional<std::string>, std::string> {
        if (p == failing)
            return {std::nullopt, "denied"};
        return {p + ".trashed", {}};
    };
    open();
    ASSERT_TRUE(wait_for([&] { return ready(); }));
    QTest::mouseClick(button("uninstall"), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return !window; }));
    // The stand-in Trash moves nothing: the items are still there to measure.
    const std::uint64_t app = allocated(entry) + allocated(program);
    const std::uint64_t cache = du_bytes(home / ".cache/org.example.Editor").value_or(0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Uninstalled Editor | 3 items moved to the Trash, " + listing::human_size(app + cache) +
                              " freed; 1 item couldn't be moved: ~/.config/org.example.Editor (denied)");
}

// Every path is checked again just before it moves, whatever the search
// handed over: nothing of the system's folders, nothing outside home, no
// way through a link into the system, and nothing at all when the
// application itself may not move.
TEST_F(Uninstall, RemovalChecksEveryPathAgain) {
    TempDir outside;
    outside.write("x");
    ASSERT_EQ(::symlink("/usr/share", (home / "into-usr").c_str()), 0);
    const std::string system = "it belongs to the system";
    const struct {
        std::string path;
        std::string error;  // empty: it moves
    } cases[] = {
        {home / ".config/org.example.Editor", ""},
        {"/usr/share/doc", system},
        {"/opt/app", system},
        {"/etc/passwd", system},
        {"/snap/app", system},
        {"/var/lib/flatpak/app/org.example.Editor", system},
        {home.path() + "/../../usr/lib", "bad path"},
        {home / "into-usr/doc", system},
        {outside / "x", "it lies outside the home folder"},
        {home / "gone", "it is no longer there"},
    };
    std::vector<uninstall::Leftover> leftovers;
    for (const auto& c : cases)
        leftovers.push_back({c.path, 1, false});
    std::vector<std::string> asked;
    uninstall::MovePorts move;
    move.trash = [&](const std::string& p) -> std::pair<std::optional<std::string>, std::string> {
        asked.push_back(p);
        return {p + ".trashed", {}};
    };
    uninstall::Found app;
    app.app_files = {{entry, 10, false}};
    const auto removal = uninstall::remove(app, leftovers, move);
    EXPECT_FALSE(removal.stopped);
    EXPECT_EQ(asked, (std::vector<std::string>{entry, home / ".config/org.example.Editor"}));
    std::vector<std::pair<std::string, std::string>> expected_failures;
    for (const auto& c : cases)
        if (!c.error.empty())
            expected_failures.emplace_back(c.path, c.error);
    EXPECT_EQ(removal.failed, expected_failures);
    EXPECT_EQ(removal.freed, 11u);

    // The application's own file in a system folder: nothing moves at all.
    asked.clear();
    app.app_files = {{"/usr/share/applications/org.example.Editor.desktop", 10, false}};
    const auto refused = uninstall::remove(app, leftovers, move);
    EXPECT_EQ(refused.stopped, system);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(refused.freed, 0u);
}

TEST_F(Uninstall, CraftedAndSystemEntriesAreRefused) {
    const struct {
        std::string body;
        std::string reason;
    } cases[] = {
        {"Type=Application\nName=X\nX-Flatpak=../../..\n", "That isn't an app Tolvane can read."},
        {"Type=Application\nName=Shell\nExec=/bin/sh\n",
         "Shell comes with the system: it can't be uninstalled. Remove it with the system's package manager."},
        {"Type=Application\nName=Shared\nExec=/usr/bin/flatpak run org.example.Crafted\nX-Flatpak=org.example.Crafted\n",
         "Shared is installed for every user: it can't be uninstalled. Remove it with \u201cflatpak uninstall "
         "--system\u201d."},
    };
    for (const auto& c : cases) {
        notices.clear();
        entry = home.write(".local/share/applications/org.example.Crafted.desktop", "[Desktop Entry]\n" + c.body);
        EXPECT_EQ(uninstall::open(entry, ports), nullptr);
        EXPECT_EQ(notices, (std::vector<std::string>{"Can't Uninstall | " + c.reason}));
    }
}

// An entry of the system's package manager names the package to remove,
// as dpkg-query tells it (a stand-in here, which records its arguments).
TEST_F(Uninstall, SystemPackagesAreNamed) {
    std::string system_entry;
    for (const char* candidate : {"/usr/share/applications/gcr-viewer.desktop", "/usr/share/applications/vim.desktop",
                                  "/usr/share/applications/openbox.desktop"})
        if (uninstall::identity(candidate)) {
            system_entry = candidate;
            break;
        }
    if (system_entry.empty())
        GTEST_SKIP() << "no desktop entry of a system package here";
    TempDir bin;
    const std::string args = bin / "args";
    const std::string stub = bin.write("dpkg-query", "#!/bin/sh\nfor a; do echo \"$a\"; done > '" + args +
                                                         "'\necho \"editor-pkg:amd64: $3\"\n");
    ::chmod(stub.c_str(), 0755);
    testing_support::EnvGuard path("PATH", bin.path() + ":" + ::getenv("PATH"));
    const std::string name = uninstall::identity(system_entry)->name;
    EXPECT_EQ(uninstall::open(system_entry, ports), nullptr);
    path.restore();
    EXPECT_EQ(notices, (std::vector<std::string>{"Can't Uninstall | " + name +
                                                 " comes with the system: it can't be uninstalled. Remove the "
                                                 "package \u201ceditor-pkg\u201d with the system's package manager."}));
    std::ifstream in(args);
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(recorded.str(), "-S\n--\n" + system_entry + "\n");
}

TEST_F(Uninstall, UserFlatpakGoesThroughFlatpak) {
    entry = home.write(".local/share/flatpak/exports/share/applications/org.example.Flat.desktop",
                       "[Desktop Entry]\nType=Application\nName=Flat\nExec=/usr/bin/flatpak run org.example.Flat\n"
                       "X-Flatpak=org.example.Flat\n");
    home.write(".local/share/flatpak/app/org.example.Flat/current/files/bin", std::string(4096, 'b'));
    home.write(".var/app/org.example.Flat/config", std::string(10, 'c'));
    // A stand-in flatpak program records its arguments.
    TempDir bin;
    const std::string args = bin / "args";
    const std::string stub = bin.write("flatpak", "#!/bin/sh\nfor a; do echo \"$a\"; done > '" + args +
                                                      "'\n[ -e '" + (bin / "fail") + "' ] && { echo 'error: not installed' >&2; exit 1; }\nexit 0\n");
    ::chmod(stub.c_str(), 0755);
    testing_support::EnvGuard path("PATH", bin.path() + ":" + ::getenv("PATH"));

    bin.write("fail");
    open();
    ASSERT_TRUE(wait_for([&] { return ready(); }));
    QTest::mouseClick(button("uninstall"), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return text("status").startsWith("Flat couldn't"); }));
    EXPECT_EQ(text("status"), "Flat couldn't be moved to the Trash: error: not installed");
    EXPECT_TRUE(exists(home / ".var/app/org.example.Flat")) << "nothing moves when flatpak fails";
    window->close();

    ::unlink((bin / "fail").c_str());
    open();
    ASSERT_TRUE(wait_for([&] { return ready(); }));
    QTest::mouseClick(button("uninstall"), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return !window; }));
    path.restore();
    std::ifstream in(args);
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(recorded.str(), "uninstall\n--user\n--noninteractive\n--\norg.example.Flat\n");
    EXPECT_FALSE(exists(home / ".var/app/org.example.Flat"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("Uninstalled Flat | 2 items moved to the Trash, ")) << notices[0];
}

}  // namespace
