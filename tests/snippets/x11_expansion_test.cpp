// Snippet expansion as the application starts it, on a private X server with
// a window manager: a keyword typed with xdotool into another application's
// text field becomes the snippet's text with the caret at its mark, the
// clipboard holds the user's copy again afterwards and the clipboard history
// records neither. Typed into a field of this process, it stays as typed, and
// nowhere while the Snippets page's switch is off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "clips/history.h"
#include "clips/watch.h"
#include "kestrin/fs.h"
#include "native/tl_snippets.h"
#include "settings/global.h"
#include "settings_window/window_ui.h"
#include "snippets/expansion.h"
#include "support/wait_for.h"
#include "support/x_server.h"
#include "support/x_text_field.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

QString selection_elsewhere(const char* selection) {
    QProcess p;
    p.start("xclip", {"-o", "-selection", selection});
    wait_for([&] { return p.state() == QProcess::NotRunning; }, 20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString clipboard_elsewhere() {
    return selection_elsewhere("clipboard");
}

std::vector<clips::Clip> history_on_disk() {
    auto text = kestrin::fs::read_file(clips::index().string());
    return text.ok() ? clips::from_json(*text) : std::vector<clips::Clip>{};
}

class X11Expansion : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server";
        for (const char* tool : {"xdotool", "xclip"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        if (!settings::installed()) {
            settings::Settings s;
            s.snippets = {{"Signature", ";sig", "Best,{cursor} Ann"},
                          {"Empty", "", "never"},
                          {"Thanks", ";ty", "Thank you"},
                          {"Greeting", ";grüß", "Grüße"}};
            settings::install(s);
        }
        clips::init();
        snippets::init();
        ASSERT_TRUE(wait_for([] { return tl_snippets_watching() != 0; }, 20000));
        // Another application's field, where keywords expand.
        field_id_ = field_.start(X_TEXT_FIELD_HELPER, "snippet-target");
        ASSERT_FALSE(field_id_.isEmpty()) << "the other application's field didn't show";
        // Our own field, where they don't.
        edit_.setWindowTitle("our-own-field");
        edit_.resize(400, 40);
        edit_.show();
    }
    void focus_other_field() {
        ASSERT_TRUE(wait_for([&] {
            XServer::run("xdotool", {"windowactivate", field_id_});
            return wait_for([&] { return XServer::run("xdotool", {"getactivewindow"}).trimmed() == field_id_; }, 5000);
        }));
    }
    // Qt's focus alone can be stale (the other window's activation not read
    // yet): the server's active window must be ours too, or typed keys still
    // go to the other field.
    void focus_own_field() {
        const QString own = QString::number(edit_.window()->winId());
        ASSERT_TRUE(wait_for([&] {
            edit_.activateWindow();
            return wait_for(
                [&] {
                    return edit_.hasFocus() && XServer::run("xdotool", {"getactivewindow"}).trimmed() == own;
                },
                5000);
        }));
    }
    void TearDown() override {
        if (owner_ && owner_->state() != QProcess::NotRunning)
            owner_->kill(), owner_->waitForFinished(5000);
    }

    void copy_elsewhere(const QByteArray& text) {
        owner_ = std::make_unique<QProcess>();
        owner_->start("xclip", {"-quiet", "-selection", "clipboard"});
        ASSERT_TRUE(owner_->waitForStarted(10000));
        owner_->write(text);
        owner_->closeWriteChannel();
    }

    testing_support::TextField field_;
    QString field_id_;
    QLineEdit edit_;
    std::unique_ptr<QProcess> owner_;
};

TEST_F(X11Expansion, TypedKeywordBecomesTheTextAndTheClipboardComesBack) {
    focus_other_field();
    copy_elsewhere("the user's copy");
    ASSERT_TRUE(wait_for([] {
        auto list = history_on_disk();
        return !list.empty() && list.front().what == clips::What{clips::What::Text{"the user's copy"}};
    })) << "the watcher records the user's copy first";
    const std::size_t recorded = history_on_disk().size();
    // xclip copied, not the other application's field that was in front.
    EXPECT_NE(history_on_disk().front().app_path,
              std::filesystem::canonical(X_TEXT_FIELD_HELPER).string());

    XServer::run("xdotool", {"type", "--delay", "30", "Hi ;sig"});
    ASSERT_TRUE(wait_for([&] { return field_.text() == "Hi Best, Ann"; })) << field_.text().toStdString();
    EXPECT_TRUE(wait_for([&] { return field_.caret() == field_.text().size() - 4; }))
        << "the caret stands where the mark was, not at " << field_.caret();
    EXPECT_TRUE(wait_for([] { return clipboard_elsewhere() == "the user's copy"; }))
        << "the clipboard holds the user's copy again";

    // A later copy is still recorded; the snippet text and the restored copy never were.
    copy_elsewhere("a later copy");
    ASSERT_TRUE(wait_for([] {
        auto list = history_on_disk();
        return !list.empty() && list.front().what == clips::What{clips::What::Text{"a later copy"}};
    }));
    auto list = history_on_disk();
    EXPECT_EQ(list.size(), recorded + 1);
    for (const auto& clip : list)
        EXPECT_NE(clip.what, (clips::What{clips::What::Text{"Best, Ann"}}));
}

// The launcher's field is one of ours: ";sig" typed there is a search, not
// a keyword. Expansions run one after another, so once the keyword typed
// next into the other application's field has expanded, one for our field
// would have run too.
TEST_F(X11Expansion, KeywordTypedIntoOurOwnWindowStaysAsTyped) {
    focus_own_field();
    XServer::run("xdotool", {"type", "--delay", "30", "Hi ;sig"});
    ASSERT_TRUE(wait_for([&] { return edit_.text() == "Hi ;sig"; })) << edit_.text().toStdString();
    // An expansion here would come within a moment (it does below in the other field).
    EXPECT_FALSE(wait_for([&] { return edit_.text() != "Hi ;sig"; }, 3000)) << edit_.text().toStdString();

    focus_other_field();
    XServer::run("xdotool", {"type", "--delay", "30", "Hi ;sig"});
    ASSERT_TRUE(wait_for([&] { return field_.text() == "Hi Best, Ann"; })) << field_.text().toStdString();
    // The caret's Left presses come last.
    ASSERT_TRUE(wait_for([&] { return field_.caret() == field_.text().size() - 4; })) << field_.caret();
    EXPECT_EQ(edit_.text(), "Hi ;sig");

    // A keyword begun in our field and finished in the other is no keyword either.
    focus_own_field();
    XServer::run("xdotool", {"type", "--delay", "30", " ;s"});
    ASSERT_TRUE(wait_for([&] { return edit_.text() == "Hi ;sig ;s"; })) << edit_.text().toStdString();
    focus_other_field();
    XServer::run("xdotool", {"key", "End"});
    XServer::run("xdotool", {"type", "--delay", "30", "ig ;sig"});
    EXPECT_TRUE(wait_for([&] { return field_.text() == "Hi Best, Annig Best, Ann"; })) << field_.text().toStdString();
}

// Typing goes on after the keyword while the expansion is still to come:
// what was typed after it stays, after the snippet's text, in the order typed.
// Here the application is busy (its main thread waits for xdotool), so the
// whole sentence is typed before the expansion starts.
TEST_F(X11Expansion, TextTypedAfterTheKeywordWhileTheAppIsBusyStaysInOrder) {
    focus_other_field();
    XServer::run("xdotool", {"type", "--delay", "30", "Hi ;ty and more"});
    ASSERT_TRUE(wait_for([&] { return field_.text() == "Hi Thank you and more"; })) << field_.text().toStdString();
    EXPECT_TRUE(wait_for([&] { return field_.caret() == field_.text().size(); })) << field_.caret();
    // Nothing more comes: the text stays as it is.
    EXPECT_FALSE(wait_for([&] { return field_.text() != "Hi Thank you and more"; }, 1500))
        << field_.text().toStdString();

    // With a caret mark the caret goes to the mark, before what was typed after.
    XServer::run("xdotool", {"type", "--delay", "30", " ;sig ok"});
    ASSERT_TRUE(wait_for([&] { return field_.text() == "Hi Thank you and more Best, Ann ok"; }))
        << field_.text().toStdString();
    EXPECT_TRUE(wait_for([&] { return field_.caret() == field_.text().size() - 7; })) << field_.caret();
}

// The Snippets page's switch: off, a keyword typed elsewhere stays as typed;
// on again, the next one expands. Expansions run in order, so once the later
// keyword has expanded the earlier one would have too.
TEST_F(X11Expansion, TheSnippetsPageSwitchTurnsExpansionOffAndOn) {
    auto flip = [] {
        settings_window::SettingsWindow* w = settings_window::open_on(3);
        w->render();
        QWidget* expand = w->findChild<QWidget*>("expand");
        ASSERT_NE(expand, nullptr);
        QTest::mouseClick(expand, Qt::LeftButton, {}, expand->rect().center());
        w->close();
        ASSERT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
    };
    flip();
    ASSERT_FALSE(settings::current().snippet_expansion);
    // The watcher follows the setting once the main thread gets to it.
    ASSERT_TRUE(wait_for([] { return tl_snippets_watching() == 0; }));
    focus_other_field();
    XServer::run("xdotool", {"type", "--delay", "30", "Hi ;ty"});
    ASSERT_TRUE(wait_for([&] { return field_.text() == "Hi ;ty"; })) << field_.text().toStdString();

    flip();
    ASSERT_TRUE(settings::current().snippet_expansion);
    ASSERT_TRUE(wait_for([] { return tl_snippets_watching() != 0; }));
    focus_other_field();
    XServer::run("xdotool", {"key", "End"});
    XServer::run("xdotool", {"type", "--delay", "30", " ;ty"});
    EXPECT_TRUE(wait_for([&] { return field_.text() == "Hi ;ty Thank you"; })) << field_.text().toStdString();
}

// Typing that goes on while the keyword is being erased: every key typed
// after the keyword ends up after the snippet's text, in order.
TEST_F(X11Expansion, TypingOnDuringTheExpansionLosesNothing) {
    focus_other_field();
    QProcess typist;
    typist.start("xdotool", {"type", "--delay", "45", "Hi ;ty and then some more words"});
    ASSERT_TRUE(typist.waitForStarted(10000));
    ASSERT_TRUE(wait_for([&] { return typist.state() == QProcess::NotRunning; }, 30000));
    EXPECT_TRUE(wait_for([&] { return field_.text() == "Hi Thank you and then some more words"; }))
        << field_.text().toStdString();
}

// Terminals with a paste key of their own get it, also in the first window
// that opened after the start: a keyword typed into xterm becomes the text
// through Shift+Insert (of PRIMARY), into rxvt-unicode through Ctrl+Alt+V,
// where Ctrl+V or Ctrl+Shift+V would send a control character. What the
// program inside reads is kept byte by byte; the terminal's erase keys (DEL,
// or BS) take back the keyword. The text selected in another program is
// selected again afterwards.
TEST_F(X11Expansion, KeywordsExpandInTerminalsWithPasteKeysOfTheirOwn) {
    const auto erased = [](const std::string& bytes) {
        std::string line;
        for (char c : bytes) {
            if (c == '\x7f' || c == '\b') {
                if (!line.empty())
                    line.pop_back();
            } else {
                line += c;
            }
        }
        return line;
    };
    for (const char* name : {"xterm", "urxvt"}) {
        SCOPED_TRACE(name);
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) {
            ADD_FAILURE() << "needs " << name;
            continue;
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString typed = dir.filePath("typed");
        const QString title = QString("expand-in-%1").arg(name);
        QProcess term;
        term.start(program, {"-title", title, "-e", "sh", "-c", "stty -icanon -echo; exec cat > \"$0\"", typed});
        ASSERT_TRUE(term.waitForStarted(30000));
        QString window;
        ASSERT_TRUE(wait_for([&] {
            window = XServer::run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).trimmed();
            return !window.isEmpty() && QFile::exists(typed);
        })) << "the terminal didn't show";
        ASSERT_TRUE(wait_for([&] {
            XServer::run("xdotool", {"windowactivate", window});
            return wait_for([&] { return XServer::run("xdotool", {"getactivewindow"}).trimmed() == window; }, 5000);
        })) << "the terminal didn't come to the front";

        QProcess selection;
        selection.start("xclip", {"-quiet", "-selection", "primary"});
        ASSERT_TRUE(selection.waitForStarted(10000));
        selection.write("selected elsewhere");
        selection.closeWriteChannel();
        ASSERT_TRUE(wait_for([&] { return selection_elsewhere("primary") == "selected elsewhere"; }));

        XServer::run("xdotool", {"type", "--delay", "30", "Hi ;ty"});
        const auto got = [&] {
            QFile file(typed);
            return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
        };
        EXPECT_TRUE(wait_for([&] { return erased(got()) == "Hi Thank you"; })) << got();
        EXPECT_TRUE(wait_for([&] { return selection_elsewhere("primary") == "selected elsewhere"; }))
            << selection_elsewhere("primary").toStdString();
        term.kill();
        term.waitForFinished(5000);
        if (selection.state() != QProcess::NotRunning) {
            selection.kill();
            selection.waitForFinished(5000);
        }
    }
}

// The layout is the one the user types with, also after it changed while
// the application runs: the same keys give other characters under another
// layout (";" is Shift+comma in German, the German "y" is the US "z"), and
// a keyword may hold letters only some layouts have.
TEST_F(X11Expansion, KeywordsExpandInTheLayoutSetWhileRunning) {
    if (QStandardPaths::findExecutable("setxkbmap").isEmpty())
        GTEST_SKIP() << "needs setxkbmap";
    const QString query = XServer::run("setxkbmap", {"-query"});
    const QRegularExpressionMatch before = QRegularExpression("layout:\\s*(\\S+)").match(query);
    const QString layout_before = before.hasMatch() ? before.captured(1) : "us";
    struct Back {
        QString layout;
        ~Back() { XServer::run("setxkbmap", {"-layout", layout}); }
    } back{layout_before};

    struct Case {
        const char* layout;
        const char* typed;
        const char* becomes;
    };
    const Case cases[] = {
        {"de", " ;ty", " Thank you"},
        {"de", " ;grüß", " Grüße"},
        {"fr", " ;ty", " Thank you"},
        {"us", " ;ty", " Thank you"},
    };
    focus_other_field();
    XServer::run("xdotool", {"type", "--delay", "30", "Hi"});
    QString expected = "Hi";
    ASSERT_TRUE(wait_for([&] { return field_.text() == expected; })) << field_.text().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + c.typed);
        XServer::run("setxkbmap", {"-layout", c.layout});
        XServer::run("xdotool", {"type", "--delay", "30", QString::fromUtf8(c.typed)});
        expected += QString::fromUtf8(c.becomes);
        EXPECT_TRUE(wait_for([&] { return field_.text() == expected; })) << field_.text().toStdString();
        expected = field_.text();
    }
}

}  // namespace
