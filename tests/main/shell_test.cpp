#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "archives/compress.h"
#include "browser_window/browser_window.h"
#include "clips/recording.h"
#include "finder/finder.h"
#include "finder/transfer/registry.h"
#include "hotkeys/hotkeys.h"
#include "log/log.h"
#include "main/about.h"
#include "main/app_actions.h"
#include "main/hooks.h"
#include "main/menus.h"
#include "main/stand_ins.h"
#include "main/steps.h"
#include "main/theme.h"
#include "onboarding/window_ui.h"
#include "settings/global.h"
#include "settings/store.h"
#include "settings_window/window_ui.h"
#include "shots/files.h"
#include "shots/preview_ui.h"
#include "shots_editor/editor_ui.h"
#include "style/appearance_ui.h"
#include "support/env_guard.h"
#include "support/onboarded.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/popup_menu.h"
#include "tab_view/tab_view.h"
#include "ui/dispatch.h"
#include "ui/executor.h"
#include "ui/keymap.h"

namespace {

using testing_support::TempDir;
using testing_support::wait_for;

QList<QWidget*> visible_windows() {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
            w->objectName() != "notice-card")
            out << w;
    return out;
}

// Opens a stand-in folder window as the program does and answers it: the
// window list's order says nothing of which window came last.
QMainWindow* open_stand_in(const std::string& folder) {
    const QList<QWidget*> before = visible_windows();
    startup::open_folder_window(folder, std::nullopt);
    for (QWidget* w : visible_windows())
        if (auto* window = qobject_cast<QMainWindow*>(w); window && !before.contains(w))
            return window;
    return nullptr;
}

struct Opened {
    std::string folder;
    std::optional<std::string> item;
};

// The archive cache as an earlier run left it: an interrupted unpacking,
// a copy browsed two days ago and one browsed an hour ago (key -> age).
const std::string kInterrupted = "aaaaaaaaaaaaaaaa.partial";
const std::pair<const char*, int> kCopies[] = {{"1000000000000001", 48}, {"1000000000000002", 1}};

std::string archive_cache() {
    return settings::data_dir() + "/Archives";
}

void leave_archive_cache() {
    const std::string cache = archive_cache();
    std::filesystem::create_directories(cache + "/" + kInterrupted + "/half");
    const std::time_t now = std::time(nullptr);
    for (const auto& [key, hours] : kCopies) {
        std::filesystem::create_directories(cache + "/" + key + "/inner");
        const std::string source = cache + "/" + key + ".source";
        std::ofstream(source) << "/somewhere/a.zip";
        const struct timespec times[2] = {{now - hours * 3600, 0}, {now - hours * 3600, 0}};
        ::utimensat(AT_FDCWD, source.c_str(), times, 0);
    }
}

// The whole run sequence as this build wires it, once for the test program,
// with a recording window hook in front of the stand-in window.
class Shell : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        leave_archive_cache();
        // The welcome guide opens when a test asks for it, not by itself at
        // a moment that falls in whichever test runs then.
        testing_support::mark_onboarded(settings::data_dir());
        // As the program starts: the later steps once the first window shows.
        static startup::RunSequence sequence;
        startup::wire(sequence);
        startup::hooks().open_window = [](const std::string& folder, const std::optional<std::string>& item) {
            opened.push_back({folder, item});
            startup::open_folder_window(folder, item);
        };
        startup::hooks().notice = [](const std::string& title, const std::string& detail) {
            notices.push_back(title + ": " + detail);
        };
        state.first_folder = "/tmp";
        auto [tx, rx] = ui::channel<startup::UrlBatch>();
        tx.send({"file:///var", "https://example.org/"});
        sender.emplace(tx);
        state.urls.emplace(std::move(rx));
        trace = startup::start(sequence, state, [](std::vector<std::string> names) {
            later_trace = std::move(names);
            for (QWidget* w : visible_windows())
                later_after_shown = later_after_shown || (w->windowHandle() && w->windowHandle()->isExposed());
        });
        wait_for([] { return !later_trace.empty(); });
    }
    static void TearDownTestSuite() {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        state = {};
    }
    void SetUp() override { opened.clear(); }

    // A file window the program opens on `folder`, once it lists `items`
    // items, with the one called `name` selected.
    struct FileWindow {
        QMainWindow* window = nullptr;
        tab_view::TabView* view = nullptr;
    };
    static FileWindow open_selecting(const std::string& folder, std::size_t items, std::string_view name) {
        browser_window::open_window(folder, std::nullopt);
        FileWindow out;
        const bool listed = wait_for([&] {
            for (QWidget* w : visible_windows())
                if (auto* v = w->findChild<tab_view::TabView*>(); v && v->tab()->folder == folder) {
                    out.window = qobject_cast<QMainWindow*>(w);
                    out.view = v;
                }
            return out.view && out.view->tab()->items.size() == items;
        });
        EXPECT_TRUE(listed);
        if (!listed)
            return {};
        finder::Finder* tab = out.view->tab();
        for (std::size_t i = 0; i < tab->items.size(); ++i)
            if (tab->items[i].name.view() == name)
                tab->select_only(i);
        return out;
    }
    // Runs the item menu's row titled `row`, or whose title starts with `row`
    // and a quote (the menu is shown once the events run).
    static void run_item_menu_row(finder::Finder& tab, const std::string& row) {
        tab_view::set_menu_shower([row](const std::vector<macos::MenuItem>& rows,
                                        std::optional<macos::ScreenPoint>) -> std::optional<std::int32_t> {
            for (const auto& r : rows)
                if (r.title && (*r.title == row || r.title->starts_with(row + " \u201c")))
                    return r.tag;
            return std::nullopt;
        });
        tab_view::show_menu(tab, {finder::menu::Target::Items{}});
        tab_view::set_menu_shower({});
    }

    // Closes `window`, waits until no file window is left, and runs the held
    // job to its end with the notice card's list emptied first.
    static void close_then_run(QWidget* window, const std::function<void()>& job) {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(wait_for([&] {
            for (QWidget* w : visible_windows())
                if (w->findChild<tab_view::TabView*>())
                    return false;
            return true;
        }));
        notices.clear();
        job();
        ASSERT_TRUE(wait_for([] { return finder::transfer::Registry::instance().running() == 0; }));
    }

    static inline startup::StartState state;
    static inline std::optional<ui::Sender<startup::UrlBatch>> sender;
    static inline std::vector<std::string> trace;
    static inline std::vector<std::string> later_trace;
    static inline bool later_after_shown = false;  // a window was on the screen when they ran
    static inline std::vector<Opened> opened;
    static inline std::vector<std::string> notices;
};

TEST_F(Shell, StartUpInstallsInOrderAndOpensWaitingUrls) {
    EXPECT_EQ(trace, (std::vector<std::string>{"component kit",
                                               "fonts",
                                               "theme",
                                               "settings",
                                               "search handle",
                                               "browser module",
                                               "application keys",
                                               "application actions",
                                               "updater",
                                               "about actions",
                                               "menu bar",
                                               "waiting urls",
                                               "first window",
                                               "delayed onboarding",
                                               "later urls",
                                               "activation"}));
    // The background services come once the first window is on the screen.
    EXPECT_EQ(later_trace, (std::vector<std::string>{"appearance watcher",
                                                     "status item",
                                                     "finder takeover",
                                                     "global hot keys",
                                                     "launcher hot keys",
                                                     "screenshot hot keys",
                                                     "screenshot history",
                                                     "continuity camera",
                                                     "clipboard history",
                                                     "window snapping",
                                                     "snippet expansion",
                                                     "archive cache",
                                                     "desktop tidying",
                                                     "installed applications",
                                                     "drawables"}));
    EXPECT_TRUE(later_after_shown);
    // The URL that waited replaced the command-line folder's window.
    EXPECT_EQ(state.waiting_urls, (std::vector<std::string>{"file:///var", "https://example.org/"}));
    ASSERT_FALSE(visible_windows().isEmpty());
    sender->send({"file:///usr"});
    ASSERT_TRUE(wait_for([] { return !opened.empty(); }));
    EXPECT_EQ(opened.front().folder, "/usr");
}

TEST_F(Shell, StartUpCleansTheArchiveCache) {
    namespace fs = std::filesystem;
    const std::string cache = archive_cache();
    ASSERT_TRUE(wait_for([&] { return !fs::exists(cache + "/" + kInterrupted); })) << "the interrupted unpacking goes";
    ASSERT_TRUE(wait_for([&] { return !fs::exists(cache + "/" + kCopies[0].first + ".source"); }));
    EXPECT_FALSE(fs::exists(cache + "/" + kCopies[0].first)) << "the stale copy goes with its source";
    EXPECT_TRUE(fs::exists(cache + "/" + kCopies[1].first + "/inner")) << "a recent copy stays";
    EXPECT_TRUE(fs::exists(cache + "/" + kCopies[1].first + ".source"));
}

QMessageBox* quit_question() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "quit-question" && w->isVisible())
            return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

// The status menu's row with this title, a top-level menu of its own.
QAction* status_menu_row(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && !menu->parentWidget())
            for (QAction* a : menu->actions())
                if (a->text() == title && a->data().toInt() == 3)
                    return a;
    return nullptr;
}

// Quit from the menu bar or from the status menu: at once without jobs; with
// a job left running by a closed tab only after the question, which stops
// the job before quitting.
TEST_F(Shell, QuittingWithJobsRunningAsksFirst) {
    auto* window = open_stand_in("/tmp");
    ASSERT_NE(window, nullptr);
    QMenu* app_menu = window->menuBar()->actions()[0]->menu();
    QAction* menu_bar_quit = app_menu->actions().last();
    ASSERT_EQ(menu_bar_quit->text(), "&Quit Tolvane\tCtrl+Q");
    QAction* status_quit = status_menu_row("Quit Tolvane");
    ASSERT_NE(status_quit, nullptr) << "the status menu has no Quit row";

    for (QAction* quit : {menu_bar_quit, status_quit}) {
        SCOPED_TRACE(quit == status_quit ? "status menu" : "menu bar");
        int quits = 0;
        startup::hooks().quit = [&] { ++quits; };
        quit->trigger();
        EXPECT_EQ(quits, 1) << "nothing running: no question";
        EXPECT_EQ(quit_question(), nullptr);

        TempDir dir;
        const std::string from = dir.write("a.txt", "a");
        const std::string dest = dir.mkdir("dest");
        auto& jobs = finder::transfer::Registry::instance();
        std::vector<std::function<void()>> held;
        jobs.set_runner([&](std::function<void()> fn) { held.push_back(std::move(fn)); });
        jobs.run_transfer(nullptr, finder::transfer::keep_both({{from, dest + "/a.txt", true, false}}), dest);
        ASSERT_EQ(jobs.running(), 1u);

        quit->trigger();
        ASSERT_TRUE(wait_for([] { return quit_question() != nullptr; }));
        EXPECT_EQ(quits, 1) << "the question comes first";
        EXPECT_TRUE(quit_question()->informativeText().startsWith("1 job is still running."));
        QTest::mouseClick(quit_question()->findChild<QPushButton*>("quit-cancel"), Qt::LeftButton);
        ASSERT_TRUE(wait_for([] { return quit_question() == nullptr; }));
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(jobs.running(), 1u);

        quit->trigger();
        ASSERT_TRUE(wait_for([] { return quit_question() != nullptr; }));
        QTest::mouseClick(quit_question()->findChild<QPushButton*>("quit-anyway"), Qt::LeftButton);
        EXPECT_EQ(quits, 1) << "the job ends first";
        ASSERT_EQ(held.size(), 1u);
        held.front()();  // the stopped job ends without copying
        ASSERT_TRUE(wait_for([&] { return quits == 2; }));
        EXPECT_EQ(jobs.running(), 0u);
        EXPECT_FALSE(std::filesystem::exists(dest + "/a.txt"));
        jobs.set_runner([](std::function<void()> fn) { ui::background(std::move(fn)); });
        startup::hooks().quit = nullptr;
    }
}

// Ctrl+Q while a file command of a tab runs (Compress, Extract, Duplicate,
// Make Alias, New Folder, a quick action) asks the same question; quitting
// anyway stops the command, which leaves neither a hidden temporary item nor
// a result in the folder, and the application quits once it has ended.
TEST_F(Shell, QuittingDuringACompressExtractOrDuplicateAsksAndStopsIt) {
    namespace fs = std::filesystem;
    struct Case {
        const char* item;  // what is selected
        const char* row;   // the item menu's row that starts it; none: the key
        const char* doing;
        std::size_t times = 1;  // how many run at once
        Qt::Key key = Qt::Key_D;
        Qt::KeyboardModifiers mods = Qt::ControlModifier;
    };
    const Case cases[] = {
        {"a.txt", "Compress", "compressed"},
        {"b.zip", "Extract", "extracted"},
        {"a.txt", nullptr, "duplicated"},
        {"a.txt", nullptr, "duplicated", 2},  // two of a kind are no copy or move
        {"a.txt", "Make Alias", "aliased"},
        {"a.txt", nullptr, "put into new folders", 1, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
        {"p.png", "Rotate Left", "converted"},
    };
    auto& jobs = finder::transfer::Registry::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doing);
        int quits = 0;
        startup::hooks().quit = [&] { ++quits; };
        TempDir dir;
        dir.write("a.txt", "some text");
        dir.write("inner/c.txt", "c");
        auto zipped = archives::compress({dir.path() + "/inner"});
        ASSERT_TRUE(zipped.ok());
        fs::rename(*zipped, dir.path() + "/b.zip");
        fs::remove_all(dir.path() + "/inner");
        QImage picture(4, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString(dir.path() + "/p.png")));
        const std::set<std::string> before = {"a.txt", "b.zip", "p.png"};

        const auto [window, view] = open_selecting(dir.path(), 3, c.item);
        ASSERT_NE(view, nullptr);
        finder::Finder* tab = view->tab();

        std::vector<std::function<void()>> held;
        jobs.set_runner([&](std::function<void()> fn) { held.push_back(std::move(fn)); });
        window->activateWindow();
        view->setFocus();
        QApplication::processEvents();
        if (c.row) {
            run_item_menu_row(*tab, c.row);
        } else {
            for (std::size_t i = 0; i < c.times; ++i)
                QTest::keyClick(view, c.key, c.mods);
        }
        ASSERT_TRUE(wait_for([&] { return held.size() == c.times; }));
        EXPECT_EQ(jobs.running(), c.times);

        QApplication::setActiveWindow(window);
        ASSERT_NE(window->focusWidget(), nullptr);
        QTest::keyClick(window->focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        ASSERT_EQ(quits, 0) << "the question comes first";
        ASSERT_TRUE(wait_for([] { return quit_question() != nullptr; }));
        EXPECT_EQ(quit_question()->text(), QStringLiteral("Items are still being %1. Quit anyway?").arg(c.doing));
        EXPECT_TRUE(quit_question()->informativeText().startsWith(
            c.times == 1 ? QStringLiteral("1 job is still running.")
                         : QStringLiteral("%1 jobs are still running.").arg(c.times)));
        QTest::mouseClick(quit_question()->findChild<QPushButton*>("quit-anyway"), Qt::LeftButton);
        EXPECT_EQ(quits, 0) << "the command ends first";
        for (auto& end : held)
            end();  // the stopped commands end
        ASSERT_TRUE(wait_for([&] { return quits == 1; }));
        EXPECT_EQ(jobs.running(), 0u);
        std::set<std::string> after;
        for (const auto& e : fs::directory_iterator(dir.path()))
            after.insert(e.path().filename().string());
        EXPECT_EQ(after, before) << "no hidden temporary item and no result";
        jobs.set_runner([](std::function<void()> fn) { ui::background(std::move(fn)); });
        startup::hooks().quit = nullptr;
        window->close();
    }
}

// A copy or move whose tabs all closed before it ended tells a failure on
// the notice card, since no tab is left to show it; a stopped one tells nothing.
TEST_F(Shell, AJobWhoseTabsClosedTellsItsFailureOnTheNoticeCard) {
    TempDir dir;
    const std::string dest = dir.mkdir("dest");
    auto& jobs = finder::transfer::Registry::instance();
    std::vector<std::function<void()>> held;
    jobs.set_runner([&](std::function<void()> fn) { held.push_back(std::move(fn)); });
    const auto copy_of = [&](const std::string& name) {
        const std::string from = dir.write(name, "x");
        jobs.run_transfer(nullptr, finder::transfer::keep_both({{from, dest + "/" + name, true, false}}), dest);
        return from;
    };

    std::filesystem::remove(copy_of("a.txt"));  // gone before the copy starts
    notices.clear();
    ASSERT_EQ(held.size(), 1u);
    held.back()();
    ASSERT_TRUE(wait_for([&] { return jobs.running() == 0; }));
    EXPECT_EQ(notices, std::vector<std::string>{
                           "Copying \u201ca.txt\u201d to \u201cdest\u201d: \u201ca.txt\u201d couldn't be copied: "
                           "No such file or directory (os error 2)"});

    copy_of("b.txt");
    jobs.stop_all();
    ASSERT_EQ(held.size(), 2u);
    held.back()();
    ASSERT_TRUE(wait_for([&] { return jobs.running() == 0; }));
    EXPECT_EQ(notices.size(), 1u) << "a stopped job tells nothing";
    EXPECT_FALSE(std::filesystem::exists(dest + "/b.txt"));
    jobs.set_runner([](std::function<void()> fn) { ui::background(std::move(fn)); });
}

// The same for an Extract whose window closed before it failed.
TEST_F(Shell, AnExtractWhoseWindowClosedTellsItsFailureOnTheNoticeCard) {
    TempDir dir;
    dir.write("broken.zip", "not an archive");
    auto& jobs = finder::transfer::Registry::instance();
    std::vector<std::function<void()>> held;
    jobs.set_runner([&](std::function<void()> fn) { held.push_back(std::move(fn)); });
    const auto [window, view] = open_selecting(dir.path(), 1, "broken.zip");
    ASSERT_NE(view, nullptr);
    run_item_menu_row(*view->tab(), "Extract");
    ASSERT_TRUE(wait_for([&] { return held.size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(close_then_run(window, held.front()));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.front().starts_with("Extract: ")) << notices.front();
    EXPECT_NE(notices.front().find("broken.zip"), std::string::npos) << notices.front();
    jobs.set_runner([](std::function<void()> fn) { ui::background(std::move(fn)); });
}

// The same for an undo that moves an item back across devices (a job of its
// own) whose window closed before it failed.
TEST_F(Shell, AnUndoWhoseWindowClosedTellsItsFailureOnTheNoticeCard) {
    namespace fs = std::filesystem;
    TempDir dir;
    struct stat here {
    }, shm{};
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "/dev/shm is not another device here";
    char other_template[] = "/dev/shm/tolvane-undo-XXXXXX";
    ASSERT_NE(::mkdtemp(other_template), nullptr);
    const std::string other = other_template;
    const std::string a = dir.write("a.txt", "a");
    auto& jobs = finder::transfer::Registry::instance();

    const auto [window, view] = open_selecting(dir.path(), 1, "a.txt");
    ASSERT_NE(view, nullptr);
    finder::Finder* tab = view->tab();
    window->activateWindow();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    tab->navigate(other);
    ASSERT_TRUE(wait_for([&] { return tab->listed == other; }));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([&] { return fs::exists(other + "/a.txt") && jobs.running() == 0; }));

    std::vector<std::function<void()>> held;
    jobs.set_runner([&](std::function<void()> fn) { held.push_back(std::move(fn)); });
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(held.size(), 1u) << "moving back across devices is a job";
    dir.write("a.txt", "a new a");  // the old place is taken meanwhile
    ASSERT_NO_FATAL_FAILURE(close_then_run(window, held.front()));
    ASSERT_EQ(notices.size(), 1u);
    const std::string title =
        "Moving \u201ca.txt\u201d back to \u201c" + fs::path(dir.path()).filename().string() + "\u201d: ";
    EXPECT_TRUE(notices.front().starts_with(title)) << notices.front();
    EXPECT_NE(notices.front().find("back in its place already"), std::string::npos) << notices.front();
    EXPECT_TRUE(fs::exists(other + "/a.txt")) << "nothing moved";
    jobs.set_runner([](std::function<void()> fn) { ui::background(std::move(fn)); });
    fs::remove_all(other);
}

// Every binding start-up made, whichever features are wired in.
TEST_F(Shell, ApplicationKeyMapHasNoConflicts) {
    EXPECT_FALSE(ui::Keymap::app().bindings().empty());
    EXPECT_EQ(ui::key_conflicts(ui::Keymap::app().bindings()), std::vector<std::string>());
}

TEST_F(Shell, ThemeFollowsTheAppearance) {
    const QPalette light = startup::widget_palette(style::Appearance::Light);
    const QPalette dark = startup::widget_palette(style::Appearance::Dark);
    EXPECT_GT(light.color(QPalette::Window).lightnessF(), 0.5);
    EXPECT_LT(dark.color(QPalette::Window).lightnessF(), 0.5);
    EXPECT_GT(dark.color(QPalette::Text).lightnessF(), 0.5);
    EXPECT_NE(dark.color(QPalette::Disabled, QPalette::Text), dark.color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              startup::widget_palette(style::system_appearance()).color(QPalette::Window))
        << "start-up applied the system's appearance";
}

TEST_F(Shell, MenuBarTitlesItemsAndKeys) {
    auto* window = open_stand_in("/tmp");
    ASSERT_NE(window, nullptr);
    QMenuBar* bar = window->menuBar();
    QStringList names;
    for (QAction* a : bar->actions())
        names << a->text();
    // Each title opens with Alt and its marked letter.
    EXPECT_EQ(names, (QStringList{"&Tolvane", "&File", "&Edit", "&View", "&Go", "&Window", "&Help"}));
    QMenu* app_menu = bar->actions()[0]->menu();
    QStringList items;
    for (QAction* a : app_menu->actions())
        items << (a->isSeparator() ? "-" : a->text());
    // Each row opens with its marked letter, one letter per row.
    EXPECT_EQ(items,
              (QStringList{"&About Tolvane", "-", "&Welcome to Tolvane\u2026", "-", "&Settings\u2026\tCtrl+,",
                           "&Empty Trash\tCtrl+Shift+Backspace", "-", "&Hide Tolvane", "Hide &Others\tCtrl+Alt+H",
                           "Show A&ll", "-", "&Close All Windows", "&Quit Tolvane\tCtrl+Q"}));
    QMenu* view = bar->actions()[3]->menu();
    EXPECT_TRUE(view->actions()[4]->isSeparator());
    EXPECT_TRUE(view->actions()[5]->isSeparator());
    // Items whose feature isn't there grey out; the shell's own stay on.
    Q_EMIT app_menu->aboutToShow();
    EXPECT_TRUE(app_menu->actions()[0]->isEnabled());
    EXPECT_TRUE(app_menu->actions()[4]->isEnabled()) << "Settings opens the Keyboard Shortcuts window";
    EXPECT_FALSE(app_menu->actions()[8]->isEnabled()) << "hiding other applications doesn't exist here";
    EXPECT_TRUE(app_menu->actions()[11]->isEnabled());
    for (QAction* a : app_menu->actions())
        EXPECT_TRUE(a->shortcut().isEmpty()) << "keys go through the dispatcher";
}

TEST_F(Shell, SettingsOpensTheSettingsWindowWhoseChangesReachTheRunningFeatures) {
    auto* window = open_stand_in("/tmp");
    ASSERT_NE(window, nullptr);
    QMenu* app_menu = window->menuBar()->actions()[0]->menu();
    Q_EMIT app_menu->aboutToShow();
    app_menu->actions()[4]->trigger();
    settings_window::SettingsWindow* settings_window = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* w : visible_windows())
            if (auto* s = qobject_cast<settings_window::SettingsWindow*>(w))
                settings_window = s;
        return settings_window != nullptr;
    }));
    EXPECT_EQ(settings_window->page(), 0) << "the settings action opens General";
    auto find = [&](const char* id) { return settings_window->findChild<QWidget*>(id); };
    auto text = [&](const char* id) {
        auto* l = settings_window->findChild<QLabel*>(id);
        return l ? l->text() : QString();
    };
    auto click = [&](const char* id) {
        QWidget* c = find(id);
        ASSERT_NE(c, nullptr) << id;
        QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    };

    // The hot keys the application registers follow a recorded shortcut.
    static std::vector<std::tuple<uint32_t, int32_t, uint32_t>> registered;
    hotkeys::set_registrar([](uint32_t id, int32_t key, uint32_t mods) {
        registered.emplace_back(id, key, mods);
        return true;
    });
    click("section1");
    ASSERT_TRUE(wait_for([&] { return text("record900-text") == "Super+Space"; }));
    click("record900");
    EXPECT_TRUE(hotkeys::suspended());
    QTest::keyClick(settings_window, Qt::Key_A);  // no modifier: ignored, still recording
    EXPECT_TRUE(hotkeys::suspended());
    QTest::keyClick(settings_window, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_FALSE(hotkeys::suspended());
    EXPECT_EQ(settings::current().quick_open_shortcut, "alt-cmd-k");
    ASSERT_TRUE(wait_for([&] { return text("record900-text") == "Alt+Super+K"; }));
    const auto k = hotkeys::parse("alt-cmd-k");
    ASSERT_TRUE(k);
    EXPECT_TRUE(wait_for([&] {
        for (const auto& [id, key, mods] : registered)
            if (id == hotkeys::kQuickOpen && key == static_cast<int32_t>(k->key_code) && mods == k->modifiers)
                return true;
        return false;
    })) << "Quick Open's hot key is registered anew";

    // The same keys for a screenshot action move the shortcut there.
    click("section6");
    ASSERT_TRUE(wait_for([&] { return find("record0") != nullptr; }));
    click("record0");
    QTest::keyClick(settings_window, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_EQ(settings::current().shots.area, "alt-cmd-k");
    EXPECT_EQ(settings::current().quick_open_shortcut, "off");

    // Clipboard history switched off here stops the watcher recording.
    click("section4");
    ASSERT_TRUE(wait_for([&] { return find("clip-history") != nullptr; }));
    ASSERT_TRUE(settings::current().clipboard_history);
    click("clip-history");
    EXPECT_TRUE(wait_for([] { return !clips::ENABLED.load(); }));
    click("clip-history");
    EXPECT_TRUE(wait_for([] { return clips::ENABLED.load(); }));
    ASSERT_TRUE(wait_for([&] { return find("keep0") != nullptr; }));
    click("keep0");
    EXPECT_TRUE(wait_for([] { return clips::KEEP.load() == 50; })) << "the history keeps the number chosen";

    // The application's Close Window key closes it, as other utility windows:
    // the window the key was pressed in, even when Qt made another of ours
    // active meanwhile (a folder window raised late on a busy machine).
    QPointer<QWidget> alive(settings_window);
    QApplication::setActiveWindow(window);
    // QTest runs the event loop after each key event, so the window can be
    // gone before the keys are let go: their releases then go nowhere.
    QPointer<QWindow> handle(settings_window->windowHandle());
    QTest::keyPress(handle, Qt::Key_W, Qt::ControlModifier);
    for (const Qt::Key key : {Qt::Key_W, Qt::Key_Control}) {
        if (handle)
            QTest::simulateEvent(handle, false, key, Qt::ControlModifier, {}, false);
    }
    EXPECT_TRUE(wait_for([&] { return !alive || !alive->isVisible(); }));
    EXPECT_TRUE(window->isVisible()) << "the folder window stays open";
}

TEST_F(Shell, EditItemsDriveAFocusedTextField) {
    auto window = std::make_unique<QMainWindow>();
    auto* field = new QLineEdit("some text");
    window->setCentralWidget(field);
    menus::attach(window.get());
    window->show();
    QApplication::setActiveWindow(window.get());
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QMenu* edit = window->menuBar()->actions()[2]->menu();
    Q_EMIT edit->aboutToShow();
    QAction* select_all = edit->actions().last();
    ASSERT_TRUE(QString(select_all->text()).remove('&').startsWith("Select All"));
    EXPECT_TRUE(select_all->isEnabled()) << "the field takes Select All";
    EXPECT_FALSE(edit->actions()[6]->isEnabled()) << "Move Item Here has no editing role";
    select_all->trigger();
    EXPECT_EQ(field->selectedText(), "some text");
    // Cut, in a text field, cuts its text.
    QAction* cut = edit->actions()[3];
    ASSERT_TRUE(cut->text().startsWith("&Cut\tCtrl+X")) << cut->text().toStdString();
    EXPECT_TRUE(cut->isEnabled());
    cut->trigger();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "some text");
}

// Ctrl+Q quits, as in other Linux applications; Close All Windows, from the
// application menu, leaves the application running without a window, the
// welcome guide's among those closed.
TEST_F(Shell, CtrlQQuitsAndCloseAllWindowsKeepsTheApplicationRunning) {
    int quits = 0;
    startup::hooks().quit = [&] { ++quits; };
    QMainWindow* front = nullptr;
    for (const char* folder : {"/", "/tmp", "/usr"})
        front = open_stand_in(folder);
    ASSERT_NE(front, nullptr);
    ASSERT_GE(visible_windows().size(), 3);
    bool quit = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit = true; });
    QApplication::setActiveWindow(front);
    QTest::keyClick(front, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "Ctrl+Q quits";
    startup::hooks().quit = nullptr;

    QMenu* app_menu = front->menuBar()->actions()[0]->menu();
    QAction* close_all = nullptr;
    QAction* welcome = nullptr;
    for (QAction* a : app_menu->actions()) {
        const QString text = QString(a->text()).remove('&');
        EXPECT_FALSE(text.startsWith("Check for Updates")) << "no updater here: the package manager updates";
        if (text.startsWith("Close All Windows"))
            close_all = a;
        if (text.startsWith("Welcome to Tolvane"))
            welcome = a;
        if (text.startsWith("Quit Tolvane")) {
            EXPECT_TRUE(a->text().endsWith("\tCtrl+Q")) << a->text().toStdString();
        }
    }
    ASSERT_NE(close_all, nullptr);
    EXPECT_FALSE(close_all->text().contains('\t')) << "Close All Windows has no key";
    ASSERT_NE(welcome, nullptr);
    Q_EMIT app_menu->aboutToShow();
    welcome->trigger();
    ASSERT_TRUE(wait_for([] { return onboarding::open_window() && onboarding::open_window()->isVisible(); }));
    close_all->trigger();
    const auto left = [] {
        std::string names;
        for (QWidget* w : visible_windows())
            names += std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() + "\" ";
        return names;
    };
    ASSERT_TRUE(wait_for([] { return visible_windows().isEmpty(); })) << left();
    // What closing windows queued has run: nothing opened in their place.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(visible_windows().isEmpty()) << left();
    EXPECT_TRUE(opened.empty()) << opened.front().folder;
    EXPECT_FALSE(quit);
    // A launch without a folder now opens a window on the new-window folder.
    startup::reopen();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].folder, startup::new_window_folder());
    EXPECT_FALSE(opened[0].item.has_value());
    startup::reopen();
    EXPECT_EQ(opened.size(), 1u) << "with a window open, reopen opens nothing";
}

TEST_F(Shell, OpenUrlsSelectsFilesInTheirFolder) {
    startup::open_urls({"file:///etc/hostname-that-is-not-there", "mailto:x@example.org", "file:///etc"});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].folder, "/etc");
    EXPECT_EQ(opened[0].item, std::optional<std::string>("/etc/hostname-that-is-not-there"));
    EXPECT_EQ(opened[1].folder, "/etc");
    EXPECT_FALSE(opened[1].item.has_value());
}

TEST_F(Shell, AboutActionsExplainWhatIsMissing) {
    notices.clear();
    EXPECT_TRUE(ui::dispatch(ui::Action{"about::CheckForUpdates", nullptr}, nullptr));
    EXPECT_TRUE(ui::dispatch(ui::Action{"about::ShowLog", nullptr}, nullptr));
    const auto off = about::updates_off(), no_log = about::no_log();
    EXPECT_EQ(notices, (std::vector<std::string>{off.title + ": " + off.detail, no_log.title + ": " + no_log.detail}));
    EXPECT_NE(off.detail.find("package manager"), std::string::npos);
    EXPECT_EQ(about::credits().find("\n\n"), about::credits().find('\n', about::credits().find('\n') + 1));
}

// Show Log File hands the log to the default application; when there's none
// for it, a notice says so.
TEST_F(Shell, ShowLogSaysWhyTheLogDidNotOpen) {
    const std::string log = logging::file(settings::data_dir());
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    const bool had_log = std::filesystem::exists(log);
    if (!had_log)
        std::ofstream(log) << "started\n";
    TempDir dir;
    const std::string script = dir.write("bin/xdg-open", "#!/bin/sh\nexit 3\n");
    ::chmod(script.c_str(), 0755);
    testing_support::EnvGuard env;
    env.set("PATH", dir / "bin" + ":/usr/bin:/bin");
    notices.clear();
    EXPECT_TRUE(ui::dispatch(ui::Action{"about::ShowLog", nullptr}, nullptr));
    EXPECT_TRUE(wait_for([] { return !notices.empty(); }));
    EXPECT_EQ(notices, (std::vector<std::string>{"Couldn't Open It: No app is set to open this kind of file."}));
    if (!had_log)
        std::filesystem::remove(log);
}

shots::editor::EditorWindow* open_editor() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<shots::editor::EditorWindow*>(w); editor && editor->isVisible())
            return editor;
    return nullptr;
}

std::set<std::filesystem::path> pngs_in(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".png")
            out.insert(e.path());
    return out;
}

// A capture's card opens the annotation editor; the editor keeps its own
// keys from the application's key map, saves beside the captures, and
// closes on the window key.
TEST_F(Shell, CaptureCardEditOpensTheEditorWindow) {
    TempDir tmp;
    const std::filesystem::path shot = std::filesystem::path(tmp.path()) / "Screenshot 2026-01-02 at 10.11.12.png";
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(shot.native()), "PNG"));

    auto* card = shots::preview::open(shots::preview::Shot{shot}, 100);
    ASSERT_NE(card, nullptr);
    card->click("edit");
    ASSERT_TRUE(wait_for([] { return open_editor() != nullptr; }));
    auto* editor = open_editor();
    EXPECT_EQ(editor->editor().image, shot);
    const auto save_folder = shots::folder(settings::current().shots);
    EXPECT_EQ(shots::editor::save_folder(), save_folder);

    QApplication::setActiveWindow(editor);
    editor->canvas()->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == editor->canvas(); }));
    auto& ed = editor->editor();
    ed.set_tool(shots::editor::Tool::Rectangle);
    ed.mouse_down({10, 10}, 1);
    ed.mouse_move({60, 50}, 1, false);
    ed.mouse_up();
    ASSERT_EQ(ed.marks.size(), 1u);
    QTest::keyClick(editor->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(ed.marks.empty()) << "Ctrl+Z reaches the editor";
    QTest::keyClick(editor->windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(ed.marks.size(), 1u) << "Ctrl+Shift+Z redoes in the editor";

    const auto before = pngs_in(save_folder);
    QTest::keyClick(editor->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([&] { return pngs_in(save_folder).size() == before.size() + 1; }))
        << "Ctrl+S saves into " << save_folder;
    for (const auto& file : pngs_in(save_folder))
        if (!before.count(file)) {
            const QImage saved(QString::fromStdString(file.native()));
            EXPECT_FALSE(saved.isNull());
            std::filesystem::remove(file);
        }

    QPointer<QWidget> alive(editor);
    QTest::keyClick(editor->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(wait_for([&] { return !alive || !alive->isVisible(); })) << "Ctrl+W closes the editor";
}

TEST(NoticeCard, IsARoundedPanelShownWithoutTakingTheFocus) {
    startup::show_notice_card("Nothing Selected", "Select some text in an app first.");
    QWidget* card = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "notice-card" && w->isVisible())
            card = w;
    ASSERT_NE(card, nullptr);
    const Qt::WindowFlags panel = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    EXPECT_EQ(card->windowFlags() & panel, panel);
    EXPECT_TRUE(card->testAttribute(Qt::WA_ShowWithoutActivating));
    const QRegion mask = card->mask();
    const int w = card->width(), h = card->height();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(w - 1, h - 1)));
    EXPECT_TRUE(mask.contains(QPoint(w / 2, h / 2)));
    EXPECT_TRUE(mask.contains(QPoint(w / 2, 0)));
    QStringList texts;
    for (const QLabel* label : card->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Nothing Selected", "Select some text in an app first."}));
    card->close();
}

}  // namespace
