// Snippet expansion as the application starts it, on a private X server with
// a window manager: a keyword typed with xdotool into a text field becomes
// the snippet's text with the caret at its mark, the clipboard holds the
// user's copy again afterwards and the clipboard history records neither.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <memory>

#include "clips/history.h"
#include "clips/watch.h"
#include "kestrin/fs.h"
#include "native/tl_snippets.h"
#include "settings/global.h"
#include "snippets/expansion.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

QString clipboard_elsewhere() {
    QProcess p;
    p.start("xclip", {"-o", "-selection", "clipboard"});
    wait_for([&] { return p.state() == QProcess::NotRunning; }, 20000);
    return QString::fromUtf8(p.readAllStandardOutput());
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
            s.snippets = {{"Signature", ";sig", "Best,{cursor} Ann"}, {"Empty", "", "never"}};
            settings::install(s);
        }
        clips::init();
        snippets::init();
        ASSERT_TRUE(wait_for([] { return tl_snippets_watching() != 0; }, 20000));
        edit_.setWindowTitle("snippet-target");
        edit_.resize(400, 40);
        edit_.show();
        edit_.activateWindow();
        ASSERT_TRUE(wait_for([&] { return edit_.hasFocus(); }, 20000));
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

    QLineEdit edit_;
    std::unique_ptr<QProcess> owner_;
};

TEST_F(X11Expansion, TypedKeywordBecomesTheTextAndTheClipboardComesBack) {
    copy_elsewhere("the user's copy");
    ASSERT_TRUE(wait_for([] {
        auto list = history_on_disk();
        return !list.empty() && list.front().what == clips::What{clips::What::Text{"the user's copy"}};
    })) << "the watcher records the user's copy first";
    const std::size_t recorded = history_on_disk().size();
    // Our text field was the active window when xclip copied.
    EXPECT_EQ(history_on_disk().front().app_path, std::filesystem::read_symlink("/proc/self/exe").string());

    XServer::run("xdotool", {"type", "--delay", "30", "Hi ;sig"});
    ASSERT_TRUE(wait_for([&] { return edit_.text() == "Hi Best, Ann"; })) << edit_.text().toStdString();
    EXPECT_TRUE(wait_for([&] { return edit_.cursorPosition() == edit_.text().size() - 4; }))
        << "the caret stands where the mark was, not at " << edit_.cursorPosition();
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

}  // namespace
