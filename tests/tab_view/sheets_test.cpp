// The tab's modal sheets on an offscreen tab body: the confirmation sheets
// shown over a dimmed tab, their buttons, Enter only on a sheet on show, the
// backdrop that swallows clicks, and the card's width in a narrow tab.

#include "finder/sheets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "finder/actions.h"
#include "finder/menu/command.h"
#include "item_views/file_area.h"
#include "tab_view/chrome_fixture.h"
#include "tab_view/sheet_card.h"
#include "tab_view/sheet_layer.h"
#include "ui/dispatch.h"

namespace tab_view::testing {
namespace {

namespace fa = finder::actions;
namespace fs = std::filesystem;
using finder::menu::Command;
using finder::sheets::Sheet;
using testing_support::wait_for;

class Sheets : public Chrome {
protected:
    SheetLayer* layer() const { return find<SheetLayer>("sheet-layer"); }
    bool showing() const { return layer() && layer()->isVisible() && layer()->card(); }
    // A widget of the card on show (a card being replaced may linger a moment).
    template <typename W = QWidget>
    W* in_card(const char* id) const {
        return layer() && layer()->card() ? layer()->card()->findChild<W*>(id) : nullptr;
    }
    QString title() const {
        auto* l = in_card<QLabel>("sheet-title");
        return l ? l->text() : QString();
    }
    QString detail() const {
        auto* l = in_card<QLabel>("sheet-detail");
        return l ? l->text() : QString();
    }
    // The labels of the card's buttons, left to right.
    QStringList buttons() const {
        QList<QPushButton*> all = layer()->card()->findChildren<QPushButton*>();
        std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QStringList out;
        for (auto* b : all)
            out << b->text();
        return out;
    }
    void focus_root() {
        view_->setFocus();
        QApplication::processEvents();
    }
    bool enter() { return ui::dispatch(fa::make(fa::Id::RenameSelected), view_.get()); }
    std::string path(const char* name) const { return root_ + "/" + name; }
};

TEST_F(Sheets, NoSheetNoBackdrop) {
    open();
    EXPECT_FALSE(layer()->isVisible());
    // A rename is what Enter does then.
    tab_->select_only(0);
    focus_root();
    enter();
    EXPECT_TRUE(tab_->renaming.has_value());
}

TEST_F(Sheets, ConfirmationSheetsShowTheirQuestionAndButtons) {
    open();
    const struct {
        const char* name;
        std::function<void(finder::Finder&)> open;
        QString title;
        QString detail;
        QStringList buttons;
    } cases[] = {
        {"delete one",
         [&](finder::Finder& t) { t.run(Command::DeleteImmediately{{path("a.txt")}}); },
         QString::fromUtf8("Are you sure you want to delete \u201ca.txt\u201d?"),
         "This item will be deleted immediately. You can't undo this action.",
         {"Cancel", "Delete"}},
        {"delete three",
         [&](finder::Finder& t) {
             t.run(Command::DeleteImmediately{{path("a.txt"), path("b.txt"), path("c")}});
         },
         "Are you sure you want to delete these 3 items?",
         "This item will be deleted immediately. You can't undo this action.",
         {"Cancel", "Delete"}},
        {"empty trash",
         [](finder::Finder& t) { t.run(Command::EmptyTrash{}); },
         "Are you sure you want to permanently erase the items in the Trash?",
         "You can't undo this action.",
         {"Cancel", "Empty Trash"}},
        {"extension",
         [&](finder::Finder& t) {
             t.extension_question = std::make_pair(path("a.txt"), std::string("a"));
             t.sheet = Sheet::ChangeExtension;
             Q_EMIT t.changed();
         },
         QString::fromUtf8(
             "Are you sure you want to change the extension from \u201c.txt\u201d to \u201c(none)\u201d?"),
         "If you make this change, your document may open in a different app.",
         {"Keep .txt", "Remove"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(*tab_);
        QApplication::processEvents();
        ASSERT_TRUE(showing());
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(detail(), c.detail);
        EXPECT_EQ(buttons(), c.buttons);
        click(in_card<QPushButton>("cancel") ? in_card<QPushButton>("cancel") : in_card<QPushButton>("keep"));
        EXPECT_FALSE(tab_->sheet.has_value());
        QApplication::processEvents();
        EXPECT_FALSE(layer()->isVisible());
    }
    // Cancel and Keep deleted nothing (Keep renamed a.txt to itself).
    EXPECT_TRUE(fs::exists(path("a.txt")));
    EXPECT_TRUE(fs::exists(path("b.txt")));
}

TEST_F(Sheets, ButtonsDoWhatTheySay) {
    open();
    // Delete deletes for good.
    tab_->run(Command::DeleteImmediately{{path("a.txt")}});
    QApplication::processEvents();
    click(in_card<QPushButton>("delete"));
    EXPECT_TRUE(wait_for([&] { return !fs::exists(path("a.txt")); }));
    EXPECT_TRUE(fs::exists(path("b.txt")));

    // Use renames as typed, Keep with the old extension kept.
    const struct {
        const char* button;
        const char* typed;
        const char* result;
    } renames[] = {{"use", "b.md", "b.md"}, {"keep", "c.pdf", "c.md"}};
    for (const auto& r : renames) {
        SCOPED_TRACE(r.button);
        const std::string from = fs::exists(path("b.txt")) ? path("b.txt") : path("b.md");
        tab_->extension_question = std::make_pair(from, std::string(r.typed));
        tab_->sheet = Sheet::ChangeExtension;
        Q_EMIT tab_->changed();
        QApplication::processEvents();
        click(in_card<QPushButton>(r.button));
        EXPECT_TRUE(wait_for([&] { return fs::exists(path(r.result)); }));
        EXPECT_FALSE(fs::exists(from));
    }
}

TEST_F(Sheets, DeleteAfterTheSlotChangedDeletesNothing) {
    open();
    tab_->run(Command::DeleteImmediately{{path("a.txt")}});
    QApplication::processEvents();
    QPushButton* del = in_card<QPushButton>("delete");
    ASSERT_NE(del, nullptr);
    // The slot changes under the drawn button (no redraw yet).
    {
        const QSignalBlocker quiet(tab_.get());
        tab_->sheet = Sheet::EmptyTrash;
    }
    del->click();
    EXPECT_FALSE(tab_->sheet.has_value());
    QApplication::processEvents();
    EXPECT_TRUE(fs::exists(path("a.txt")));
}

TEST_F(Sheets, EnterConfirmsOnlyASheetOnShow) {
    open();
    tab_->select_only(std::nullopt);  // Enter then renames nothing either
    focus_root();
    // Armed in the slot but never drawn (the tab is hidden): Enter leaves it.
    view_->hide();
    tab_->run(Command::DeleteImmediately{{path("a.txt")}});
    EXPECT_FALSE(enter());
    QApplication::processEvents();
    EXPECT_TRUE(fs::exists(path("a.txt")));
    // Shown: Enter confirms.
    view_->show();
    QApplication::processEvents();
    ASSERT_TRUE(showing());
    EXPECT_TRUE(enter());
    EXPECT_TRUE(wait_for([&] { return !fs::exists(path("a.txt")); }));
    EXPECT_FALSE(tab_->sheet.has_value());
}

TEST_F(Sheets, ChangedSelectionRedrawsTheQuestionEnterAnswers) {
    open();
    tab_->run(Command::DeleteImmediately{{path("a.txt")}});
    QApplication::processEvents();
    EXPECT_EQ(title(), QString::fromUtf8("Are you sure you want to delete \u201ca.txt\u201d?"));
    tab_->run(Command::DeleteImmediately{{path("b.txt")}});
    QApplication::processEvents();
    EXPECT_EQ(title(), QString::fromUtf8("Are you sure you want to delete \u201cb.txt\u201d?"));
    focus_root();
    EXPECT_TRUE(enter());
    EXPECT_TRUE(wait_for([&] { return !fs::exists(path("b.txt")); }));
    EXPECT_TRUE(fs::exists(path("a.txt")));
}

TEST_F(Sheets, BackdropSwallowsClicksAndEscapeCloses) {
    open();
    tab_->run(Command::DeleteImmediately{{path("a.txt")}});
    QApplication::processEvents();
    ASSERT_TRUE(showing());
    tab_->select_only(std::nullopt);
    // A click where the first row lies, under the backdrop.
    const QPoint row = view_->file_area()->mapTo(view_.get(), QPoint(200, 40));
    QTest::mouseClick(layer(), Qt::LeftButton, {}, row);
    EXPECT_EQ(tab_->sheet, Sheet::DeleteNow);
    EXPECT_TRUE(tab_->selection.empty());
    focus_root();
    ui::dispatch(fa::make(fa::Id::ClearSearch), view_.get());
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_TRUE(fs::exists(path("a.txt")));
}

TEST_F(Sheets, NarrowTabShrinksTheCard) {
    const struct {
        int tab_width;
        int card_width;  // without the shadow margin
    } cases[] = {{1000, 440}, {400, 368}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab_width);
        open(c.tab_width);
        tab_->run(Command::EmptyTrash{});
        QApplication::processEvents();
        ASSERT_TRUE(showing());
        QWidget* card = layer()->card();
        EXPECT_EQ(card->width() - 2 * kCardShadow, c.card_width);
        EXPECT_NEAR(card->geometry().center().x(), view_->width() / 2, 1);
        view_.reset();
        tab_.reset();
    }
}

}  // namespace
}  // namespace tab_view::testing
