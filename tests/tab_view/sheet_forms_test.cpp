// The sheets that take input, on an offscreen tab body opened through the
// tab's own actions: Go to Folder, Connect to Server (with a recording
// mounter), Customize Toolbar, Rename Items, and the View Options panel.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <filesystem>

#include "archives/archives.h"
#include "finder/actions.h"
#include "finder/go_connect.h"
#include "finder/menu/command.h"
#include "item_views/look.h"
#include "support/tab_reach.h"
#include "tab_view/appearance_flip.h"
#include "tab_view/chrome_fixture.h"
#include "tab_view/sheet_layer.h"
#include "ui/dispatch.h"
#include "ui/focus.h"

namespace tab_view::testing {
namespace {

namespace fa = finder::actions;
namespace fs = std::filesystem;
using finder::menu::Command;
using finder::sheets::Sheet;
using testing_support::wait_for;

class Recording : public finder::sheets::Mounter {
public:
    std::vector<std::vector<std::string>> commands;
    void run(const std::vector<std::string>& argv, Done done) override {
        commands.push_back(argv);
        done(false, {}, "no server here");
    }
};

class Forms : public Chrome {
protected:
    void SetUp() override {
        Chrome::SetUp();
        home_ = dir_.mkdir("home");
        env_.set("HOME", home_);
        for (const char* d : {"Documents", "Downloads", "Music"})
            dir_.mkdir(std::string("home/") + d);
        mounter_ = std::make_shared<Recording>();
        finder::sheets::set_mounter(mounter_);
    }
    void TearDown() override {
        finder::sheets::set_mounter(nullptr);
        Chrome::TearDown();
    }
    SheetLayer* layer() const { return find<SheetLayer>("sheet-layer"); }
    template <typename W = QWidget>
    W* in_card(const QString& id) const {
        return layer()->card() ? layer()->card()->findChild<W*>(id) : nullptr;
    }
    bool send(fa::Id id) { return ui::dispatch(fa::make(id), QApplication::focusWidget()); }
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The texts of the rows named `prefix`-0, -1, … on the card.
    QStringList rows(const char* prefix) const {
        QStringList out;
        for (int i = 0;; ++i) {
            auto* row = in_card(QString("%1-%2").arg(prefix).arg(i));
            if (!row)
                return out;
            out << row->findChild<QLabel*>()->text();
        }
    }
    std::string canon(const std::string& p) const { return fs::weakly_canonical(p).string(); }
    // Opens View Options from the files, as its key does; the panel, or null.
    QWidget* show_view_options() {
        view_->setFocus();
        send(fa::Id::ShowViewOptions);
        settle();
        return find("view-options");
    }

    std::string home_;
    std::shared_ptr<Recording> mounter_;
};

TEST_F(Forms, GoToFolderListsRecentFoldersThenCompletions) {
    // A browsed archive's copy from an older list is not offered.
    settings::update([&](settings::Settings& s) {
        s.recent_folders = {home_ + "/Music", archives::cache() + "/0123456789abcdef/inner", "/opt"};
    });
    open();
    view_->setFocus();
    ASSERT_TRUE(send(fa::Id::GoToFolder));
    settle();
    ASSERT_EQ(tab_->sheet, Sheet::GoToFolder);
    auto* field = in_card<QLineEdit>("sheet-input");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->placeholderText(), "Enter a path, like ~/Documents");
    EXPECT_EQ(in_card<QLabel>("sheet-heading")->text(), "Recent Folders");
    EXPECT_EQ(rows("go"), (QStringList{"~/Music", "/opt"}));

    // A space keeps the recent list; a path switches to its completions.
    QTest::keyClicks(field, " ");
    settle();
    EXPECT_EQ(in_card<QLabel>("sheet-heading")->text(), "Recent Folders");
    field->clear();
    QTest::keyClicks(field, "~/Do");
    EXPECT_EQ(in_card<QLabel>("sheet-heading")->text(), "Folders");
    EXPECT_TRUE(wait_for([&] { return rows("go") == QStringList{"~/Documents", "~/Downloads"}; }));

    // Return goes to the first completion of a partial name.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_TRUE(wait_for([&] { return canon(tab_->folder) == canon(home_ + "/Documents"); }));
    settle();
    EXPECT_FALSE(layer()->isVisible());
}

TEST_F(Forms, GoToFolderRowAndCancel) {
    settings::update([&](settings::Settings& s) { s.recent_folders = {home_ + "/Music"}; });
    open();
    tab_->run(Command::ShowViewOptions{});  // another sheet is replaced
    view_->setFocus();
    send(fa::Id::GoToFolder);
    settle();
    click(in_card("go-0"));
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_TRUE(wait_for([&] { return canon(tab_->folder) == canon(home_ + "/Music"); }));

    send(fa::Id::GoToFolder);
    settle();
    click(in_card<QPushButton>("cancel"));
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_EQ(canon(tab_->folder), canon(home_ + "/Music"));
}

TEST_F(Forms, ConnectToServerRemembersAndMountsThroughGvfs) {
    open();
    view_->setFocus();
    send(fa::Id::ConnectToServer);
    settle();
    auto* field = in_card<QLineEdit>("sheet-input");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "smb://");
    EXPECT_EQ(in_card("sheet-heading"), nullptr) << "no recent servers: no heading";
    QTest::keyClicks(field, "bob:pw@nas/music");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(tab_->sheet.has_value());
    ASSERT_EQ(mounter_->commands.size(), 1u);
    EXPECT_EQ(mounter_->commands[0], (std::vector<std::string>{"gio", "mount", "smb://bob@nas/music"}));
    EXPECT_EQ(settings::current().recent_servers, std::vector<std::string>{"smb://bob@nas/music"});
    EXPECT_EQ(tab_->notice, std::optional<std::string>("no server here"));

    // Opened again: the server is a row; clicking it connects, the input untouched.
    send(fa::Id::ConnectToServer);
    settle();
    EXPECT_EQ(in_card<QLabel>("sheet-heading")->text(), "Recent Servers");
    EXPECT_EQ(rows("server"), QStringList{"smb://bob@nas/music"});
    click(in_card("server-0"));
    EXPECT_EQ(mounter_->commands.size(), 2u);
    EXPECT_FALSE(tab_->sheet.has_value());

    // Browse shows the Network place.
    send(fa::Id::ConnectToServer);
    settle();
    click(in_card<QPushButton>("browse"));
    EXPECT_FALSE(tab_->sheet.has_value());
    ASSERT_TRUE(tab_->place.has_value());
    EXPECT_EQ(tab_->place->kind, finder::places::VirtualKind::Network);
}

TEST_F(Forms, CustomizeToolbarTogglesToolsInTheirOrder) {
    settings::update([](settings::Settings& s) { s.toolbar = {}; });
    open();
    view_->setFocus();
    send(fa::Id::CustomizeToolbar);
    settle();
    ASSERT_NE(in_card("tool-BackForward"), nullptr);
    click(in_card("tool-Search"));
    click(in_card("tool-BackForward"));
    EXPECT_EQ(settings::current().toolbar,
              (std::vector<settings::Tool>{settings::Tool::BackForward, settings::Tool::Search}));
    EXPECT_EQ(tab_->sheet, Sheet::CustomizeToolbar) << "rows leave the sheet open";
    click(in_card<QPushButton>("defaults"));
    EXPECT_EQ(settings::current().toolbar, settings::default_toolbar());
    EXPECT_EQ(tab_->sheet, Sheet::CustomizeToolbar);
    click(in_card<QPushButton>("done"));
    EXPECT_FALSE(tab_->sheet.has_value());
}

TEST_F(Forms, RenameItemsPreviewsAndRenames) {
    open();
    for (int i = 0; i < 4; ++i)
        dir_.write("root/p" + std::to_string(i) + ".jpg", "x");
    tab_->load();
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 6; }));
    view_->setFocus();
    send(fa::Id::SelectAll);
    send(fa::Id::RenameSelected);
    settle();
    ASSERT_EQ(tab_->sheet, Sheet::RenameItems);
    EXPECT_EQ(in_card<QLabel>("sheet-title")->text(), "Rename 6 Items");
    auto* rename = in_card<QPushButton>("rename");
    EXPECT_TRUE(rename->property("dimmed").toBool()) << "nothing changes yet";
    EXPECT_EQ(in_card("preview-0"), nullptr);

    // Format: every item gets a number, five rows shown and "and 1 more".
    click(in_card<QPushButton>("format"));
    settle();
    EXPECT_TRUE(in_card("format-text")->isVisible());
    EXPECT_FALSE(in_card("find")->isVisible());
    QTest::keyClicks(in_card<QLineEdit>("format-text"), "Photo ");
    settle();
    EXPECT_NE(in_card("preview-4"), nullptr);
    EXPECT_EQ(in_card("preview-5"), nullptr);
    ASSERT_NE(in_card<QLabel>("preview-more"), nullptr);
    EXPECT_EQ(in_card<QLabel>("preview-more")->text(), "and 1 more");
    EXPECT_FALSE(rename->property("dimmed").toBool());

    // A start that is no number: the problem shows and Rename is dimmed.
    auto* start = in_card<QLineEdit>("start-at");
    start->setText("x");
    settle();
    EXPECT_TRUE(in_card("rename-problem")->isVisible());
    EXPECT_TRUE(rename->property("dimmed").toBool());
    click(rename);
    EXPECT_EQ(tab_->sheet, Sheet::RenameItems) << "a plan with a problem is never applied";
    start->setText("1");
    settle();
    click(rename);
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_TRUE(wait_for([&] { return fs::exists(root_ + "/Photo 6.jpg"); }));
    EXPECT_FALSE(fs::exists(root_ + "/a.txt"));
}

// Sheets opened in one appearance take the other's colours when the desktop
// flips while they are open: the Rename Items field labels, the preview's
// names, arrow and background, and the rows of Go to Folder.
TEST_F(Forms, SheetsFollowTheAppearance) {
    settings::update([&](settings::Settings& s) { s.recent_folders = {home_ + "/Music"}; });
    open();
    view_->setFocus();
    send(fa::Id::SelectAll);
    send(fa::Id::RenameSelected);
    settle();
    ASSERT_EQ(tab_->sheet, Sheet::RenameItems);
    click(in_card<QPushButton>("format"));
    QTest::keyClicks(in_card<QLineEdit>("format-text"), "Photo ");
    settle();
    ASSERT_NE(in_card("preview-0"), nullptr);
    auto text_colour = [](const QWidget* w) { return w->palette().color(QPalette::WindowText).rgba(); };
    auto label = [&](const QString& text) -> QLabel* {
        for (auto* l : layer()->card()->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        ADD_FAILURE() << "no label " << text.toStdString();
        return nullptr;
    };
    using Colour = style::Hsla style::Palette::*;
    const std::pair<QString, Colour> labels[] = {{"Numbers", &style::Palette::text_secondary},
                                                 {"Where", &style::Palette::text_secondary},
                                                 {"Text", &style::Palette::text_secondary},
                                                 {"Start at", &style::Palette::text_secondary},
                                                 {QString::fromUtf8("\u2192"), &style::Palette::text_tertiary}};
    const auto flips = {style::Appearance::Dark, style::Appearance::Light, style::Appearance::Dark};
    testing_support::in_each_appearance(flips, [&](style::Appearance appearance, bool) {
        const style::Palette p = style::window_palette(appearance);
        for (const auto& [text, colour] : labels) {
            SCOPED_TRACE(text.toStdString());
            if (QLabel* l = label(text)) {
                EXPECT_EQ(text_colour(l), item_views::qcolor(p.*colour).rgba());
            }
        }
        const auto names = in_card("preview-0")->findChildren<QLabel*>();
        ASSERT_EQ(names.size(), 3);
        EXPECT_EQ(text_colour(names[0]), item_views::qcolor(p.text_secondary).rgba()) << "the old name";
        EXPECT_EQ(text_colour(names[2]), item_views::qcolor(p.text).rgba()) << "the new name";
        EXPECT_EQ(in_card("rename-preview")->palette().color(QPalette::Window).rgba(),
                  item_views::qcolor(p.glass).rgba());
    });
    click(in_card<QPushButton>("cancel"));

    send(fa::Id::GoToFolder);
    settle();
    ASSERT_NE(in_card("go-0"), nullptr);
    testing_support::in_each_appearance(flips, [&](style::Appearance appearance, bool) {
        EXPECT_EQ(text_colour(in_card("go-0")->findChild<QLabel*>()),
                  item_views::qcolor(style::window_palette(appearance).text).rgba());
    });
}

// A thousand items and more: the counts read with a thousands separator.
TEST_F(Forms, RenameItemsCountsAThousandItems) {
    open();
    for (int i = 0; i < 1000; ++i)
        dir_.write("root/p" + std::to_string(1000 + i) + ".jpg", "x");
    tab_->load();
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 1002; }));
    view_->setFocus();
    send(fa::Id::SelectAll);
    send(fa::Id::RenameSelected);
    settle();
    ASSERT_EQ(tab_->sheet, Sheet::RenameItems);
    EXPECT_EQ(in_card<QLabel>("sheet-title")->text(), "Rename 1,002 Items");
    click(in_card<QPushButton>("format"));
    settle();
    QTest::keyClicks(in_card<QLineEdit>("format-text"), "Photo ");
    settle();
    ASSERT_NE(in_card<QLabel>("preview-more"), nullptr);
    EXPECT_EQ(in_card<QLabel>("preview-more")->text(), "and 997 more");
    click(in_card<QPushButton>("rename"));
    EXPECT_TRUE(wait_for([&] { return fs::exists(root_ + "/Photo 1002.jpg"); }));
}

TEST_F(Forms, ViewOptionsPanelActsAtOnceAndStaysOpen) {
    open();
    auto* panel = show_view_options();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_FALSE(layer()->isVisible()) << "no backdrop for View Options";
    auto control = [&](const char* id) {
        settle();
        return panel->findChild<QWidget*>(id);
    };

    click(control("Icons"));
    EXPECT_EQ(tab_->view, settings::ViewKind::Icons);
    ASSERT_NE(control("icon+"), nullptr);
    EXPECT_EQ(control("col-Size"), nullptr) << "columns only in List view";
    for (int i = 0; i < 6; ++i)
        click(control("icon+"));
    EXPECT_EQ(tab_->icon_size, 128);
    EXPECT_EQ(static_cast<QLabel*>(control("icon-size"))->text(), "Icon size: 128");
    for (int i = 0; i < 8; ++i)
        click(control("text-"));
    EXPECT_EQ(tab_->text_size, 10);

    click(control("group-Date Modified"));
    EXPECT_EQ(tab_->group, settings::GroupBy::DateModified);
    click(control("sort-Size"));
    EXPECT_EQ(tab_->sort, listing::SortKey::Size);
    const bool ascending = tab_->ascending;
    click(control("sort-Size"));
    EXPECT_EQ(tab_->ascending, ascending) << "the chosen sort chip never reverses";

    click(control("List"));
    ASSERT_NE(control("col-Tags"), nullptr);
    EXPECT_EQ(control("icon+"), nullptr);
    const bool had_tags = control("col-Tags")->property("checked").toBool();
    click(control("col-Tags"));
    EXPECT_NE(control("col-Tags")->property("checked").toBool(), had_tags);

    click(control("defaults"));
    EXPECT_EQ(settings::current().default_view.view, settings::ViewKind::List);
    EXPECT_EQ(tab_->notice, std::optional<std::string>("This view is now the default for folders."));
    EXPECT_EQ(tab_->sheet, Sheet::ViewOptions) << "every control leaves the panel open";

    click(control("close-options"));
    settle();
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_FALSE(panel->isVisible());
}

// Tab from the files goes into the open panel and through every control of
// it: view buttons, chips, steppers, check rows, Use as Defaults and the
// close button. Space and Return press the focused one, which keeps the
// focus when the panel is drawn again.
TEST_F(Forms, ViewOptionsPanelIsWorkedByTheKeyboard) {
    open();
    tab_->set_view(settings::ViewKind::Icons);
    auto* panel = show_view_options();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(testing_support::unreached(panel, 80), std::set<std::string>());

    auto tab_to = [&](const QString& id) {
        for (int i = 0; i < 80; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus)
                return false;
            if (focus->objectName() == id && panel->isAncestorOf(focus))
                return true;
            QTest::keyClick(focus, Qt::Key_Tab);
            settle();
        }
        return false;
    };
    ASSERT_TRUE(tab_to("icon+"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(tab_->icon_size, 80);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "icon+") << "kept across the new drawing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(tab_->icon_size, 96);

    const bool sizes = settings::current().calculate_sizes;
    ASSERT_TRUE(tab_to("sizes"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_NE(settings::current().calculate_sizes, sizes);

    ASSERT_TRUE(tab_to("close-options"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(tab_->sheet.has_value());
}

// The focused control of the panel shows its ring and keeps its label
// whole: the ring of a narrow chip ("Columns", "Date Last Opened") takes no
// room from the text, and the close button, a bare mark, draws a ring too.
TEST_F(Forms, ViewOptionsPanelShowsTheFocusedControlWhole) {
    open();
    auto* panel = show_view_options();
    ASSERT_TRUE(panel && panel->isVisible());
    std::set<std::string> seen;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (!b || !panel->isAncestorOf(b) || !seen.insert(b->objectName().toStdString()).second)
            continue;
        ASSERT_TRUE(ui::shows_focus_ring(b)) << b->objectName().toStdString();
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        EXPECT_GE(room.width(), b->fontMetrics().horizontalAdvance(b->text()))
            << "the label of the focused " << b->objectName().toStdString() << " is cut";
        if (b->objectName() == "close-options") {
            const QImage focused = b->grab().toImage();
            view_->setFocus();
            settle();
            EXPECT_FALSE(b->grab().toImage() == focused) << "the focused close button looks like the others";
            b->setFocus(Qt::TabFocusReason);
            settle();
        }
    }
    for (const char* id : {"Columns", "Gallery", "sort-Date Last Opened", "close-options"})
        EXPECT_TRUE(seen.count(id)) << id;
}

// In a tab too short for all its controls (a small window, or a large
// scale factor) the panel ends inside the tab and its controls scroll: the
// last one can be reached and used, and the panel drawn afresh after a
// click stays where it was scrolled to.
TEST_F(Forms, ViewOptionsPanelScrollsInAShortTab) {
    open();
    view_->resize(1000, 300);
    auto* panel = show_view_options();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_LE(panel->geometry().bottom(), view_->height()) << "the panel runs past the tab";
    auto* scroll = panel->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const auto on_panel = [&](const char* id) {
        settle();
        QWidget* w = panel->findChild<QWidget*>(id);
        return w && w->isVisible() && panel->rect().contains(QRect(w->mapTo(panel, QPoint(0, 0)), w->size()));
    };
    EXPECT_FALSE(on_panel("sizes")) << "below the fold at first";
    scroll->ensureWidgetVisible(panel->findChild<QWidget*>("sizes"));
    ASSERT_TRUE(on_panel("sizes"));
    const bool calculate = settings::current().calculate_sizes;
    click(panel->findChild<QWidget*>("sizes"));
    settle();
    EXPECT_NE(settings::current().calculate_sizes, calculate);
    EXPECT_TRUE(on_panel("sizes")) << "drawn afresh at the top";

    // A tall tab shows every control without scrolling.
    view_->resize(1000, 1400);
    settle();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_TRUE(on_panel("defaults"));
}

TEST_F(Forms, ViewOptionsAreRememberedForTheFolder) {
    open();
    auto* panel = show_view_options();
    auto control = [&](const char* id) {
        settle();
        return panel->findChild<QWidget*>(id);
    };
    click(control("Icons"));
    click(control("icon-"));
    click(control("group-Kind"));
    settle();
    view_.reset();
    tab_.reset();
    settings::wait_for_saves();
    open();
    EXPECT_EQ(tab_->view, settings::ViewKind::Icons);
    EXPECT_EQ(tab_->icon_size, 48);
    EXPECT_EQ(tab_->group, settings::GroupBy::Kind);
}

}  // namespace
}  // namespace tab_view::testing
