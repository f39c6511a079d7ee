// The clipboard bridge on a real X server (Qt's xcb platform): the change
// count follows other clients' copies and our own from its own thread, and a
// secret copy is cleared on time unless another client copied meanwhile.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "native/tl_pasteboard.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

class X11Pasteboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::shared().running())
            GTEST_SKIP() << XServer::shared().why();
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "Qt isn't on the X server";
        if (QStandardPaths::findExecutable("xclip").isEmpty())
            GTEST_SKIP() << "needs xclip";
    }
    void TearDown() override {
        for (auto& p : owners_)
            if (p->state() != QProcess::NotRunning)
                p->kill(), p->waitForFinished(5000);
    }

    // Another client copies `text` to CLIPBOARD (xclip keeps serving it in the
    // foreground until it loses the selection).
    void copy_elsewhere(const QString& text, const char* selection = "clipboard") {
        auto& p = owners_.emplace_back(std::make_unique<QProcess>());
        p->start("xclip", {"-quiet", "-selection", selection});
        ASSERT_TRUE(p->waitForStarted(10000));
        p->write(text.toUtf8());
        p->closeWriteChannel();
    }

    // What another client reads from CLIPBOARD. Runs while our event loop
    // turns, since we may be the owner that has to answer.
    static QString read_elsewhere() {
        QProcess p;
        p.start("xclip", {"-o", "-selection", "clipboard"});
        wait_for([&] { return p.state() == QProcess::NotRunning; }, 20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    static std::string text() {
        char* t = tl_clipboard_text();
        std::string out = t ? t : "";
        std::free(t);
        return out;
    }

    std::vector<std::unique_ptr<QProcess>> owners_;
};

TEST_F(X11Pasteboard, CountFollowsEveryOwnerOfTheClipboard) {
    // A worker reads the count without the main thread, which waits here.
    const int64_t start = std::async(std::launch::async, [] { return tl_pasteboard_count(); }).get();

    int qt_saw = 0;
    QObject scope;  // disconnects at the end of the test
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &scope,
                     [&](QClipboard::Mode mode) { qt_saw += mode == QClipboard::Clipboard; });
    copy_elsewhere("from another client");
    ASSERT_TRUE(wait_for([&] { return tl_pasteboard_count() > start; })) << "xclip's copy wasn't counted";
    EXPECT_TRUE(wait_for([&] { return text() == "from another client"; }));
    // Qt takes the server's time from the same event; a copy of ours made
    // with an older time would be refused by the server.
    ASSERT_TRUE(wait_for([&] { return qt_saw > 0; }));

    // Our own copy counts too, and another client reads it.
    int64_t before = tl_pasteboard_count();
    tl_copy_text("ours");
    EXPECT_TRUE(wait_for([&] { return tl_pasteboard_count() > before; })) << "our own copy wasn't counted";
    EXPECT_EQ(read_elsewhere(), "ours");

    // Every further change of owner counts once more.
    before = tl_pasteboard_count();
    copy_elsewhere("again");
    EXPECT_TRUE(wait_for([&] { return tl_pasteboard_count() > before; }));
    EXPECT_TRUE(wait_for([&] { return text() == "again"; }));

    // The owner going away empties the clipboard: a change as well.
    before = tl_pasteboard_count();
    owners_.back()->kill();
    owners_.back()->waitForFinished(5000);
    EXPECT_TRUE(wait_for([&] { return tl_pasteboard_count() > before; })) << "the owner's exit wasn't counted";
}

TEST_F(X11Pasteboard, SecretIsClearedUnlessAnotherClientCopied) {
    // Long enough for another client to start and read it on a busy machine.
    constexpr double kDelay = 5.0;
    tl_copy_secret("s3cret", kDelay);
    EXPECT_EQ(read_elsewhere(), "s3cret");
    EXPECT_TRUE(wait_for([&] { return text().empty(); })) << "the secret stayed on the clipboard";

    // The count follows the server's events, a moment after the copy: ours
    // is counted before the other client's is looked for.
    const int64_t start = tl_pasteboard_count();
    tl_copy_secret("s3cret", kDelay);
    const QDeadlineTimer past_delay(static_cast<int>(kDelay * 1000) + 1500);
    ASSERT_TRUE(wait_for([&] { return tl_pasteboard_count() > start; })) << "our own copy wasn't counted";
    const int64_t before = tl_pasteboard_count();
    copy_elsewhere("copied meanwhile");
    ASSERT_TRUE(wait_for([&] { return text() == "copied meanwhile"; }));
    EXPECT_TRUE(wait_for([&] { return tl_pasteboard_count() > before; })) << "the other client's copy wasn't counted";
    // Past the delay the other client's copy is still there.
    EXPECT_FALSE(wait_for([&] { return text() != "copied meanwhile"; }, static_cast<int>(past_delay.remainingTime())));
}

}  // namespace
