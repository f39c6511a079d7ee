#include "info/info_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "style/appearance_ui.h"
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
