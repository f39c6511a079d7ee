// The item preview window as the tabs' preview port: what it shows for
// images, PDFs, text and other files, stepping and closing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser_window/browser_window.h"
#include "browser_window/preview_window.h"
#include "finder/finder.h"
#include "macos/devices.h"
#include "native/tl_quicklook.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/png_file.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/executor.h"

namespace browser_window {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(Preview, ShowsEachKindAndStepsThroughTheList) {
    TempDir dir;
    const std::string image = dir / "red.png";
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(image)));
    const std::string pdf = dir / "page.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        QPainter p(&writer);
        p.drawText(100, 100, "hello");
    }
    const std::string text = dir.write("notes.txt", "first line\nsecond line\n");
    const std::string binary = dir.write("blob.bin", std::string("\x00\x01\x02", 3));

    PreviewWindow w;
    // Pictures and PDF pages are read on the pool: the item's facts until then.
    auto read = [&] { return wait_for([&] { return w.shown_kind() != "loading"; }); };
    w.show({image, pdf, text, binary}, 0);
    EXPECT_TRUE(w.visible());
    ASSERT_TRUE(read());
    EXPECT_EQ(w.shown_kind(), "image");
    EXPECT_EQ(w.windowTitle(), "red.png");
    const char* want[] = {"image", "pdf", "text", "info"};
    for (int i = 1; i < 4; ++i) {
        QTest::keyClick(&w, Qt::Key_Right);
        ASSERT_TRUE(read());
        EXPECT_EQ(w.shown_kind(), want[i]);
    }
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("preview-text")->toPlainText(), "first line\nsecond line\n");
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(w.index(), 3u) << "the last item stays";
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.visible());
}

// Large pictures are shown scaled, whatever their depth: Qt's PNG reader reads
// 16 bits per channel at full size, past its allocation limit.
TEST(Preview, LargePicturesOfEveryDepthAreShownScaled) {
    TempDir dir;
    const struct {
        const char* name;
        int depth, colour;
    } cases[] = {
        {"deep.png", 16, PNG_COLOR_TYPE_RGB},
        {"deep alpha.png", 16, PNG_COLOR_TYPE_RGB_ALPHA},
        {"plain.png", 8, PNG_COLOR_TYPE_RGB},
    };
    PreviewWindow w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        ASSERT_TRUE(testing_support::write_halves_png(path, 6000, 6000, c.depth, c.colour, Qt::red, Qt::blue));
        w.show({path}, 0);
        ASSERT_TRUE(wait_for([&] { return w.shown_kind() != "loading"; }));
        ASSERT_EQ(w.shown_kind(), "image");
        const QImage shown = w.findChild<QLabel*>("preview-picture")->pixmap().toImage();
        ASSERT_FALSE(shown.isNull());
        EXPECT_LE(shown.width(), qRound(w.width() * w.devicePixelRatioF()));
        EXPECT_LE(shown.height(), qRound(w.height() * w.devicePixelRatioF()));
        EXPECT_EQ(shown.pixelColor(2, shown.height() / 2).rgba(), QColor(Qt::red).rgba());
        EXPECT_EQ(shown.pixelColor(shown.width() - 3, shown.height() / 2).rgba(), QColor(Qt::blue).rgba());
    }
}

// A picture is read off the main thread: the window shows the item's icon and
// facts at once. Closing the window while the picture is read, or destroying
// it, stops the read, and nothing it gave lands in the window.
TEST(Preview, ClosingWhileAPictureIsReadDropsIt) {
    TempDir dir;
    const std::string big = dir / "big.png";
    ASSERT_TRUE(testing_support::write_halves_png(big, 6000, 6000, 16, PNG_COLOR_TYPE_RGB, Qt::red, Qt::blue));
    auto picture = [](PreviewWindow& w) { return w.findChild<QLabel*>("preview-picture"); };
    {
        PreviewWindow w;
        w.show({big}, 0);
        EXPECT_EQ(w.shown_kind(), "loading");
        EXPECT_TRUE(w.findChild<QWidget*>("preview-icon")->isVisible());
        EXPECT_TRUE(w.findChild<QLabel*>("preview-info")->text().startsWith("big.png\n"));
        w.close();
        ASSERT_TRUE(ui::background_done(testing_support::kPatienceMs));
        QApplication::processEvents();
        EXPECT_FALSE(w.visible());
        EXPECT_NE(w.shown_kind(), "image");
        EXPECT_TRUE(picture(w)->pixmap().isNull());
        // Shown again, it is read again.
        w.show({big}, 0);
        ASSERT_TRUE(wait_for([&] { return w.shown_kind() == "image"; }));
        EXPECT_FALSE(picture(w)->pixmap().isNull());
    }
    {
        auto w = std::make_unique<PreviewWindow>();
        w->show({big}, 0);
        ASSERT_EQ(w->shown_kind(), "loading");
        w.reset();  // the read's answer finds no window
        ASSERT_TRUE(ui::background_done(testing_support::kPatienceMs));
        QApplication::processEvents();
    }
}

// What has no picture of its own shows its icon, large, over its name, kind
// and size: a file of unknown bytes, an empty file, a named pipe and a folder
// alike (a folder's size once it is measured).
TEST(Preview, FactsShowTheItemsIconOverItsNameKindAndSize) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A preview that opened the pipe would wait for a writer for ever: this
    // one comes and goes, so that such a preview fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            if (int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    struct Join {
        std::atomic<bool>& done;
        std::thread& t;
        ~Join() {
            done = true;
            t.join();
        }
    } join{done, writer};
    const struct {
        std::string path;
        QString name, size;
    } cases[] = {
        {dir.write("blob.bin", std::string("\x00\x01\x02", 3)), "blob.bin", "3 bytes"},
        {dir.write("empty.txt", ""), "empty.txt", "Zero bytes"},
        {pipe, "pipe", "Zero bytes"},
        {dir.mkdir("Photos"), "Photos", "Zero bytes for 0 items"},
    };
    PreviewWindow w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        w.show({c.path}, 0);
        ASSERT_EQ(w.shown_kind(), "info");
        auto* icon = w.findChild<QWidget*>("preview-icon");
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->isVisible());
        EXPECT_GE(icon->width(), 128);
        // Something is drawn: the icon, or its kind's outline until it loads.
        const QImage drawn = icon->grab().toImage();
        EXPECT_NE(drawn.pixel(0, 0), drawn.pixel(drawn.width() / 2, drawn.height() / 2));
        auto* facts = w.findChild<QLabel*>("preview-info");
        ASSERT_NE(facts, nullptr);
        wait_for([&] { return !facts->text().contains("Calculating"); });
        EXPECT_EQ(facts->text().section('\n', 0, 0), c.name);
        EXPECT_TRUE(facts->text().section('\n', 1).endsWith(" \u00b7 " + c.size)) << facts->text().toStdString();
        EXPECT_GT(facts->geometry().top(), icon->geometry().bottom()) << "the facts stand under the icon";
    }
    // A path that is gone has nothing to show but the sentence.
    const std::string gone = dir / "gone.bin";
    w.show({gone}, 0);
    EXPECT_FALSE(w.findChild<QWidget*>("preview-icon")->isVisible());
    EXPECT_EQ(w.findChild<QLabel*>("preview-info")->text(),
              "\u201c" + QString::fromStdString(gone) + "\u201d can\u2019t be previewed.");
}

// A folder's facts line gives its total, walked off the main thread: it says
// the size is being calculated, and the window shows the total when it
// arrives. A total that arrives after the preview moved on is dropped.
TEST(Preview, AFoldersSizeArrivesWhenMeasured) {
    TempDir dir;
    dir.write("Photos/a.jpg", std::string(1000, 'a'));
    dir.write("Photos/trip/b.jpg", std::string(2345, 'b'));
    dir.write("Music/c.mp3", std::string(10, 'c'));
    const std::string photos = dir / "Photos", music = dir / "Music";
    PreviewWindow w;
    w.show({photos, music}, 0);
    auto* facts = w.findChild<QLabel*>("preview-info");
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->text().toStdString(), "Photos\nFolder \u00b7 Calculating size\u2026") << "nothing waited for";
    // On at once: Photos' total, whenever it comes, is not shown for Music.
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(facts->text().toStdString(), "Music\nFolder \u00b7 Calculating size\u2026");
    ASSERT_TRUE(ui::background_done(testing_support::kPatienceMs));
    ASSERT_TRUE(wait_for([&] { return !facts->text().contains("Calculating"); }));
    QApplication::processEvents();
    EXPECT_EQ(facts->text().toStdString(), "Music\nFolder \u00b7 10 bytes for 1 item");

    QTest::keyClick(&w, Qt::Key_Left);
    ASSERT_TRUE(wait_for([&] { return !facts->text().contains("Calculating"); }));
    EXPECT_EQ(facts->text().toStdString(), "Photos\nFolder \u00b7 3,345 bytes (3 KB) for 3 items");
}

TEST(Preview, TogglePreviewOfATabOpensAndClosesIt) {
    TempDir dir;
    testing_support::EnvGuard env;
    env.set("TOLVANE_SETTINGS", dir / "data");
    settings::install(settings::Settings{});
    const std::string root = dir.mkdir("root");
    dir.write("root/a.txt", "a");
    dir.write("root/b.txt", "b");
    PreviewWindow w;
    // The window's own panel, installed once per process, comes back after.
    finder::PreviewPort* const installed = finder::preview_port();
    finder::set_preview_port(&w);
    finder::Finder tab(root, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.select_only(1);
    tab.toggle_preview();
    ASSERT_TRUE(wait_for([&] { return w.visible(); }));
    EXPECT_EQ(w.paths(), std::vector<std::string>{root + "/b.txt"});
    tab.toggle_preview();
    EXPECT_TRUE(wait_for([&] { return !w.visible(); }));
    finder::set_preview_port(installed);
    settings::wait_for_saves();
}

TEST(Preview, GeometryStaysOnTheScreenOverItsWindow) {
    const QRect screen(0, 0, 1280, 800);
    const QRect second(1280, 0, 1024, 768);
    const QMargins frame(1, 24, 1, 1);  // a window manager's title bar and border
    const QSize wanted(720, 540);
    struct Case {
        const char* name;
        QRect owner, available;
        QSize wanted;
    };
    const Case cases[] = {
        {"centred over its window", QRect(100, 100, 800, 600), screen, wanted},
        {"window at the bottom edge", QRect(600, 500, 600, 300), screen, wanted},
        {"window hanging off the left", QRect(-300, 40, 500, 400), screen, wanted},
        {"window on the second screen", QRect(1500, 100, 700, 500), second, wanted},
        {"screen smaller than the preview", QRect(0, 0, 600, 400), QRect(0, 0, 640, 480), wanted},
        {"no window: the screen's centre", QRect(), screen, wanted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect got = preview_geometry(c.owner, c.available, c.wanted, frame);
        const QRect framed = got.marginsAdded(frame);
        EXPECT_TRUE(c.available.contains(framed))
            << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
        EXPECT_EQ(got.size(), c.wanted.boundedTo(c.available.size().shrunkBy(frame)));
        // As near the window's centre as the screen allows.
        const QPoint aim = c.owner.isEmpty() ? c.available.center() : c.owner.center();
        const QRect inside = c.available.marginsRemoved(frame);
        const int want_x = std::clamp(aim.x() - got.width() / 2, inside.left(), inside.right() + 1 - got.width());
        const int want_y = std::clamp(aim.y() - got.height() / 2, inside.top(), inside.bottom() + 1 - got.height());
        EXPECT_LE(std::abs(got.x() - want_x), 1);
        EXPECT_LE(std::abs(got.y() - want_y), 1);
    }
}

TEST(Preview, OpensOverTheActiveWindow) {
    TempDir dir;
    const std::string text = dir.write("notes.txt", "text");
    QWidget owner;
    // The lower right quarter of the screen: a preview left at the screen's
    // corner would not be over it.
    const QRect available = owner.screen()->availableGeometry();
    owner.setGeometry(QRect(available.center(), available.size() / 2));
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeWindow() == &owner; }));
    PreviewWindow w;
    w.show({text}, 0);
    ASSERT_TRUE(w.visible());
    EXPECT_EQ(w.screen(), owner.screen());
    EXPECT_TRUE(available.contains(w.frameGeometry()));
    EXPECT_TRUE(owner.frameGeometry().contains(w.geometry().center()));
}

}  // namespace
}  // namespace browser_window

namespace browser_window {
namespace {

// The process's shared preview panel is the browser's preview window: the
// list is split and the index clamped, a second show re-targets the open
// window, and keys the preview doesn't use reach the window that opened it.
TEST(SharedPanel, ShowsRetargetsAndForwardsKeys) {
    install();
    TempDir dir;
    const std::string a = dir.write("a.txt", "a"), b = dir.write("b.txt", "b"), c = dir.write("c.txt", "c");

    struct Opener : QWidget {
        std::vector<int> keys;
        void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
    } opener;
    opener.show();
    opener.activateWindow();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeWindow() == &opener; }));

    EXPECT_FALSE(tl_quicklook_visible());
    tl_quicklook_show((a + "\n\n" + b + "\n").c_str(), 9);
    ASSERT_TRUE(tl_quicklook_visible());
    auto* panel = qobject_cast<PreviewWindow*>(QApplication::activeWindow());
    ASSERT_TRUE(wait_for([&] {
        panel = qobject_cast<PreviewWindow*>(QApplication::activeWindow());
        return panel != nullptr;
    }));
    EXPECT_EQ(panel->paths(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(panel->index(), 1u) << "an index beyond the list shows the last item";

    QTest::keyClick(panel, Qt::Key_Down);
    QTest::keyClick(panel, Qt::Key_Left);  // the preview's own key
    EXPECT_EQ(opener.keys, std::vector<int>{Qt::Key_Down});
    EXPECT_EQ(panel->index(), 0u);

    tl_quicklook_show((c + "\n" + a).c_str(), -4);
    EXPECT_EQ(qobject_cast<PreviewWindow*>(QApplication::activeWindow()), panel) << "the same window, re-targeted";
    EXPECT_EQ(panel->paths(), (std::vector<std::string>{c, a}));
    EXPECT_EQ(panel->index(), 0u) << "a negative index shows the first item";

    macos::quicklook_show(std::string("bad\0path", 8));
    EXPECT_EQ(panel->paths(), (std::vector<std::string>{c, a})) << "a path with a NUL byte does nothing";
    macos::quicklook_show(b);
    EXPECT_EQ(panel->paths(), (std::vector<std::string>{b}));

    tl_quicklook_show("\n\n", 0);  // nothing to show: unchanged
    EXPECT_EQ(panel->paths(), (std::vector<std::string>{b}));
    tl_quicklook_close();
    EXPECT_FALSE(tl_quicklook_visible());
    tl_quicklook_close();  // closing a closed panel is harmless
}

// Stepping through large pictures with the arrow keys never waits for them:
// a call queued before each key runs after the key moved the window on and
// while its picture is still being read (the read's answer is queued after
// it), and a picture stepped past never lands. The window ends on the last
// item's picture. Deep PNGs are read by the row-by-row reader, the others
// by Qt's.
TEST(SharedPanel, StepsThroughLargePicturesWithoutWaitingForThem) {
    install();
    TempDir dir;
    const struct {
        const char* name;
        int depth;
        QColor left, right;
    } pictures[] = {
        {"first.png", 8, Qt::red, Qt::green},
        {"second.png", 16, Qt::blue, Qt::yellow},
        {"third.png", 8, Qt::cyan, Qt::magenta},
        {"fourth.png", 16, Qt::black, Qt::white},
    };
    std::string joined;
    for (const auto& p : pictures) {
        ASSERT_TRUE(
            testing_support::write_halves_png(dir / p.name, 6000, 6000, p.depth, PNG_COLOR_TYPE_RGB, p.left, p.right));
        joined += dir / p.name + "\n";
    }
    tl_quicklook_show(joined.c_str(), 0);
    PreviewWindow* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->visible())
            panel = p;
    ASSERT_NE(panel, nullptr);
    auto* picture = panel->findChild<QLabel*>("preview-picture");
    ASSERT_NE(picture, nullptr);

    struct Seen {
        std::size_t index;
        QString kind, title;
    };
    std::vector<Seen> seen;
    for (std::size_t i = 1; i < std::size(pictures); ++i) {
        QMetaObject::invokeMethod(
            panel,
            [&] {
                seen.push_back({panel->index(), panel->shown_kind(), panel->windowTitle()});
            },
            Qt::QueuedConnection);
        QTest::keyClick(panel, Qt::Key_Right);
        ASSERT_TRUE(wait_for([&] { return seen.size() == i; }));
        EXPECT_EQ(seen.back().index, i);
        EXPECT_EQ(seen.back().title.toStdString(), pictures[i].name);
        EXPECT_EQ(seen.back().kind.toStdString(), "loading") << "the picture was read before the window answered";
    }

    // Every picture that lands on the way is the last one.
    const auto& last = pictures[std::size(pictures) - 1];
    auto colours = [&] {
        const QImage shown = picture->pixmap().toImage();
        return std::pair(shown.pixelColor(2, shown.height() / 2).rgba(),
                         shown.pixelColor(shown.width() - 3, shown.height() / 2).rgba());
    };
    const auto want = std::pair(last.left.rgba(), last.right.rgba());
    std::vector<std::pair<QRgb, QRgb>> landed;
    ASSERT_TRUE(wait_for([&] {
        if (panel->shown_kind() != "image")
            return false;
        landed.push_back(colours());
        return landed.back() == want;
    }));
    ASSERT_TRUE(ui::background_done(testing_support::kPatienceMs));
    QApplication::processEvents();
    landed.push_back(colours());
    for (const auto& got : landed)
        EXPECT_EQ(got, want);
    EXPECT_EQ(panel->index(), std::size(pictures) - 1);
    EXPECT_EQ(panel->shown_kind(), "image");
    tl_quicklook_close();
}

// A text longer than the preview reads says, under the text, that only its
// beginning is shown and how long the file is; a shorter one is shown whole
// without it. A character the cut splits is left out, not shown broken.
TEST(SharedPanel, SaysWhenATextIsShownOnlyInPart) {
    install();
    TempDir dir;
    constexpr std::size_t kRead = 256 * 1024;
    std::string line = "0123456789abcdefghijklmnopqrstuvwxyz\n";
    auto text_of = [&](std::size_t bytes) {
        std::string out;
        while (out.size() < bytes)
            out += line;
        out.resize(bytes);
        return out;
    };
    // "é" is two bytes: the first one is the last byte read.
    std::string split = text_of(kRead - 1) + "\xc3\xa9" + text_of(1000);
    struct Case {
        const char* what;
        std::string contents;
        std::string shown;
        QString rest;  // empty: no line under the text
    };
    const Case cases[] = {
        {"short", "a few words\n", "a few words\n", {}},
        {"as long as is read", text_of(kRead), text_of(kRead), {}},
        {"longer", text_of(600000), text_of(kRead), "Only the first 262 KB of this 600 KB file is shown."},
        {"a character at the cut", split, text_of(kRead - 1), "Only the first 262 KB of this 263 KB file is shown."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        macos::quicklook_show(dir.write("notes.txt", c.contents));
        PreviewWindow* panel = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->visible())
                panel = p;
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->shown_kind(), "text");
        EXPECT_EQ(panel->findChild<QPlainTextEdit*>("preview-text")->toPlainText().toStdString(), c.shown);
        auto* rest = panel->findChild<QLabel*>("preview-rest");
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->isVisibleTo(panel), !c.rest.isEmpty());
        if (!c.rest.isEmpty()) {
            EXPECT_EQ(rest->text(), c.rest);
        }
        tl_quicklook_close();
    }
}

}  // namespace
}  // namespace browser_window
