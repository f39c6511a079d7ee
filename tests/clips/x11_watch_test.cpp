// The clipboard watcher as the application starts it (clips::init), on a
// private X server: other clients' copies (xclip) reach history.json, text
// and images alike, and copies while the history is off don't.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

#include "clips/history.h"
#include "clips/recording.h"
#include "clips/watch.h"
#include "kestrin/fs.h"
#include "native/tl_pasteboard.h"
#include "settings/global.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

class X11ClipboardWatch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::shared().running())
            GTEST_SKIP() << XServer::shared().why();
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "Qt isn't on the X server";
        if (QStandardPaths::findExecutable("xclip").isEmpty())
            GTEST_SKIP() << "needs xclip";
        if (!settings::installed())
            settings::install(settings::Settings{});
        static bool first = true;
        if (std::exchange(first, false)) {
            // A picture kept before, readable by others, as the watcher starts.
            const auto folder = clips::index().parent_path();
            std::filesystem::create_directories(folder);
            std::ofstream(folder / kOlderPicture) << "older picture";
            std::filesystem::permissions(folder / kOlderPicture, std::filesystem::perms(0644));
        }
        clips::init();
    }
    static constexpr const char* kOlderPicture = "00000000000000aa.png";
    void TearDown() override {
        for (auto& p : owners_)
            if (p->state() != QProcess::NotRunning)
                p->kill(), p->waitForFinished(5000);
    }

    void copy_elsewhere(const QByteArray& bytes, const QString& type = {}) {
        auto& p = owners_.emplace_back(std::make_unique<QProcess>());
        QStringList args = {"-quiet", "-selection", "clipboard"};
        if (!type.isEmpty())
            args << "-t" << type;
        p->start("xclip", args);
        ASSERT_TRUE(p->waitForStarted(10000));
        p->write(bytes);
        p->closeWriteChannel();
    }

    static std::vector<clips::Clip> on_disk() {
        auto text = kestrin::fs::read_file(clips::index().string());
        return text.ok() ? clips::from_json(*text) : std::vector<clips::Clip>{};
    }

    static bool newest_is(const clips::What& what) {
        auto list = on_disk();
        return !list.empty() && list.front().what == what;
    }

    std::vector<std::unique_ptr<QProcess>> owners_;
};

TEST_F(X11ClipboardWatch, TextAndImagesCopiedElsewhereReachTheFile) {
    copy_elsewhere("copied by xclip");
    ASSERT_TRUE(wait_for([] { return newest_is(clips::What{clips::What::Text{"copied by xclip"}}); }));

    copy_elsewhere("  https://example.org/page  ");
    ASSERT_TRUE(wait_for([] { return newest_is(clips::What{clips::What::Link{"https://example.org/page"}}); }));

    QImage image(5, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    testing_support::TempDir tmp;
    const QString png = QString::fromStdString(tmp / "red.png");
    ASSERT_TRUE(image.save(png, "PNG"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    copy_elsewhere(file.readAll(), "image/png");
    ASSERT_TRUE(wait_for([] {
        auto list = on_disk();
        return !list.empty() && std::holds_alternative<clips::What::Image>(list.front().what.value);
    }));
    const auto clip = on_disk().front();
    const auto& recorded = std::get<clips::What::Image>(clip.what.value);
    EXPECT_EQ(recorded.w, 5u);
    EXPECT_EQ(recorded.h, 4u);
    auto bytes = kestrin::fs::read_file(clips::image(clip)->string());
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(clips::fnv1a(*bytes), recorded.hash);
    EXPECT_EQ(QImage(QString::fromStdString(clips::image(clip)->string())).size(), QSize(5, 4));
}

// What the user copied stays theirs: every file of the history, pictures
// written now and those kept from before, is readable by the owner only.
TEST_F(X11ClipboardWatch, EveryFileOfTheHistoryIsTheOwnersAlone) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    copy_elsewhere(png, "image/png");
    ASSERT_TRUE(wait_for([] {
        auto list = on_disk();
        return !list.empty() && std::holds_alternative<clips::What::Image>(list.front().what.value);
    }));
    const auto folder = clips::index().parent_path();
    std::vector<std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        seen.push_back(entry.path().filename().string());
        EXPECT_EQ(entry.status().permissions(), std::filesystem::perms(0600)) << entry.path();
    }
    const auto copied = on_disk().front();
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::get<clips::What::Image>(copied.what.value).file), seen.end());
    // The picture is the owner's from its first byte, not opened up to others
    // until the history moves it in.
    const auto taken = folder.parent_path() / "taken.png";
    ASSERT_TRUE(wait_for([&] {
        char* json = tl_pasteboard_take(taken.c_str());
        const bool image = json && std::string_view(json).find("\"image\":true") != std::string_view::npos;
        std::free(json);
        return image;
    }));
    EXPECT_EQ(std::filesystem::status(taken).permissions(), std::filesystem::perms(0600));
    std::filesystem::remove(taken);
    EXPECT_NE(std::find(seen.begin(), seen.end(), kOlderPicture), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "history.json"), seen.end());
}

// The clip names the program that copied, found from the clipboard's owner,
// not the window in front: xclip (no window of its own) names nobody while
// our window is active; our own copy names this program.
TEST_F(X11ClipboardWatch, NamesTheProgramThatCopiedNotTheWindowInFront) {
    QWidget front;
    front.setWindowTitle("in-front");
    front.resize(200, 100);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeWindow() == &front; }));

    copy_elsewhere("from xclip, ours in front");
    ASSERT_TRUE(wait_for([] { return newest_is(clips::What{clips::What::Text{"from xclip, ours in front"}}); }));
    EXPECT_FALSE(on_disk().front().app.has_value()) << *on_disk().front().app;

    QGuiApplication::clipboard()->setText("copied here");
    ASSERT_TRUE(wait_for([] { return newest_is(clips::What{clips::What::Text{"copied here"}}); }));
    // A copy from this program names it as the program names itself.
    const auto ours = on_disk().front();
    ASSERT_TRUE(ours.app.has_value());
    EXPECT_EQ(*ours.app, "Tolvane");
}

// A copy elsewhere is told both by the X server and by Qt: it is read once
// and written to the history's file once.
TEST_F(X11ClipboardWatch, EachCopyElsewhereIsOneWriteOfTheFile) {
    copy_elsewhere("copied before");
    ASSERT_TRUE(wait_for([] { return newest_is(clips::What{clips::What::Text{"copied before"}}); }));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, clips::index().parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    for (const char* text : {"copied once", "copied again"}) {
        copy_elsewhere(text);
        ASSERT_TRUE(wait_for([&] { return newest_is(clips::What{clips::What::Text{text}}); })) << text;
    }
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && std::string_view(event->name) == clips::index().filename().string())
                ++writes;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    EXPECT_EQ(writes, 2);
}

TEST_F(X11ClipboardWatch, CopiesWhileTheHistoryIsOffAreNotRecordedUntilItIsOn) {
    settings::update([](settings::Settings& s) { s.clipboard_history = false; });
    ASSERT_TRUE(wait_for([] { return !clips::ENABLED.load(); }));
    const std::size_t before = on_disk().size();
    const std::int64_t count = clips::SEEN.load();
    const std::int64_t changes = tl_pasteboard_count();
    copy_elsewhere("while off");
    ASSERT_TRUE(wait_for([&] { return tl_pasteboard_count() > changes; }));
    EXPECT_EQ(on_disk().size(), before);
    EXPECT_EQ(clips::SEEN.load(), count) << "SEEN stays while off";
    settings::update([](settings::Settings& s) { s.clipboard_history = true; });
    EXPECT_TRUE(wait_for([] { return newest_is(clips::What{clips::What::Text{"while off"}}); }))
        << "switching on records what changed meanwhile";
}

}  // namespace
