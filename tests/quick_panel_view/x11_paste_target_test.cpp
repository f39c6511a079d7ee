// The launcher over another application's window, on a private X server with
// openbox, wired as the application wires it: a snippet is found by its name,
// and the footer names the application it pastes into as the desktop does
// (the Name of the desktop entry the window's application id points to); a
// clip chosen with Enter is pasted with the keys the window in front pastes
// with.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "clips/history.h"
#include "native/tl_x11.h"
#include "quick_panel/open_ui.h"
#include "quick_panel/panel_ui.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "search/search.h"
#include "settings/global.h"
#include "support/wait_for.h"
#include "support/x_server.h"
#include "support/x_text_field.h"

namespace quick_panel {
namespace {

using testing_support::wait_for;
using testing_support::XServer;

PanelView* view() {
    QWidget* w = panel_window();
    return w ? w->findChild<PanelView*>() : nullptr;
}

// Starts `program` showing a window titled `title` and makes it the active one.
QString start_front_window(QProcess& process, const QString& program, const QString& title) {
    process.start(program, {title});
    if (!process.waitForStarted(30000))
        return {};
    QString window;
    if (!wait_for([&] {
            window = XServer::run("xdotool", {"search", "--name", "^" + title + "$"}).trimmed();
            return !window.isEmpty();
        }))
        return {};
    return window;
}

bool activate(const QString& window, const QProcess& process) {
    return wait_for(
        [&] {
            XServer::run("xdotool", {"windowactivate", window});
            return tl_front_pid() == static_cast<std::int32_t>(process.processId());
        },
        30000);
}

// The launcher's ports as the application installs them, with a search
// handle that has no index.
void install_app_ports() {
    set_ports([] {
        Ports p = app_ports(nullptr, nullptr);
        set_producer_ports(p);
        p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
        p.produce = [real = p.produce](std::string q, Mode m, const search::Search*, Extra e,
                                       const ui::StopFlag& stop) { return real(std::move(q), m, nullptr, std::move(e), stop); };
        return p;
    });
}

// Opens the panel over the front window, finds a snippet by its name and
// gives the footer's first text; the panel is closed again.
std::string footer_for_snippet() {
    settings::Settings s = settings::installed() ? settings::current() : settings::Settings{};
    s.snippets = {{"Office Address", ";addr", "1 Quay Street"}};
    s.paste_on_return = true;
    settings::install(s);
    install_app_ports();
    open(std::nullopt, 0);
    if (!wait_for([] { return view() != nullptr; }))
        return "(no panel)";
    QTest::keyClicks(view()->field(), "office address");
    auto snippet_selected = [] {
        const QuickPanel* panel = view()->panel();
        if (panel->selected >= panel->items.size())
            return false;
        const auto* c = panel->items[panel->selected].as<Item::Command>();
        return c && c->command.title == "Office Address" && c->command.run.as<commands::Run::Snippet>();
    };
    std::string footer = wait_for(snippet_selected) ? view()->footer_texts().first.toStdString() : "(no snippet row)";
    open(std::nullopt, 0);  // toggles it away
    wait_for([] { return panel_window() == nullptr; });
    return footer;
}

TEST(X11PasteTarget, ASnippetFoundByNameIsPastedIntoTheAppTheDesktopNames) {
    if (!XServer::shared(true).running())
        GTEST_SKIP() << XServer::shared(true).why();
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(apps);
    std::ofstream(apps + "/org.example.Writer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Text Writer\nExec=flatpak run org.example.Writer\n";
    QProcess writer;
    const QString window = start_front_window(writer, X_WINDOW_HELPER, "writer-window");
    ASSERT_FALSE(window.isEmpty()) << "the window didn't show";
    // As GTK marks its windows.
    XServer::run("xprop", {"-id", window, "-f", "_GTK_APPLICATION_ID", "8u", "-set", "_GTK_APPLICATION_ID",
                           "org.example.Writer"});
    ASSERT_TRUE(activate(window, writer));

    EXPECT_EQ(footer_for_snippet(), "Paste to Text Writer");

    writer.kill();
    writer.waitForFinished(10000);
    std::filesystem::remove(apps + "/org.example.Writer.desktop");
}

// A program without a desktop entry is named by its whole file name, though
// the kernel keeps only 15 bytes of a process's name: started from its own
// file, or through a link of another name.
TEST(X11PasteTarget, AProgramWithoutAnEntryIsNamedWhole) {
    if (!XServer::shared(true).running())
        GTEST_SKIP() << XServer::shared(true).why();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("harbour-ledger-notebook");
    ASSERT_TRUE(QFile::copy(X_WINDOW_HELPER, copy));
    const QString link = dir.filePath("tide-tables-and-almanac");
    ASSERT_TRUE(QFile::link(copy, link));
    struct Case {
        const char* what;
        QString program;
        std::string shown;
    };
    const Case cases[] = {
        {"its own file", copy, "harbour-ledger-notebook"},
        {"a link", link, "tide-tables-and-almanac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess program;
        const QString window = start_front_window(program, c.program, "long-named-window");
        ASSERT_FALSE(window.isEmpty()) << "the window didn't show";
        ASSERT_TRUE(activate(window, program));
        EXPECT_EQ(footer_for_snippet(), "Paste to " + c.shown);
        program.kill();
        program.waitForFinished(10000);
        wait_for([] {
            return XServer::run("xdotool", {"search", "--name", "^long-named-window$"}).trimmed().isEmpty();
        });
    }
}

// Over a window of this program the footer names the application as it
// names itself, whether a desktop entry for it is installed or not; its
// program file's name is no name to show.
TEST(X11PasteTarget, ThisProgramsOwnWindowIsNamedAsTheApplication) {
    if (!XServer::shared(true).running())
        GTEST_SKIP() << XServer::shared(true).why();
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(apps);
    const std::string entry = apps + "/org.tolvane.Tolvane.desktop";
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    QWidget own;
    own.setWindowTitle("own-window");
    own.resize(320, 200);
    own.show();
    QString window;
    ASSERT_TRUE(wait_for([&] {
        window = XServer::run("xdotool", {"search", "--name", "^own-window$"}).trimmed();
        return !window.isEmpty();
    })) << "the window didn't show";
    struct Case {
        const char* what;
        std::optional<std::string> entry_text;
    };
    const Case cases[] = {
        {"no desktop entry", std::nullopt},
        {"an installed entry", "[Desktop Entry]\nType=Application\nName=Tolvane\nExec=" + program + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(entry);
        if (c.entry_text)
            std::ofstream(entry) << *c.entry_text;
        ASSERT_TRUE(wait_for([&] {
            XServer::run("xdotool", {"windowactivate", window});
            return tl_front_pid() == static_cast<std::int32_t>(QCoreApplication::applicationPid());
        })) << "our window didn't come to the front";
        EXPECT_EQ(footer_for_snippet(), "Paste to Tolvane");
    }
    std::filesystem::remove(entry);
}

// Opens the clipboard history over the front window with `text` as its only
// clip and presses Enter on it.
void paste_clip(const std::string& text) {
    clips::Clip clip;
    clip.id = 7, clip.at = 7, clip.what = clips::What{clips::What::Text{text}};
    clips::history().change([&](std::vector<clips::Clip>& list) {
        list = {clip};
        return true;
    });
    settings::Settings s = settings::installed() ? settings::current() : settings::Settings{};
    s.paste_on_return = true;
    settings::install(s);
    install_app_ports();
    open(std::nullopt, static_cast<std::uint8_t>(Mode::Clipboard));
    ASSERT_TRUE(wait_for([] { return view() != nullptr; }));
    ASSERT_TRUE(wait_for([&] {
        const QuickPanel* panel = view()->panel();
        if (panel->selected >= panel->items.size())
            return false;
        const auto* row = panel->items[panel->selected].as<Item::Clip>();
        return row && row->clip.id == 7;
    })) << "the clip isn't the selected row";
    QTest::keyClick(view()->field(), Qt::Key_Return);
}

// Enter on a clip pastes it into the window that had the focus: with Ctrl+V
// into a text field, with Ctrl+Shift+V into a terminal emulator (known by its
// window class), where Ctrl+V is a key of the program inside.
TEST(X11PasteTarget, AChosenClipIsPastedWithTheKeysOfTheWindowInFront) {
    if (!XServer::shared(true).running())
        GTEST_SKIP() << XServer::shared(true).why();
    struct Case {
        const char* what;
        QStringList arguments;
        std::string text;
    };
    const Case cases[] = {
        {"a text field", {}, "clip for the field"},
        {"a terminal", {"--terminal", "-name", "kitty"}, "clip for the terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TextField field;
        const QString window = field.start(X_TEXT_FIELD_HELPER, "paste-field", c.arguments);
        ASSERT_FALSE(window.isEmpty()) << "the field didn't show";
        ASSERT_TRUE(wait_for([&] {
            XServer::run("xdotool", {"windowactivate", window});
            return XServer::run("xdotool", {"getactivewindow"}).trimmed() == window;
        })) << "the field didn't come to the front";

        ASSERT_NO_FATAL_FAILURE(paste_clip(c.text));
        EXPECT_TRUE(wait_for([&] { return field.text() == QString::fromStdString(c.text); }))
            << field.text().toStdString();
        wait_for([] { return panel_window() == nullptr; });
    }
}

// PRIMARY as another client gives it; empty when no client has it. The
// events go on meanwhile: this process may be the one to answer.
QString primary_elsewhere() {
    QProcess p;
    p.start("xclip", {"-o", "-selection", "primary"});
    wait_for([&] { return p.state() == QProcess::NotRunning; }, 20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Terminals with keys of their own: xterm has no key that pastes the
// clipboard, so a clip chosen over it is pasted with Shift+Insert, which
// pastes PRIMARY, where it is put as well; rxvt-unicode pastes the clipboard
// with Ctrl+Alt+V, while its Ctrl+Shift+V sends a control character. What
// was selected before (in another program, or nothing) is selected again
// after the paste.
TEST(X11PasteTarget, AChosenClipIsPastedIntoTerminalsWithKeysOfTheirOwn) {
    if (!XServer::shared(true).running())
        GTEST_SKIP() << XServer::shared(true).why();
    const struct {
        const char* program;
        const char* title;
        std::string text;
        const char* selected;  // PRIMARY's text before, in another program; none: nothing selected
    } cases[] = {
        {"xterm", "paste-xterm", "clip for xterm", "the user's selection"},
        {"xterm", "paste-xterm-2", "another clip for xterm", nullptr},
        {"urxvt", "paste-urxvt", "clip for urxvt", "a selection left alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString program = QStandardPaths::findExecutable(c.program);
        if (program.isEmpty()) {
            ADD_FAILURE() << "needs " << c.program;
            continue;
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString typed = dir.filePath("typed");
        QProcess term;
        // What reaches the program inside, byte by byte, is kept in a file.
        term.start(program, {"-title", c.title, "-e", "sh", "-c", "stty -icanon -echo; exec cat > \"$0\"", typed});
        ASSERT_TRUE(term.waitForStarted(30000));
        QString window;
        ASSERT_TRUE(wait_for([&] {
            window =
                XServer::run("xdotool", {"search", "--onlyvisible", "--name", QString("^%1$").arg(c.title)}).trimmed();
            return !window.isEmpty() && QFile::exists(typed);
        })) << "the terminal didn't show";
        ASSERT_TRUE(activate(window, term)) << "the terminal didn't come to the front";

        QProcess selection;
        if (c.selected) {
            selection.start("xclip", {"-quiet", "-selection", "primary"});
            ASSERT_TRUE(selection.waitForStarted(10000));
            selection.write(c.selected);
            selection.closeWriteChannel();
            ASSERT_TRUE(wait_for([&] { return primary_elsewhere() == c.selected; }));
        } else {
            QGuiApplication::clipboard()->clear(QClipboard::Selection);
            ASSERT_TRUE(wait_for([&] { return primary_elsewhere().isEmpty(); }));
        }

        ASSERT_NO_FATAL_FAILURE(paste_clip(c.text));
        const auto got = [&] {
            QFile file(typed);
            return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
        };
        EXPECT_TRUE(wait_for([&] { return got() == c.text; })) << got();
        const QString selected_again = c.selected ? QString(c.selected) : QString();
        EXPECT_TRUE(wait_for([&] { return primary_elsewhere() == selected_again; }))
            << primary_elsewhere().toStdString();
        wait_for([] { return panel_window() == nullptr; });
        term.kill();
        term.waitForFinished(5000);
        if (selection.state() != QProcess::NotRunning) {
            selection.kill();
            selection.waitForFinished(5000);
        }
    }
}

}  // namespace
}  // namespace quick_panel
