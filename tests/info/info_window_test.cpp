#include "info/info_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "support/temp_dir.h"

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
    EXPECT_FALSE(w->findChild<QWidget*>("hide-ext"));
    auto* comment = w->findChild<QLineEdit*>("comment");
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->placeholderText(), "Comments");

    auto folder = listing::Entry::from_path(dir->mkdir("sub"));
    std::unique_ptr<info::InfoWindow> f(info::open_window({*folder}, false));
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    settle();
    EXPECT_FALSE(f->findChild<QPushButton*>("choose-app"));
    EXPECT_TRUE(f->findChild<QLabel*>("preview"));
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

}  // namespace
