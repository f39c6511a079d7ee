#include "info/info_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "archives/archives.h"
#include "archives/compress.h"
#include "finder/finder.h"
#include "style/appearance_ui.h"
#include "style/symbol.h"
#include "support/env_guard.h"
#include "support/long_names.h"
#include "support/tab_reach.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

std::unique_ptr<testing_support::TempDir> make_dir() {
    ::setenv("TMPDIR", std::getenv("HOME"), 1);  // the test main's private home
    return std::make_unique<testing_support::TempDir>();
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Only the test's applications (desktop entries it writes to
// data-home/applications): the system's data folders lend their MIME
// database alone; settings go to config-home.
void own_applications(testing_support::EnvGuard& env, testing_support::TempDir& dir) {
    const std::string data_dirs = dir.mkdir("data-dirs");
    std::filesystem::create_directory_symlink("/usr/share/mime", data_dirs + "/mime");
    env.set("XDG_DATA_DIRS", data_dirs);
    env.set("XDG_DATA_HOME", dir / "data-home");
    env.set("XDG_CONFIG_HOME", dir.mkdir("config-home"));
    env.set("XDG_CONFIG_DIRS", dir.mkdir("config-dirs"));
    env.unset("XDG_CURRENT_DESKTOP");
}

// A desktop entry in data-home/applications for the MIME types (";"-ended list).
void write_app(testing_support::TempDir& dir, const std::string& id, const std::string& name,
               const std::string& types) {
    dir.write("data-home/applications/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + id + " %f\nMimeType=" + types + "\n");
}

// A configuration file that is a named pipe for a while: whoever reads it
// waits until release() puts `text` in its place as a plain file and lets the
// waiting readers go on (they read it empty). It releases itself after 20 s so
// that a reader on the main thread can't hang the test.
class GatedFile {
public:
    GatedFile(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {
        ok_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (ok_)
            fallback_ = std::thread([this] {
                std::unique_lock lock(mutex_);
                if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; }))
                    release_locked();
            });
    }
    ~GatedFile() {
        release();
        if (fallback_.joinable())
            fallback_.join();
    }
    bool ok() const { return ok_; }
    void release() {
        std::lock_guard lock(mutex_);
        release_locked();
        changed_.notify_all();
    }

private:
    void release_locked() {
        if (released_ || !ok_)
            return;
        released_ = true;
        const std::string pipe = path_ + ".pipe", plain = path_ + ".new";
        std::ofstream(plain) << text_;
        if (::rename(path_.c_str(), pipe.c_str()) != 0 || ::rename(plain.c_str(), path_.c_str()) != 0)
            return;
        // Opening the writing end lets every reader waiting in open() go on.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

    std::string path_, text_;
    bool ok_ = false;
    bool released_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread fallback_;
};

// The rows of the open pop-up menu ("[off]" after greyed ones); none when no menu is open.
std::optional<std::vector<std::string>> open_menu_rows() {
    auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!top)
        return std::nullopt;
    std::vector<std::string> rows;
    for (QAction* a : top->actions())
        if (a->isVisible())
            rows.push_back(QString(a->text()).remove('&').toStdString() + (a->isEnabled() ? "" : " [off]"));
    return rows;
}

// Open with reads the applications off the main thread: the default shows in
// the button once the load read it, and the chooser opens at once with a
// greyed "…" row that the applications replace when they are read. Picking
// one makes it the chosen application. Applications go by their desktop
// entries' names, not by the entries' file names, as in the Open With menu.
TEST(InfoWindowView, OpenWithReadsTheApplicationsOffTheMainThread) {
    auto dir = make_dir();
    testing_support::EnvGuard env;
    own_applications(env, *dir);
    for (const auto& [id, name] : {std::pair{"org.gnome.gedit", "Gedit"}, std::pair{"org.kde.kate", "Kate"},
                                   std::pair{"org.xfce.mousepad", "Mousepad"}})
        write_app(*dir, id, name, "text/plain;");
    dir->write("data-home/applications/mimeapps.list", "[Default Applications]\ntext/plain=org.kde.kate.desktop;\n");
    const std::string kate = *dir / "data-home/applications/org.kde.kate.desktop";
    const std::string mousepad = *dir / "data-home/applications/org.xfce.mousepad.desktop";

    auto file = listing::Entry::from_path(dir->write("notes.txt", "hello"));
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(testing_support::wait_for([&] { return w->state().facts().default_app == kate; }));
    settle();
    auto* choose = w->findChild<QPushButton*>("choose-app");
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->text(), "Kate");

    // From now on the applications can't be read until the menu shows.
    GatedFile gate(*dir / "config-home/mimeapps.list", "");
    ASSERT_TRUE(gate.ok());

    std::optional<std::vector<std::string>> waiting, filled;
    QDeadlineTimer give_up(60'000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const auto rows = open_menu_rows();
        if (!top || !rows)
            return;
        if (give_up.hasExpired()) {
            top->close();
            return;
        }
        if (!waiting) {
            waiting = rows;
            gate.release();
        } else if (*rows != *waiting && !filled) {
            filled = rows;
            for (QAction* a : top->actions())
                if (QString(a->text()).remove('&') == "Mousepad")
                    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->actionGeometry(a).center());
        }
    });
    poll.start(10);
    choose->click();
    const bool picked = testing_support::wait_for([&] { return w->state().chosen_app().has_value(); });
    poll.stop();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(*waiting, std::vector<std::string>{"\u2026 [off]"});
    ASSERT_TRUE(filled);
    EXPECT_EQ(*filled, (std::vector<std::string>{"Kate", "Gedit", "Mousepad"}));
    ASSERT_TRUE(picked);
    EXPECT_EQ(w->state().chosen_app(), mousepad);
    settle();
    choose = w->findChild<QPushButton*>("choose-app");
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->text(), "Mousepad");
    auto* all = w->findChild<QPushButton*>("change-all");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->isEnabled());
}

// Change All… in one window: every other open window that shows an item of
// that kind follows at once; the others keep what they show.
TEST(InfoWindowView, OtherWindowsFollowAChangeAll) {
    auto dir = make_dir();
    testing_support::EnvGuard env;
    own_applications(env, *dir);
    write_app(*dir, "org.kde.kate", "Kate", "text/plain;");
    write_app(*dir, "org.xfce.mousepad", "Mousepad", "text/plain;");
    write_app(*dir, "org.gnome.eog", "Eye", "image/png;");
    dir->write("data-home/applications/mimeapps.list",
               "[Default Applications]\ntext/plain=org.kde.kate.desktop;\nimage/png=org.gnome.eog.desktop;\n");
    auto app_path = [&](const char* id) { return *dir / (std::string("data-home/applications/") + id + ".desktop"); };

    auto open = [](const std::string& path) {
        std::unique_ptr<info::InfoWindow> w(info::open_window({*listing::Entry::from_path(path)}, false));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    };
    auto changing = open(dir->write("notes.txt", "hello"));
    const struct {
        const char* file;
        const char* before;
        const char* after;
        const char* shown;  // on the button afterwards
    } others[] = {
        {"other.txt", "org.kde.kate", "org.xfce.mousepad", "Mousepad"},  // the same kind follows
        {"picture.png", "org.gnome.eog", "org.gnome.eog", "Eye"},        // another kind keeps its own
    };
    std::vector<std::unique_ptr<info::InfoWindow>> windows;
    for (const auto& o : others)
        windows.push_back(open(dir->write(o.file, "x")));
    ASSERT_TRUE(testing_support::wait_for([&] {
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (windows[i]->state().facts().default_app != app_path(others[i].before))
                return false;
        return changing->state().facts().default_app == app_path("org.kde.kate");
    }));

    // Mousepad from the chooser, then Change All….
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!top)
            return;
        for (QAction* a : top->actions())
            if (QString(a->text()).remove('&') == "Mousepad")
                QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->actionGeometry(a).center());
    });
    poll.start(10);
    settle();
    changing->findChild<QPushButton*>("choose-app")->click();
    const bool picked = testing_support::wait_for([&] { return changing->state().chosen_app().has_value(); });
    poll.stop();
    ASSERT_TRUE(picked);
    settle();
    auto* all = changing->findChild<QPushButton*>("change-all");
    ASSERT_TRUE(all);
    all->click();
    ASSERT_TRUE(testing_support::wait_for([&] { return changing->state().message().has_value(); }));
    ASSERT_EQ(changing->state().message(), "Changed for all documents of this kind.");

    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(others[i].file);
        EXPECT_TRUE(testing_support::wait_for(
            [&] { return windows[i]->state().facts().default_app == app_path(others[i].after); }));
        EXPECT_FALSE(windows[i]->state().message()) << "only the changing window says so";
        settle();
        auto* button = windows[i]->findChild<QPushButton*>("choose-app");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text().toStdString(), others[i].shown);
    }
}

TEST(InfoWindowView, FileAndFolderSections) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("doc.txt", "hello"));
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    EXPECT_EQ(w->windowTitle(), "doc.txt Info");
    EXPECT_TRUE(w->findChild<QCheckBox*>("locked"));
    EXPECT_TRUE(w->findChild<QPushButton*>("choose-app"));
    auto* all = w->findChild<QPushButton*>("change-all");
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->isEnabled()) << "nothing chosen yet";
    EXPECT_TRUE(w->findChild<QWidget*>("Red"));
    EXPECT_TRUE(w->findChild<QWidget*>("Gray"));
    EXPECT_TRUE(w->findChild<QCheckBox*>("hide-ext"));
    auto* comment = w->findChild<QLineEdit*>("comment");
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->placeholderText(), "Comments");

    auto folder = listing::Entry::from_path(dir->mkdir("sub"));
    std::unique_ptr<info::InfoWindow> f(info::open_window({*folder}, false));
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    EXPECT_FALSE(f->findChild<QPushButton*>("choose-app"));
    EXPECT_FALSE(f->findChild<QCheckBox*>("hide-ext"));
    EXPECT_TRUE(f->findChild<QLabel*>("preview"));
}

// Presses Tab until `name` has the focus; false when it never gets it.
bool tab_to(const QString& name) {
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->objectName() == name)
            return true;
        if (!focus)
            return false;
        QTest::keyClick(focus, Qt::Key_Tab);
        settle();
    }
    return false;
}

// Tab goes through every control of the window, not only its text fields:
// the tag dots, the check boxes, Open with and the icon buttons. The focus
// stays on its control when the window draws itself again (leaving a text
// field commits it, which draws the window again). Space toggles a focused
// check box and Return opens the application chooser below its button, not
// at the pointer left elsewhere on the screen.
TEST(InfoWindowView, TabReachesEveryControlAndSpacePressesIt) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("notes.txt", "hello"));
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    settle();
    auto* name = w->findChild<QLineEdit*>("name");
    ASSERT_TRUE(name);
    name->setFocus(Qt::TabFocusReason);
    settle();

    const std::set<std::string> stops = testing_support::tab_stops(w.get(), 40);
    for (const char* wanted : {"choose-app", "hide-ext", "locked", "comment", "Red", "paste-icon", "clear-icon"})
        EXPECT_TRUE(stops.count(wanted)) << wanted << " is never reached";
    EXPECT_EQ(testing_support::unreached(w.get(), 40), std::set<std::string>());

    name = w->findChild<QLineEdit*>("name");
    name->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tab_to("hide-ext"));
    auto* hide = w->findChild<QCheckBox*>("hide-ext");
    ASSERT_TRUE(hide);
    EXPECT_FALSE(hide->isChecked());
    QTest::keyClick(hide, Qt::Key_Space);
    settle();
    if (auto* message = w->findChild<QLabel*>("message"); message && !message->text().isEmpty())
        GTEST_SKIP() << "no user xattrs here: " << message->text().toStdString();
    EXPECT_TRUE(w->state().facts().extension_hidden);
    hide = w->findChild<QCheckBox*>("hide-ext");
    ASSERT_TRUE(hide);
    EXPECT_TRUE(hide->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), hide) << "the box drawn again keeps the focus";

    // The chooser runs its own event loop: it is closed from a timer once up.
    std::optional<QRect> chooser;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            chooser = menu->geometry();
            menu->close();
        }
    });
    ASSERT_TRUE(tab_to("choose-app"));
    auto* choose = w->findChild<QPushButton*>("choose-app");
    ASSERT_EQ(QApplication::focusWidget(), choose);
    const QRect button(choose->mapToGlobal(QPoint(0, 0)), choose->size());
    QCursor::setPos(button.right() + 300, button.bottom() + 200);
    ASSERT_FALSE(button.contains(QCursor::pos()));
    poll.start(10);
    QTest::keyClick(choose, Qt::Key_Return);
    EXPECT_TRUE(testing_support::wait_for([&] { return chooser.has_value(); }));
    poll.stop();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->left(), button.left());
    // Below the button, or above it where the screen ends below.
    EXPECT_TRUE(chooser->top() == button.bottom() + 2 || chooser->bottom() < button.bottom())
        << "menu at " << chooser->top() << ", button " << button.top() << " to " << button.bottom();
}

// The control that has the keyboard shows a ring in the accent colour, in
// the light and in the dark appearance; the ring goes on with the focus.
TEST(InfoWindowView, TheKeyboardFocusIsDrawn) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("notes.txt", "hello"));
    const QPalette old = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette p = old;
        p.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
        QApplication::setPalette(p);
        std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        settle();
        ASSERT_EQ(w->colors(), style::window_palette(dark ? style::Appearance::Dark : style::Appearance::Light));
        const QRgb accent = style::to_qcolor(w->colors().accent).rgb();
        for (const char* id : {"hide-ext", "choose-app", "Red"}) {
            SCOPED_TRACE(id);
            w->findChild<QLineEdit*>("comment")->setFocus(Qt::OtherFocusReason);
            settle();
            ASSERT_TRUE(w->findChild<QWidget*>(id));
            const QImage idle = w->findChild<QWidget*>(id)->grab().toImage();
            ASSERT_TRUE(tab_to(id));
            const QImage ringed = w->findChild<QWidget*>(id)->grab().toImage();
            ASSERT_EQ(ringed.size(), idle.size());
            bool found = false;
            for (int y = 0; y < ringed.height() && !found; ++y)
                for (int x = 0; x < ringed.width() && !found; ++x)
                    found = ringed.pixelColor(x, y).rgb() == accent && idle.pixelColor(x, y).rgb() != accent;
            EXPECT_TRUE(found) << "a ring in the accent colour";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
            EXPECT_EQ(w->findChild<QWidget*>(id)->grab().toImage(), idle) << "the ring goes with the focus";
        }
    }
    QApplication::setPalette(old);
}

// The choice is kept with the file: every listing of it drops the extension
// until the box is cleared again.
TEST(InfoWindowView, HideExtensionIsKeptWithTheFile) {
    auto dir = make_dir();
    const std::string path = dir->write("report.pdf", "%PDF");
    std::unique_ptr<info::InfoWindow> w(info::open_window({*listing::Entry::from_path(path)}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    auto* hide = w->findChild<QCheckBox*>("hide-ext");
    ASSERT_TRUE(hide);
    EXPECT_FALSE(hide->isChecked());
    hide->click();
    settle();
    if (auto* message = w->findChild<QLabel*>("message"); message && !message->text().isEmpty())
        GTEST_SKIP() << "no user xattrs here: " << message->text().toStdString();
    EXPECT_EQ(listing::Entry::from_path(path)->display_name(false).view(), "report");
    EXPECT_EQ(listing::Entry::from_path(path)->display_name(true).view(), "report.pdf");
    hide = w->findChild<QCheckBox*>("hide-ext");
    ASSERT_TRUE(hide);
    EXPECT_TRUE(hide->isChecked());
    hide->click();
    settle();
    EXPECT_EQ(listing::Entry::from_path(path)->display_name(false).view(), "report.pdf");
}

TEST(InfoWindowView, RenameThroughTheNameField) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("old.txt", "x"));
    dir->write("taken.txt", "y");
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    auto* name = w->findChild<QLineEdit*>("name");
    ASSERT_TRUE(name);
    name->setText("taken.txt");
    Q_EMIT name->editingFinished();
    settle();
    auto* message = w->findChild<QLabel*>("message");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "That name can't be used here.");
    name = w->findChild<QLineEdit*>("name");
    name->setText("new.txt");
    Q_EMIT name->editingFinished();
    settle();
    EXPECT_EQ(w->state().entries().at(0).path, *dir / "new.txt");
    EXPECT_EQ(w->windowTitle(), "new.txt Info");
}

// A folder renamed through the name field is followed by the file tabs at
// once: one showing a folder inside it, and one whose back list holds it.
TEST(InfoWindowView, TabsFollowAFolderRenamedThroughTheNameField) {
    auto dir = make_dir();
    dir->write("Project/inner/a.txt", "x");
    const std::string project = *dir / "Project";
    finder::Finder inside(project + "/inner", std::nullopt, nullptr);
    finder::Finder been(project, std::nullopt, nullptr);
    been.navigate(dir->path());
    ASSERT_TRUE(testing_support::wait_for([&] { return inside.listed && been.listed == dir->path(); }));
    ASSERT_EQ(been.back.size(), 1u);

    std::unique_ptr<info::InfoWindow> w(info::open_window({*listing::Entry::from_path(project)}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    auto* name = w->findChild<QLineEdit*>("name");
    ASSERT_TRUE(name);
    name->setText("Proj2");
    Q_EMIT name->editingFinished();
    const std::string renamed = *dir / "Proj2";
    ASSERT_TRUE(std::filesystem::is_directory(renamed));
    EXPECT_EQ(inside.folder, renamed + "/inner");
    EXPECT_EQ(been.back.at(0).folder, renamed);
    EXPECT_TRUE(testing_support::wait_for([&] { return inside.listed == renamed + "/inner"; }));
}

// A tab that showed the renamed item selected shows it selected under its
// new name, with the cursor on it; its other selected item stays selected.
// Both a folder and a file, renamed through the name field.
TEST(InfoWindowView, ARenamedItemStaysSelectedInTheTab) {
    const struct {
        const char* what;
        std::string from, to;
    } cases[] = {{"folder", "Project", "Proj2"}, {"file", "notes.txt", "plans.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = make_dir();
        dir->write("Project/inner/a.txt", "x");
        dir->write("notes.txt", "n");
        dir->write("zz.txt", "z");
        finder::Finder tab(dir->path(), std::nullopt, nullptr);
        ASSERT_TRUE(testing_support::wait_for([&] { return tab.listed && tab.items.size() == 3; }));
        auto index_of = [&](const std::string& name) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < tab.items.size(); ++i)
                if (tab.items[i].name.str() == name)
                    return i;
            return std::nullopt;
        };
        // The item and the one after it, the cursor on the item.
        const std::size_t at = *index_of(c.from);
        ASSERT_LT(at + 1, tab.items.size());
        const std::string other = tab.items[at + 1].path;
        tab.select_only(at + 1);
        tab.extend_by(-1);
        ASSERT_EQ(tab.selected_count(), 2u);
        ASSERT_EQ(tab.cursor, at);

        std::unique_ptr<info::InfoWindow> w(info::open_window({*listing::Entry::from_path(*dir / c.from)}, false));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        settle();
        auto* name = w->findChild<QLineEdit*>("name");
        ASSERT_TRUE(name);
        name->setText(QString::fromStdString(c.to));
        Q_EMIT name->editingFinished();
        const std::string renamed = *dir / c.to;
        ASSERT_TRUE(std::filesystem::exists(renamed));
        // Listed again: the folder's change seen, or the folder read anew.
        ASSERT_TRUE(testing_support::wait_for([&] { return index_of(c.to) && !index_of(c.from); }));
        settle();
        const std::vector<std::string> selected = tab.selection_paths();
        EXPECT_EQ(std::set<std::string>(selected.begin(), selected.end()), (std::set<std::string>{other, renamed}));
        EXPECT_EQ(tab.cursor, index_of(c.to));
    }
}

// Whether this process can watch one more folder (the system's watches are
// shared by everything the user runs).
bool folder_watch_free(const std::string& folder) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::inotify_add_watch(fd, folder.c_str(), IN_MOVE) >= 0;
    ::close(fd);
    return ok;
}

// An Info window on old.txt, which another program renames to "moved here.txt".
struct RenamedElsewhere {
    std::unique_ptr<testing_support::TempDir> dir = make_dir();
    std::unique_ptr<info::InfoWindow> w;

    RenamedElsewhere() {
        auto file = listing::Entry::from_path(dir->write("old.txt", "x"));
        w.reset(info::open_window({*file}, false));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        settle();
    }
    void rename() { std::filesystem::rename(*dir / "old.txt", *dir / "moved here.txt"); }
    // The window shows the item under its new name, and its edits go to the item.
    void check_followed() {
        EXPECT_EQ(w->state().entries().at(0).path, *dir / "moved here.txt");
        ASSERT_TRUE(testing_support::wait_for([&] {
            auto* name = w->findChild<QLineEdit*>("name");
            return name && name->text() == "moved here.txt";
        }));
        auto* name = w->findChild<QLineEdit*>("name");
        name->setText("last.txt");
        Q_EMIT name->editingFinished();
        settle();
        EXPECT_TRUE(std::filesystem::exists(*dir / "last.txt"));
        EXPECT_FALSE(std::filesystem::exists(*dir / "moved here.txt"));
        EXPECT_EQ(w->windowTitle(), "last.txt Info");
    }
};

// A rename done elsewhere is seen by the window's watch on the item's folder.
TEST(InfoWindowView, FollowsARenameDoneElsewhere) {
    RenamedElsewhere t;
    if (!folder_watch_free(t.dir->path()))
        GTEST_SKIP() << "the system's folder watches are used up";
    ASSERT_EQ(t.w->windowTitle(), "old.txt Info");
    t.rename();
    ASSERT_TRUE(testing_support::wait_for([&] { return t.w->windowTitle() == "moved here.txt Info"; }))
        << t.w->windowTitle().toStdString();
    t.check_followed();
}

// Without the watch's word, the window looks again when it is activated.
TEST(InfoWindowView, FollowsARenameDoneElsewhereWhenActivated) {
    RenamedElsewhere t;
    t.rename();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(t.w.get(), &activate);
    // Before any event is handled, so not by the folder watch.
    EXPECT_EQ(t.w->state().entries().at(0).path, *t.dir / "moved here.txt");
    settle();
    EXPECT_EQ(t.w->windowTitle(), "moved here.txt Info");
    t.check_followed();
}

// A name the window can't give the item keeps what was typed in the name
// field, which keeps the keys, and the message line says why: a name longer
// than the folder's file system takes (counted in bytes; the same notice as
// the file list's rename field), another item's name, a "/" in it. The item
// keeps its name until a name that can be used is typed.
TEST(InfoWindowView, ANameThatCantBeUsedKeepsWhatWasTyped) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("old.txt", "x"));
    dir->write("taken.txt", "y");
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    settle();
    struct Case {
        const char* what;
        std::string typed;
        std::string message;
    };
    std::vector<Case> cases;
    for (auto& [what, name] : testing_support::too_long_names())
        cases.push_back({what, name, testing_support::kTooLongNotice});
    cases.push_back({"another item's", "taken.txt", "That name can't be used here."});
    cases.push_back({"with a slash", "a/b.txt", "That name can't be used here."});
    auto retype = [&](const std::string& text) -> QLineEdit* {
        auto* name = w->findChild<QLineEdit*>("name");
        if (!name)
            return nullptr;
        name->setFocus(Qt::TabFocusReason);
        if (!testing_support::wait_for([&] { return QApplication::focusWidget() == name; }))
            return nullptr;
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        testing_support::type_text(name, text);
        QTest::keyClick(name, Qt::Key_Return);
        settle();
        return w->findChild<QLineEdit*>("name");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* name = retype(c.typed);
        ASSERT_TRUE(name);
        auto* message = w->findChild<QLabel*>("message");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text().toStdString(), c.message);
        EXPECT_EQ(name->text().toStdString(), c.typed) << "what was typed stays";
        EXPECT_EQ(QApplication::focusWidget(), name) << "the field keeps the keys";
        EXPECT_EQ(w->state().entries().at(0).path, *dir / "old.txt");
        EXPECT_TRUE(std::filesystem::exists(*dir / "old.txt"));
        EXPECT_TRUE(std::filesystem::exists(*dir / "taken.txt"));
    }
    ASSERT_TRUE(retype("new.txt"));
    EXPECT_EQ(w->state().entries().at(0).path, *dir / "new.txt");
    EXPECT_EQ(w->findChild<QLineEdit*>("name")->text(), "new.txt");
    EXPECT_FALSE(std::filesystem::exists(*dir / "old.txt"));
}

// An item of a browsed archive's copy is shown, not edited: the name and
// comment fields are read-only and the tag dots, Locked, Hide extension and
// the custom icon buttons are greyed, so typing a name changes nothing. An
// ordinary file's controls are on.
TEST(InfoWindowView, ABrowsedArchivesItemIsShownNotEdited) {
    auto dir = make_dir();
    const std::string plain = dir->write("plain.txt", "p");
    dir->write("packed/kiwi.txt", "k");
    auto zip = archives::compress({*dir / "packed/kiwi.txt"});
    ASSERT_TRUE(zip.ok());
    auto copy = archives::open_for_browsing(*zip);
    ASSERT_TRUE(copy.ok());
    const std::string kiwi = *copy + "/kiwi.txt";
    const char* const controls[] = {"Red", "Gray", "locked", "hide-ext", "paste-icon", "clear-icon"};
    for (const auto& [path, editable] : {std::pair{plain, true}, std::pair{kiwi, false}}) {
        SCOPED_TRACE(path);
        auto entry = listing::Entry::from_path(path);
        ASSERT_TRUE(entry);
        std::unique_ptr<info::InfoWindow> w(info::open_window({*entry}, false));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        settle();
        for (const char* id : controls) {
            auto* control = w->findChild<QWidget*>(id);
            ASSERT_TRUE(control) << id;
            EXPECT_EQ(control->isEnabled(), editable) << id;
        }
        for (const char* id : {"name", "comment"}) {
            auto* field = w->findChild<QLineEdit*>(id);
            ASSERT_TRUE(field) << id;
            EXPECT_EQ(field->isReadOnly(), !editable) << id;
        }
    }
    auto entry = listing::Entry::from_path(kiwi);
    std::unique_ptr<info::InfoWindow> w(info::open_window({*entry}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    auto* name = w->findChild<QLineEdit*>("name");
    ASSERT_TRUE(name);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "lemon.txt");
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    EXPECT_TRUE(std::filesystem::exists(kiwi));
    EXPECT_FALSE(std::filesystem::exists(*copy + "/lemon.txt"));
    EXPECT_EQ(w->findChild<QLineEdit*>("name")->text(), "kiwi.txt");
}

TEST(InfoWindowView, InspectorToggles) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("a.txt", "x"));
    info::toggle_inspector({*file});
    ASSERT_TRUE(info::inspector());
    settle();
    EXPECT_EQ(info::inspector()->windowTitle(), "a.txt Inspector");
    info::toggle_inspector({});
    settle();
    EXPECT_FALSE(info::inspector());
}

TEST(InfoWindowView, DrawsWithItsPaletteAndFollowsTheAppearance) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("doc.txt", "hello"));
    const QPalette old = QGuiApplication::palette();
    QPalette light = old;
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    EXPECT_EQ(w->colors(), style::window_palette(style::Appearance::Light));
    const QImage before = w->grab().toImage();
    EXPECT_EQ(before.pixelColor(4, 4), QColor(Qt::white)) << "the window background";

    QPalette dark = old;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    settle();
    EXPECT_EQ(w->colors(), style::window_palette(style::Appearance::Dark));
    EXPECT_EQ(w->grab().toImage().pixelColor(4, 4), QColor(0x2B, 0x2C, 0x2E));
    QApplication::setPalette(old);
}

TEST(InfoWindowView, LongPathsAreShortenedInTheMiddle) {
    auto dir = make_dir();
    const std::string deep = dir->mkdir(std::string(60, 'a') + "/" + std::string(60, 'b') + "/tail-folder");
    auto file = listing::Entry::from_path(dir->write(deep.substr(dir->path().size() + 1) + "/doc.txt", "x"));
    ASSERT_TRUE(file);
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    auto* where = w->findChild<QLabel*>("value:Where");
    ASSERT_TRUE(where);
    EXPECT_FALSE(where->wordWrap());
    EXPECT_EQ(where->toolTip().toStdString(), deep);
    const QString shown = where->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(deep.substr(0, 3))));
    EXPECT_TRUE(shown.endsWith("tail-folder"));
    EXPECT_LE(where->fontMetrics().horizontalAdvance(shown), where->width());
}

TEST(InfoWindowView, PasteIconWithoutAnImageSaysSoAfterTheReload) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("doc.txt", "hello"));
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    ASSERT_TRUE(w->findChild<QPushButton*>("clear-icon"));
    auto* paste = w->findChild<QPushButton*>("paste-icon");
    ASSERT_TRUE(paste);
    QGuiApplication::clipboard()->clear();
    dir->write("doc.txt", "hello again");  // the reload reads the item again
    paste->click();
    ASSERT_TRUE(testing_support::wait_for([&] { return w->state().message().has_value(); }));
    EXPECT_EQ(w->state().message(), "There's no image on the clipboard to use as the icon.");
    EXPECT_EQ(w->state().entries().at(0).size, 11u);
    settle();
    auto* message = w->findChild<QLabel*>("message");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "There's no image on the clipboard to use as the icon.");

    // Several items show no custom-icon buttons.
    auto other = listing::Entry::from_path(dir->write("b.txt", "b"));
    std::unique_ptr<info::InfoWindow> two(info::open_window({*file, *other}, false));
    two->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    EXPECT_FALSE(two->findChild<QPushButton*>("paste-icon"));
}

// Each button of the window is laid out at least as wide as its size hint,
// and shows its whole text at the default size: drawn as it is laid out, its
// text looks as it does with room to spare (a cut text ends in an ellipsis).
// Open with's chevron moves with its end, so only its width is compared.
TEST(InfoWindowView, ButtonTextsShowWholeAtTheDefaultSize) {
    auto dir = make_dir();
    auto file = listing::Entry::from_path(dir->write("doc.txt", "hello"));
    std::unique_ptr<info::InfoWindow> w(info::open_window({*file}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    EXPECT_EQ(w->width(), info::kWindowWidth);
    for (const char* name : {"choose-app", "change-all", "paste-icon", "clear-icon"}) {
        SCOPED_TRACE(name);
        auto* button = w->findChild<QPushButton*>(name);
        ASSERT_TRUE(button);
        EXPECT_GE(button->width(), button->sizeHint().width()) << "laid out narrower than its size hint";
        if (std::string_view(name) == "choose-app")
            continue;
        const QSize laid = button->size();
        const QImage shown = button->grab().toImage();
        button->resize(laid.width() + 300, laid.height());
        const QImage roomy = button->grab().toImage();
        button->resize(laid);
        // The text's columns, clear of the rounded ends.
        const qreal ratio = shown.devicePixelRatio();
        const int from = static_cast<int>(laid.height() / 2 * ratio);
        const int to = static_cast<int>((laid.width() - laid.height() / 2) * ratio);
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = from; x < to; ++x)
                differing += shown.pixel(x, y) != roomy.pixel(x, y);
        EXPECT_EQ(differing, 0) << "\"" << button->text().toStdString() << "\" is cut at " << laid.width() << " px";
    }
}

TEST(InfoWindowView, AFileShowsItsOwnIcon) {
    auto dir = make_dir();
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const std::string png = *dir / "red.png";
    ASSERT_TRUE(red.save(QString::fromStdString(png)));
    auto entry = listing::Entry::from_path(
        dir->write("tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\nIcon=" + png + "\n"));
    std::unique_ptr<info::InfoWindow> w(info::open_window({*entry}, false));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* preview = w->findChild<QLabel*>("preview");
    auto centre_is_red = [&] {
        preview = w->findChild<QLabel*>("preview");
        if (!preview || preview->pixmap().isNull())
            return false;
        const QImage image = preview->pixmap().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2) == QColor(Qt::red);
    };
    EXPECT_TRUE(testing_support::wait_for(centre_is_red));
}

}  // namespace

namespace {

// A file of `bytes` that takes (almost) no room on disk.
std::string sparse_file(testing_support::TempDir& dir, const std::string& name, off_t bytes) {
    const std::string path = dir.write(name, "");
    EXPECT_EQ(::truncate(path.c_str(), bytes), 0);
    return path;
}

}  // namespace

// A long size line is read whole in the narrow default window: the header's
// line and the Size row wrap at their spaces inside the window, and no
// horizontal scroll bar appears.
TEST(InfoWindowView, LongSizesWrapInsideTheWindow) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, off_t>> files;
        std::string size;  // how the text begins (a sparse file adds its room on disk)
    };
    const std::vector<Case> cases = {
        {"five files",
         {{"a.bin", 2'000'000}, {"b.bin", 3'000'000}, {"c.bin", 4'000'000}, {"d.bin", 2'500'000}, {"e.bin", 394'345}},
         "11,894,345 bytes (11.9 MB) for 5 items"},
        {"one big file", {{"big.bin", 123'456'789'012}}, "123,456,789,012 bytes (123.46 GB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = make_dir();
        std::vector<listing::Entry> entries;
        for (const auto& [name, bytes] : c.files)
            entries.push_back(*listing::Entry::from_path(sparse_file(*dir, name, bytes)));
        std::unique_ptr<info::InfoWindow> w(info::open_window(entries, false));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_EQ(w->width(), info::kWindowWidth);
        auto* scroll = w->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        auto shown = [&](const char* name) { return w->findChild<QLabel*>(name); };
        ASSERT_TRUE(testing_support::wait_for([&] {
            settle();
            auto* value = shown("value:Size");
            return value && !value->toolTip().startsWith("Calculating") && !value->text().startsWith("Calculating");
        }));
        settle();
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        for (const char* name : {"value:Size", "size-line"}) {
            SCOPED_TRACE(name);
            QLabel* label = shown(name);
            if (!label) {
                ADD_FAILURE() << "no " << name;
                continue;
            }
            EXPECT_TRUE(label->text().startsWith(QString::fromStdString(c.size))) << label->text().toStdString();
            EXPECT_FALSE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
            const QRect in_view(label->mapTo(scroll->viewport(), QPoint(0, 0)), label->size());
            EXPECT_LE(in_view.right(), scroll->viewport()->width() - 1);
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line cut off";
        }
    }
}
