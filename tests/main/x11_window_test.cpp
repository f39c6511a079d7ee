// The real program on a private X server with a window manager (openbox) and
// a private session bus, driven with xdotool from a cold start without a
// click: keys and menu items act on the tab from the first moment and after
// a menu closes, Get Info opens from its key, the Linux key habits reach
// their actions (cut and paste, Ctrl+Q), and a waiting conflict prompt
// blocks its tab and is answered by keys alone, or says that nothing was
// copied when its pane closes, and Return ends a rename the name field
// refuses; Tab reaches the sidebar's rows, which open and show their menu by
// keys; arrows pressed in Quick Look step the tab, and the program quits
// cleanly while Quick Look still reads a large picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>
#include <string>

#include "support/onboarded.h"
#include "support/png_file.h"
#include "support/wait_for.h"
#include "support/x_program.h"

namespace {

using testing_support::active_title;
using testing_support::wait_for;

class X11Window : public testing_support::XProgramTest {
protected:
    void SetUp() override {
        set_up_x(true);
        if (IsSkipped() || HasFatalFailure())
            return;
        testing_support::mark_onboarded(data_dir());
    }

    bool window_named(const std::string& title) {
        return !testing_support::visible_window(QString::fromStdString(title)).isEmpty();
    }

    // Starts the program on `folder` and waits until its window is the
    // active one.
    void start_on(const std::string& folder) {
        start({QString::fromStdString(folder)});
        if (HasFatalFailure())
            return;
        const std::string name = std::filesystem::path(folder).filename();
        ASSERT_FALSE(testing_support::wait_shown_and_focused(QString::fromStdString(name)).isEmpty())
            << "no active window " << name;
    }

    static void keys(const QStringList& presses) { testing_support::press_keys(presses); }

    // Presses Space until Quick Look shows `name` (the selection may not be
    // there yet at the first press); false when it never does.
    static bool quick_look_on(const std::string& name) {
        return wait_for(
            [&] {
                keys({"space"});
                return wait_for([&] { return active_title() == name; }, 3000);
            },
            30000);
    }

    // The view saved for `folder` ("Icons", "List", ...), empty before one is saved.
    std::string saved_view(const std::string& folder) {
        QFile file(QString::fromStdString(dir_ / "data/settings.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject views = QJsonDocument::fromJson(file.readAll()).object().value("folder_views").toObject();
        return views.value(QString::fromStdString(folder)).toObject().value("view").toString().toStdString();
    }

    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    static std::string read(const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // Selects the only item of the shown folder and proves it with Get Info
    // (the listing runs in the background): Ctrl+A, Ctrl+I until the item's
    // Info window shows, which Ctrl+W then closes; the folder's window is
    // active again afterwards.
    void select_only_item(const std::string& name, const std::string& window) {
        const std::string info = name + " Info";
        ASSERT_TRUE(wait_for(
            [&] {
                keys({"ctrl+a", "ctrl+i"});
                return wait_for([&] { return window_named(info); }, 3000);
            },
            60000))
            << "no \"" << info << "\" window";
        ASSERT_TRUE(wait_for([&] { return active_title() == info; }));
        keys({"ctrl+w"});
        ASSERT_TRUE(wait_for([&] { return !window_named(info); }));
        ASSERT_TRUE(wait_for([&] { return active_title() == window; })) << active_title();
    }
};

// No click first: the tab's keys act at once, the File menu opens with Alt+F
// and its New Folder item acts, and Ctrl+I opens Get Info on the folder.
TEST_F(X11Window, KeysAndMenuItemsActFromTheStart) {
    const std::string folder = dir_.mkdir("first-run");
    start_on(folder);
    keys({"ctrl+shift+n"});
    EXPECT_TRUE(wait_for([&] { return exists(folder + "/untitled folder"); }, 30000)) << "Ctrl+Shift+N made no folder";
    // File menu, second item (New Folder), as the keyboard reaches it.
    keys({"alt+f"});
    keys({"Down", "Return"});
    EXPECT_TRUE(wait_for([&] { return exists(folder + "/untitled folder 2"); }, 30000))
        << "the File menu's New Folder made no folder";
    // Get Info of the selection (the new folder).
    keys({"Escape"});  // leaves the rename field of the new folder
    keys({"ctrl+i"});
    EXPECT_TRUE(wait_for([&] { return window_named("untitled folder 2 Info"); }, 30000)) << "Ctrl+I opened no Get Info";
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// Opening a menu and closing it with Escape leaves the keys with the tab:
// Ctrl+1 and Ctrl+2 switch the view, as the saved folder view shows.
TEST_F(X11Window, AMenuClosedWithEscapeLeavesTheKeysWithTheTab) {
    const std::string folder = dir_.mkdir("views");
    dir_.write("views/note.txt", "text");
    start_on(folder);
    keys({"ctrl+1"});
    ASSERT_TRUE(wait_for([&] { return saved_view(folder) == "Icons"; }, 30000)) << "Ctrl+1 didn't switch the view";
    const struct {
        const char* how;
        QStringList open;
    } menus[] = {{"Alt+F", {"alt+f"}}, {"F10", {"F10"}}, {"Alt+V, Right", {"alt+v", "Right"}}};
    const char* views[] = {"List", "Icons"};
    int turn = 0;
    for (const auto& menu : menus) {
        SCOPED_TRACE(menu.how);
        keys(menu.open);
        keys({"Escape"});
        const char* want = views[turn++ % 2];
        keys({std::string(want) == "List" ? "ctrl+2" : "ctrl+1"});
        EXPECT_TRUE(wait_for([&] { return saved_view(folder) == want; }, 30000))
            << "after the menu closed the view is still " << saved_view(folder);
    }
    // A plain key after the menu closed moves in the tab (the menu bar would
    // open its menu again): Down selects the item, Ctrl+I shows its info.
    keys({"alt+f", "Escape", "Down", "ctrl+i"});
    EXPECT_TRUE(wait_for([&] { return window_named("note.txt Info"); }, 30000)) << "Down didn't reach the tab";
}

// Linux key habits reach their actions: Alt+Up opens the enclosing folder,
// Alt+Left, Backspace and the keyboard's Back key go back, Alt+Right and
// its Forward key forward, Delete moves the selected item to the Trash.
TEST_F(X11Window, LinuxKeyHabits) {
    const std::string parent = dir_.mkdir("parent-folder");
    const std::string folder = dir_.mkdir("parent-folder/child-folder");
    dir_.write("parent-folder/child-folder/old.txt", "old");
    start_on(folder);
    const struct {
        const char* key;
        const char* title;
    } steps[] = {
        {"alt+Up", "parent-folder"},   {"alt+Left", "child-folder"},     {"alt+Right", "parent-folder"},
        {"BackSpace", "child-folder"}, {"XF86Forward", "parent-folder"}, {"XF86Back", "child-folder"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        keys({step.key});
        EXPECT_TRUE(wait_for([&] { return active_title() == step.title; }, 30000)) << active_title();
    }
    select_only_item("old.txt", "child-folder");
    keys({"Delete"});
    EXPECT_TRUE(wait_for([&] { return !exists(folder + "/old.txt"); }, 30000)) << "Delete didn't move it away";
    EXPECT_TRUE(exists(parent));
}

// Ctrl+X then Ctrl+V in another folder moves the item (the cut leaves it in
// place until the paste); Ctrl+Q then ends the program, no window left open.
TEST_F(X11Window, CtrlXThenCtrlVMovesAndCtrlQQuits) {
    const std::string outer = dir_.mkdir("outer-folder");
    const std::string inner = dir_.mkdir("outer-folder/inner-folder");
    dir_.write("outer-folder/inner-folder/apple.txt", "apple");
    start_on(inner);
    select_only_item("apple.txt", "inner-folder");
    keys({"ctrl+x"});
    keys({"alt+Up"});
    ASSERT_TRUE(wait_for([&] { return active_title() == "outer-folder"; }, 30000)) << active_title();
    EXPECT_TRUE(exists(inner + "/apple.txt")) << "cutting alone moved it";
    keys({"ctrl+v"});
    EXPECT_TRUE(wait_for([&] { return exists(outer + "/apple.txt") && !exists(inner + "/apple.txt"); }, 30000))
        << "Ctrl+V didn't move the cut item";
    EXPECT_EQ(read(outer + "/apple.txt"), "apple");
    keys({"ctrl+q"});
    ASSERT_TRUE(app_.waitForFinished(30000)) << "Ctrl+Q left the program running";
    EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app_.exitCode(), 0);
}

// While the "already exists" prompt waits, the tab neither starts a second
// move nor goes to another folder; Return then answers Replace for the copy
// that asked.
TEST_F(X11Window, AWaitingConflictPromptBlocksItsTab) {
    const std::string top = dir_.mkdir("top");
    const std::string dest = dir_.mkdir("top/dest");
    const std::string src = dir_.mkdir("top/src");
    dir_.write("top/src/a.txt", "new");
    dir_.write("top/dest/a.txt", "old");
    start_on(src);
    select_only_item("a.txt", "src");
    keys({"ctrl+c"});
    keys({"ctrl+Up"});  // to "top"
    ASSERT_TRUE(wait_for([&] { return active_title() == "top"; }, 30000));
    // Type-to-select "dest" once listed, then open it.
    ASSERT_TRUE(wait_for(
        [&] {
            keys({"d", "e", "s", "t", "ctrl+Down"});
            return wait_for([&] { return active_title() == "dest"; }, 3000);
        },
        60000));
    keys({"ctrl+v"});                        // the copy asks: a.txt exists
    keys({"ctrl+alt+v"});                    // a second transfer, a move of the same item
    keys({"ctrl+bracketleft", "alt+Left"});  // back to "top"
    keys({"Return"});                        // Replace
    ASSERT_TRUE(wait_for([&] { return read(dest + "/a.txt") == "new"; }, 30000)) << "the prompt's copy didn't run";
    EXPECT_TRUE(exists(src + "/a.txt")) << "a second move ran";
    EXPECT_EQ(read(src + "/a.txt"), "new");
    EXPECT_EQ(active_title(), "dest") << "the tab left the folder its prompt asks about";
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// A copy to the other pane asks in the pane it came from; closing that pane
// with the dual-pane key while it asks copies nothing and says so on a
// notice card.
TEST_F(X11Window, ClosingThePaneThatAsksTellsThatNothingWasCopied) {
    dir_.mkdir("panes");
    const std::string dest = dir_.mkdir("panes/dest"), src = dir_.mkdir("panes/src");
    dir_.write("panes/src/a.txt", "new");
    dir_.write("panes/dest/a.txt", "old");
    dir_.write("data/settings.json", R"({"onboarded": true, "dual_pane": true})");
    start_on(src);  // both panes on src, the left one focused
    // The left pane goes to dest, the right one copies from src.
    keys({"alt+Up"});
    ASSERT_TRUE(wait_for([&] { return active_title() == "panes"; }, 30000)) << active_title();
    ASSERT_TRUE(wait_for(
        [&] {
            keys({"d", "e", "s", "t", "ctrl+Down"});
            return wait_for([&] { return active_title() == "dest"; }, 3000);
        },
        60000));
    keys({"Tab"});
    ASSERT_TRUE(wait_for([&] { return active_title() == "src"; }, 30000)) << active_title();
    select_only_item("a.txt", "src");
    keys({"F5"});          // asks in the right pane: a.txt exists in dest
    keys({"ctrl+alt+s"});  // the right pane closes while it asks
    EXPECT_TRUE(wait_for([&] { return window_named("Copying \u201ca.txt\u201d to \u201cdest\u201d"); }))
        << "no card says the copy didn't happen";
    EXPECT_TRUE(wait_for([&] { return active_title() == "dest"; })) << active_title();
    EXPECT_EQ(read(dest + "/a.txt"), "old");
    EXPECT_EQ(read(src + "/a.txt"), "new");
    EXPECT_FALSE(exists(dest + "/a 2.txt"));
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// The prompt for several taken names is answered by keys alone: Tab reaches
// "Apply to All", Space ticks it, Tab Tab and Space press Keep Both, which
// keeps every old file and brings each new one in beside it.
TEST_F(X11Window, ApplyToAllIsReachedByKeys) {
    const std::string dest = dir_.mkdir("keys-dest");
    const std::string src = dir_.mkdir("keys-dest/keys-src");
    dir_.write("keys-dest/keys-src/pear", "new");
    dir_.write("keys-dest/pear", "old");
    dir_.write("keys-dest/keys-src/plum", "new");
    dir_.write("keys-dest/plum", "old");
    start_on(src);
    // Both items chosen once listed: Ctrl+A, then Get Info shows each.
    ASSERT_TRUE(wait_for(
        [&] {
            keys({"ctrl+a", "ctrl+i"});
            return wait_for([&] { return window_named("pear Info") && window_named("plum Info"); }, 3000);
        },
        60000));
    for (int closed = 0; closed < 2; ++closed) {
        std::string info;
        ASSERT_TRUE(wait_for([&] {
            info = active_title();
            return info == "pear Info" || info == "plum Info";
        })) << active_title();
        keys({"ctrl+w"});
        ASSERT_TRUE(wait_for([&] { return !window_named(info); }));
    }
    ASSERT_TRUE(wait_for([&] { return active_title() == "keys-src"; })) << active_title();
    keys({"ctrl+c", "alt+Up"});
    ASSERT_TRUE(wait_for([&] { return active_title() == "keys-dest"; }, 30000)) << active_title();
    keys({"ctrl+v"});  // the prompt asks about "pear", with "Apply to All (2)"
    keys({"Tab", "space", "Tab", "Tab", "space"});
    EXPECT_TRUE(wait_for([&] { return read(dest + "/pear 2") == "new" && read(dest + "/plum 2") == "new"; }, 30000))
        << "Keep Both wasn't applied to both";
    EXPECT_EQ(read(dest + "/pear"), "old");
    EXPECT_EQ(read(dest + "/plum"), "old");
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// Return in the name field ends the rename, whatever the name: an emptied
// name or one already taken leaves the item as it was, and the keys typed
// next don't land in a name field opened again behind the user's back.
TEST_F(X11Window, ReturnInTheNameFieldEndsTheRename) {
    const std::string folder = dir_.mkdir("naming-twice");
    dir_.write("naming-twice/taken.txt", "t");
    dir_.write("naming-twice/plan.txt", "p");
    start_on(folder);
    const struct {
        const char* how;
        QStringList typed;
    } cases[] = {{"emptied", {"BackSpace"}}, {"taken", {"t", "a", "k", "e", "n", "period", "t", "x", "t"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // "plan.txt" chosen by its first letter once listed, as its Get Info shows.
        ASSERT_TRUE(wait_for(
            [&] {
                keys({"Escape", "p", "ctrl+i"});
                return wait_for([&] { return window_named("plan.txt Info"); }, 3000);
            },
            60000));
        ASSERT_TRUE(wait_for([&] { return active_title() == "plan.txt Info"; })) << active_title();
        keys({"ctrl+w"});
        ASSERT_TRUE(wait_for([&] { return active_title() == "naming-twice"; })) << active_title();
        keys({"F2", "ctrl+a"});
        keys(c.typed);
        keys({"Return"});
        // In the list "zz" chooses nothing and Return opens the name field
        // again; in a name field "zz" would be the new name, on disk within
        // moments.
        keys({"z", "z", "Return"});
        EXPECT_FALSE(wait_for([&] { return exists(folder + "/zz.txt"); }, 5000))
            << "the name field opened again and took the keys";
        EXPECT_TRUE(exists(folder + "/plan.txt"));
        EXPECT_EQ(read(folder + "/taken.txt"), "t");
        keys({"Escape"});  // leaves the name field Return opened in the list
        if (exists(folder + "/zz.txt"))
            std::filesystem::rename(folder + "/zz.txt", folder + "/plan.txt");
    }
}

// Every view edits names: New Folder opens the name editor in the Icons,
// List, Columns and Gallery views, the typed name is the folder's name (not
// type-to-select), and Ctrl+Z, Ctrl+Shift+Z, Ctrl+Z step through the rename.
// In the Icons view F2 renames the selected item too.
TEST_F(X11Window, EveryViewEditsTheNameOfANewFolder) {
    const std::string folder = dir_.mkdir("naming");
    dir_.write("naming/zeta.txt", "z");
    start_on(folder);
    const struct {
        const char* key;
        const char* view;
        const char* name;
    } views[] = {
        {"ctrl+1", "Icons", "made-icons"},
        {"ctrl+2", "List", "made-list"},
        {"ctrl+3", "Columns", "made-columns"},
        {"ctrl+4", "Gallery", "made-gallery"},
    };
    const std::string untitled = folder + "/untitled folder";
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        keys({v.key});
        ASSERT_TRUE(wait_for([&] { return saved_view(folder) == v.view; }, 30000)) << saved_view(folder);
        keys({"ctrl+shift+n"});
        ASSERT_TRUE(wait_for([&] { return exists(untitled); }, 30000)) << "New Folder made no folder";
        // The editor opens once the folder is listed; typing before that would
        // go to type-to-select, so wait a moment for the listing.
        QThread::msleep(1500);
        testing_support::xdotool({"type", "--delay", "40", v.name});
        keys({"Return"});
        const std::string named = folder + "/" + v.name;
        ASSERT_TRUE(wait_for([&] { return exists(named) && !exists(untitled); }, 30000))
            << "the typed name didn't reach a name editor";
        keys({"ctrl+z"});
        EXPECT_TRUE(wait_for([&] { return exists(untitled) && !exists(named); }, 30000)) << "Ctrl+Z: rename undone";
        keys({"ctrl+shift+z"});
        EXPECT_TRUE(wait_for([&] { return exists(named) && !exists(untitled); }, 30000)) << "Ctrl+Shift+Z: redone";
        keys({"ctrl+z", "ctrl+z"});
        ASSERT_TRUE(wait_for([&] { return !exists(named) && !exists(untitled); }, 30000))
            << "Ctrl+Z twice: the rename and then the empty new folder undone";
    }
    // F2 in the Icons view on the selected file.
    keys({"ctrl+1"});
    ASSERT_TRUE(wait_for([&] { return saved_view(folder) == "Icons"; }, 30000));
    keys({"z", "e", "t"});  // type-to-select the file
    QThread::msleep(800);
    keys({"F2"});
    QThread::msleep(800);
    testing_support::xdotool({"type", "--delay", "40", "eta"});
    keys({"Return"});
    EXPECT_TRUE(wait_for([&] { return exists(folder + "/eta.txt") && !exists(folder + "/zeta.txt"); }, 30000))
        << "F2 opened no name editor in the Icons view";
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// The sidebar by keys: Tab from the tab puts a ring on the row of the shown
// folder, arrows move it, Return opens the place and gives the keys back to
// the tab; the Menu key shows the row's menu, whose Remove from Sidebar
// (its last item) takes the favourite away.
TEST_F(X11Window, TheSidebarsRowsOpenAndShowTheirMenuByKeys) {
    const std::string home = dir_.mkdir("home");
    const std::string documents = dir_.mkdir("home/Documents");
    dir_.write("home/Documents/only.txt", "x");
    env_.insert("HOME", QString::fromStdString(home));
    env_.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.mkdir("config")));
    start_on(home);
    // Favorites: Recents, Documents, home, Trash; the ring starts on home.
    keys({"Tab", "Up", "Return"});
    ASSERT_TRUE(wait_for([&] { return active_title() == "Documents"; }, 30000))
        << "Tab, Up, Return didn't open Documents: " << active_title();
    // The keys are the tab's again: its only item is selected and shown by Get Info.
    select_only_item("only.txt", "Documents");
    keys({"Tab", "Down", "Return"});
    ASSERT_TRUE(wait_for([&] { return active_title() == "home"; }, 30000))
        << "the ring didn't start on Documents: " << active_title();
    keys({"Tab", "Up", "Menu"});
    QThread::msleep(800);
    keys({"Up", "Return"});
    EXPECT_TRUE(wait_for(
        [&] {
            const QJsonObject s =
                QJsonDocument::fromJson(QByteArray::fromStdString(read(data_dir() + "/settings.json"))).object();
            if (!s.value("favorites").isArray())
                return false;
            for (const auto& f : s.value("favorites").toArray()) {
                const QJsonValue path = f.isArray() ? f.toArray().at(0) : f.toObject().value("path");
                if (path.toString().toStdString() == documents)
                    return false;
            }
            return true;
        },
        30000))
        << "Remove from Sidebar by keys left Documents among the favourites: " << read(data_dir() + "/settings.json");
    EXPECT_EQ(active_title(), "home") << "a sidebar menu item opened something";
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// Quick Look steps through the list view from its own window: Space opens it
// on the selected file, Down and Up (handed on to the tab behind it) move the
// selection, and the window shows the newly selected file.
TEST_F(X11Window, UpAndDownInQuickLookStepThroughTheList) {
    const std::string folder = dir_.mkdir("looking");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        dir_.write(std::string("looking/") + name, name);
    start_on(folder);
    keys({"ctrl+1"});
    ASSERT_TRUE(wait_for([&] { return saved_view(folder) == "Icons"; }, 30000)) << saved_view(folder);
    keys({"ctrl+2"});
    ASSERT_TRUE(wait_for([&] { return saved_view(folder) == "List"; }, 30000)) << saved_view(folder);
    keys({"a"});  // type-to-select the first file
    ASSERT_TRUE(quick_look_on("a.txt")) << "Space opened no Quick Look on a.txt: " << active_title();
    const struct {
        const char* key;
        const char* shown;
    } steps[] = {{"Down", "b.txt"}, {"Down", "c.txt"}, {"Up", "b.txt"}};
    for (const auto& step : steps) {
        keys({step.key});
        EXPECT_TRUE(wait_for([&] { return active_title() == step.shown; }, 10000))
            << step.key << " in Quick Look showed " << active_title() << ", not " << step.shown;
    }
    keys({"space"});
    EXPECT_TRUE(wait_for([&] { return active_title() == "looking"; }, 10000)) << active_title();
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// Quick Look reads a large picture off the main thread: Ctrl+Q pressed in it
// while it reads one ends the program normally, the read stopped on the way.
TEST_F(X11Window, CtrlQWhileQuickLookReadsALargePictureEndsTheProgram) {
    const std::string folder = dir_.mkdir("large");
    for (const char* name : {"first.png", "second.png"})
        ASSERT_TRUE(testing_support::write_halves_png(folder + "/" + name, 8000, 8000, 8, PNG_COLOR_TYPE_RGB, Qt::red,
                                                      Qt::blue));
    start_on(folder);
    keys({"f"});  // type-to-select the first picture
    ASSERT_TRUE(quick_look_on("first.png")) << "Space opened no Quick Look on first.png: " << active_title();
    keys({"Down"});
    ASSERT_TRUE(wait_for([&] { return active_title() == "second.png"; }, 10000)) << active_title();
    keys({"ctrl+q"});
    ASSERT_TRUE(app_.waitForFinished(30000)) << "Ctrl+Q left the program running";
    EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app_.exitCode(), 0);
}

}  // namespace
