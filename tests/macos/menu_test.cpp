#include "macos/menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

macos::MenuItem item(const char* title, int tag) {
    macos::MenuItem i;
    i.title = title;
    i.tag = tag;
    return i;
}

std::unique_ptr<QMenu> build(const std::vector<macos::MenuItem>& items) {
    macos::MenuRecords records(items);
    return std::unique_ptr<QMenu>(tl_native::build_popup_menu(records.records().data(), records.records().size()));
}

TEST(PopupMenu, SubmenusChecksAndDisabledItems) {
    std::vector<macos::MenuItem> items = {item("Open With", -1), item("A", 0), item("B", 1), item("C", 2),
                                          item("Copy", 3)};
    for (int i = 1; i <= 3; ++i)
        items[static_cast<size_t>(i)].in_submenu = true;
    items[2].checked = true;
    items[3].enabled = false;
    auto menu = build(items);
    const auto top = menu->actions();
    ASSERT_EQ(top.size(), 2);
    ASSERT_NE(top[0]->menu(), nullptr);
    EXPECT_EQ(top[0]->text(), "&Open With");
    EXPECT_FALSE(top[0]->data().isValid());
    EXPECT_EQ(top[1]->text(), "&Copy");
    EXPECT_EQ(top[1]->data().toInt(), 3);
    const auto sub = top[0]->menu()->actions();
    ASSERT_EQ(sub.size(), 3);
    EXPECT_EQ(sub[0]->data().toInt(), 0);
    EXPECT_FALSE(sub[0]->isChecked());
    EXPECT_TRUE(sub[1]->isChecked());
    EXPECT_FALSE(sub[2]->isEnabled());
    // A submenu's rows take letters of their own: "C" again, beside the top's "Copy".
    EXPECT_EQ(sub[0]->text(), "&A");
    EXPECT_EQ(sub[2]->text(), "&C");
}

TEST(PopupMenu, SeparatorsNulTitlesAndKeyLabels) {
    std::vector<macos::MenuItem> items = {item("Copy", 0), macos::MenuItem::separator(), item("x", 1),
                                          item("Trash", 2)};
    items[0].key = "c";
    items[0].modifiers = TL_MENU_COMMAND;
    items[2].title = std::string("bad\0title", 9);
    items[3].key = "\x7f";
    items[3].modifiers = TL_MENU_COMMAND | TL_MENU_OPTION;
    items[3].tag_color = 6;
    auto menu = build(items);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "&Copy\tCtrl+C");
    EXPECT_TRUE(actions[0]->shortcut().isEmpty()) << "labels only, no registered shortcut";
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "");
    // cmd-alt-backspace lands on the override for a desktop-reserved combination.
    EXPECT_EQ(actions[3]->text(), "&Trash\tShift+Del");
    EXPECT_FALSE(actions[3]->icon().isNull());
}

TEST(PopupMenu, AlternatesHiddenUntilAltAndSystemItemsLeftOut) {
    std::vector<macos::MenuItem> items = {item("Open", 0), item("Open and Close", 1), item("Share", 2),
                                          item("Import", 3)};
    items[1].alternate = true;
    items[2].share = {"/tmp/a"};
    items[3].import_folder = std::filesystem::path("/tmp");
    auto menu = build(items);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isVisible());
    EXPECT_FALSE(actions[1]->isVisible());
}

// Drives the open menu from the event loop: the keys given, in order.
void press_in_menu(std::vector<Qt::Key> keys) {
    QTimer::singleShot(0, [keys] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        for (Qt::Key key : keys)
            QTest::keyClick(popup, key);
    });
}

TEST(PopupMenu, ChoosingAnswersTheTagAndEscapeAnswersNone) {
    std::vector<macos::MenuItem> items = {item("Zero", 0), item("Disabled", 1), item("Two", 2)};
    items[1].enabled = false;
    press_in_menu({Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(macos::popup_menu(items), std::optional<int32_t>(0));
    // Down skips the disabled item.
    press_in_menu({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(macos::popup_menu(items), std::optional<int32_t>(2));
    press_in_menu({Qt::Key_Escape});
    EXPECT_EQ(macos::popup_menu(items), std::nullopt);
}

TEST(PopupMenu, RecordLayout) {
    std::vector<macos::MenuItem> items = {item("A", 7), macos::MenuItem::separator()};
    items[0].key = std::string("k\0", 2);
    items[0].icon = std::filesystem::path(std::string("/a\0b", 4));
    macos::MenuRecords records(items);
    ASSERT_EQ(records.records().size(), 2u);
    EXPECT_STREQ(records.records()[0].key, "");
    EXPECT_EQ(records.records()[0].icon, nullptr);
    EXPECT_EQ(records.records()[0].tag, 7);
    EXPECT_EQ(records.records()[1].title, nullptr);
    EXPECT_STREQ(records.records()[1].key, "");
    EXPECT_EQ(tl_popup_menu(nullptr, 0), -1);
}

}  // namespace
