// The item preview window as the tabs' preview port: what it shows for
// images, PDFs, text and other files, stepping and closing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTest>

#include "browser_window/preview_window.h"
#include "finder/finder.h"
#include "settings/env_guard.h"
#include "settings/global.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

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
    w.show({image, pdf, text, binary}, 0);
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(w.shown_kind(), "image");
    EXPECT_EQ(w.windowTitle(), "red.png");
    const char* want[] = {"image", "pdf", "text", "info"};
    for (int i = 1; i < 4; ++i) {
        QTest::keyClick(&w, Qt::Key_Right);
        EXPECT_EQ(w.shown_kind(), want[i]);
    }
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("preview-text")->toPlainText(), "first line\nsecond line\n");
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(w.index(), 3u) << "the last item stays";
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.visible());
}

TEST(Preview, TogglePreviewOfATabOpensAndClosesIt) {
    TempDir dir;
    EnvGuard env;
    env.set("TOLVANE_SETTINGS", dir / "data");
    settings::install(settings::Settings{});
    const std::string root = dir.mkdir("root");
    dir.write("root/a.txt", "a");
    dir.write("root/b.txt", "b");
    PreviewWindow w;
    finder::set_preview_port(&w);
    finder::Finder tab(root, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.select_only(1);
    tab.toggle_preview();
    ASSERT_TRUE(wait_for([&] { return w.visible(); }));
    EXPECT_EQ(w.paths(), std::vector<std::string>{root + "/b.txt"});
    tab.toggle_preview();
    EXPECT_TRUE(wait_for([&] { return !w.visible(); }));
    finder::set_preview_port(nullptr);
    settings::wait_for_saves();
}

}  // namespace
}  // namespace browser_window
