// The AirDrop page of the file area: what it shows with and without a
// reachable device, drops on it, "Choose Files…" through its chooser and
// "Who Can Send to Me…" with and without KDE Connect's settings program.
#include "item_views/airdrop_page.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "finder/places/sending.h"
#include "item_views/drag_drop.h"
#include "view_fixture.h"

namespace item_views {
namespace {

using testing_support::wait_for;

class AirDrop : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        finder::sending::set_sender({[this] { return devices_; },
                                     [this](const finder::sending::Device& d, const std::string& path) {
                                         std::lock_guard g(m_);
                                         sent_.emplace_back(d.id, path);
                                         return true;
                                     }});
    }
    void TearDown() override {
        finder::sending::set_sender(finder::sending::kde_connect());
        ViewTest::TearDown();
    }
    // A file area on the AirDrop place, once the device look-up answered.
    std::unique_ptr<FileArea> open_airdrop(finder::Finder& tab) {
        auto area = open(tab);
        tab.go_virtual({finder::places::VirtualKind::AirDrop, ""});
        EXPECT_EQ(area->shown(), area->airdrop_page());
        if (!devices_.empty()) {
            EXPECT_TRUE(wait_for([&] { return tab.airdrop_device.has_value(); }));
        }
        return area;
    }
    std::vector<std::pair<std::string, std::string>> sent() {
        std::lock_guard g(m_);
        return sent_;
    }

    std::vector<finder::sending::Device> devices_ = {{"abc", "Phone"}};
    std::mutex m_;
    std::vector<std::pair<std::string, std::string>> sent_;
};

TEST_F(AirDrop, ThePageShowsItsTitleTextAndButtons) {
    finder::Finder tab(dir_.mkdir("home"), std::nullopt, nullptr);
    auto area = open_airdrop(tab);
    AirDropPage* page = area->airdrop_page();
    EXPECT_EQ(page->objectName(), "airdrop");
    EXPECT_TRUE(wait_for([&] {
        return page->text_label()->text() ==
               "Drop files here, or on AirDrop in the sidebar, to send them to people nearby.";
    }));
    EXPECT_EQ(page->findChild<QLabel*>("airdrop-title")->text(), "AirDrop");
    EXPECT_EQ(page->choose_button()->objectName(), "airdrop-choose");
    EXPECT_EQ(page->choose_button()->text(), "Choose Files\u2026");
    EXPECT_EQ(page->settings_button()->objectName(), "airdrop-settings");
    EXPECT_EQ(page->settings_button()->text(), "Who Can Send to Me\u2026");
    EXPECT_EQ(page->choose_button()->height(), 28);
    EXPECT_TRUE(tab.items.empty());
}

TEST_F(AirDrop, DropsOnThePageAreSentInTheirOrder) {
    finder::Finder tab(dir_.mkdir("home"), std::nullopt, nullptr);
    auto area = open_airdrop(tab);
    AirDropPage* page = area->airdrop_page();
    const std::vector<std::string> files = {dir_.write("b.txt", "b"), dir_.write("a.txt", "a")};
    std::unique_ptr<QMimeData> mime(dnd::mime_for(files));
    const QPoint at = page->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(page, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(page->drag_over()) << "tinted while the drag is over it";
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(page, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "sending takes nothing away";
    EXPECT_FALSE(page->drag_over());
    ASSERT_TRUE(wait_for([&] { return sent().size() == 2; }));
    EXPECT_EQ(sent(), (std::vector<std::pair<std::string, std::string>>{{"abc", files[0]}, {"abc", files[1]}}));

    QMimeData text;
    text.setText("not files");
    QDragEnterEvent other(at, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(page, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(AirDrop, WithoutADeviceADropSaysSendingIsNotAvailable) {
    devices_.clear();
    finder::Finder tab(dir_.mkdir("home"), std::nullopt, nullptr);
    auto area = open_airdrop(tab);
    EXPECT_EQ(area->airdrop_page()->text_label()->text(), "AirDrop isn\u2019t available here.");
    std::unique_ptr<QMimeData> mime(dnd::mime_for({dir_.write("a.txt", "a")}));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(area->airdrop_page(), &enter);
    QDropEvent drop(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(area->airdrop_page(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(wait_for([&] { return tab.notice.has_value(); }));
    EXPECT_EQ(tab.notice, "AirDrop isn\u2019t available. Check that Wi\u2011Fi and Bluetooth are on.");
    EXPECT_TRUE(sent().empty());
}

// The chooser opened by the button: files and a folder at once, confirmed
// with "Send"; cancelling sends nothing.
TEST_F(AirDrop, ChooseFilesSendsFilesAndFoldersPickedInItsChooser) {
    const std::string pick = dir_.mkdir("pick");
    const std::string folder = dir_.mkdir("pick/folder");
    const std::string file = dir_.write("pick/file.txt", "f");
    dir_.write("pick/left.txt", "l");
    finder::Finder tab(dir_.mkdir("home"), std::nullopt, nullptr);
    auto area = open_airdrop(tab);
    auto chooser = [] {
        SendChooser* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "airdrop-chooser" && w->isVisible())
                found = static_cast<SendChooser*>(w);
        return found;
    };
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "Send" : "Cancel");
        QTest::mouseClick(area->airdrop_page()->choose_button(), Qt::LeftButton);
        ASSERT_TRUE(wait_for([&] { return chooser() != nullptr; }));
        SendChooser* dialog = chooser();
        dialog->setDirectory(QString::fromStdString(pick));
        auto* list = dialog->findChild<QListView*>("listView");
        ASSERT_TRUE(list);
        ASSERT_TRUE(wait_for([&] { return list->model()->rowCount(list->rootIndex()) == 3; }));
        list->selectionModel()->clearSelection();
        for (int r = 0; r < 3; ++r) {
            const QModelIndex index = list->model()->index(r, 0, list->rootIndex());
            if (index.data().toString() != "left.txt")
                list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        auto* send = dialog->findChild<QPushButton*>("send");
        ASSERT_TRUE(send);
        EXPECT_EQ(send->text(), "Send");
        EXPECT_TRUE(send->isEnabled()) << "also with a folder among the chosen";
        if (confirm)
            QTest::mouseClick(send, Qt::LeftButton);
        else
            dialog->reject();
        ASSERT_TRUE(wait_for([&] { return chooser() == nullptr; }));
    }
    ASSERT_TRUE(wait_for([&] { return sent().size() == 2; }));
    // The chooser's list may not be sorted yet when the rows are picked.
    auto got = sent();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"abc", file}, {"abc", folder}}))
        << "each chosen item once";
}

// "Who Can Send to Me…" opens KDE Connect's settings program; without it the
// notice says what is missing.
TEST_F(AirDrop, WhoCanSendOpensKdeConnectSettingsOrSaysItIsMissing) {
    const std::string marker = dir_ / "opened";
    const std::string tool =
        dir_.write("bin/kdeconnect-settings", "#!/bin/sh\nprintf '%s' \"$#\" > '" + marker + "'\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    finder::Finder tab(dir_.mkdir("home"), std::nullopt, nullptr);
    auto area = open_airdrop(tab);
    env_.set("PATH", dir_ / "bin");
    QTest::mouseClick(area->airdrop_page()->settings_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(marker); }));
    EXPECT_FALSE(tab.notice);

    env_.set("PATH", dir_.mkdir("empty-bin"));
    QTest::mouseClick(area->airdrop_page()->settings_button(), Qt::LeftButton);
    EXPECT_EQ(tab.notice, "Sending to people nearby needs KDE Connect, which isn\u2019t installed.");
}

}  // namespace
}  // namespace item_views
