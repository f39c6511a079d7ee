// Menus built by hand get a letter per row: separators and a row's key text
// are left alone, a literal "&" stays one, and marking again changes nothing.
#include "ui/menu_letters.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace {

TEST(MenuLetters, EachRowOfAHandBuiltMenuGetsALetterOfItsOwn) {
    QMenu menu;
    menu.addAction("Kind");
    menu.addAction("Date Modified");
    menu.addAction("Date Added");
    menu.addSeparator();
    menu.addAction("Size\tCtrl+S");
    menu.addAction("Save && Quit");
    menu.addAction("&Tags");
    const QStringList want = {"&Kind", "&Date Modified", "Date &Added", "", "&Size\tCtrl+S", "Save && &Quit", "&Tags"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ui::give_mnemonics(&menu);
        QStringList texts;
        for (QAction* a : menu.actions())
            texts << a->text();
        EXPECT_EQ(texts, want);
    }
}

}  // namespace
