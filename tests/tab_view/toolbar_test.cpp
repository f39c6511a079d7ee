// The toolbar: which tools a width budget keeps and in what order they show,
// the left inset, the search field driving the tab's search, Find focusing
// it, and the keys the field hands to the tab.
#include "tab_view/toolbar.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "archives/archives.h"
#include "archives/compress.h"
#include "finder/menu/command.h"
#include "item_views/look.h"
#include "listing/entry.h"
#include "main/theme.h"
#include "style/appearance_ui.h"
#include "style/glass.h"
#include "tab_view/appearance_flip.h"
#include "tab_view/chrome_fixture.h"
#include "tab_view/popup_menu.h"
#include "ui/dispatch.h"

namespace tab_view {
namespace {

using settings::Tool;
using testing_support::wait_for;

TEST(ToolbarPlan, WidthBudgetKeepsToolsByPriorityAndShowsThemInFixedOrder) {
    const std::vector<Tool> all = {Tool::GetInfo, Tool::Delete, Tool::NewFolder, Tool::Action,      Tool::Tags,
                                   Tool::Share,   Tool::Group,  Tool::View,      Tool::BackForward, Tool::Search};
    const std::vector<Tool> defaults = settings::default_toolbar();
    // Fixed part with back/forward, views and a collapsed search: 16 + 48 + 85 + 158 + 46 = 353.
    struct Case {
        const char* name;
        std::vector<Tool> tools;
        float width;
        bool expanded;
        float inset;
        std::vector<Tool> shown;
    };
    const std::vector<Case> cases = {
        {"wide default list", defaults, 1200, false, 0, {Tool::Group, Tool::Share, Tool::Tags, Tool::Action}},
        {"budget negative before the tools", defaults, 300, false, 0, {}},
        {"exactly zero keeps Action", defaults, 353 + 46, false, 0, {Tool::Action}},
        {"just short drops Action", defaults, 353 + 45.9f, false, 0, {}},
        {"two fit: Action then Share", defaults, 353 + 92, false, 0, {Tool::Share, Tool::Action}},
        {"without Action Share comes first",
         {Tool::BackForward, Tool::View, Tool::Share, Tool::Group, Tool::Search},
         353 + 46,
         false,
         0,
         {Tool::Share}},
        {"expanded search costs 228", defaults, 353 + 92, true, 0, {}},
        {"expanded search, room for two", defaults, 353 - 46 + 228 + 92, true, 0, {Tool::Share, Tool::Action}},
        {"the inset counts", defaults, 353 + 92 + 80, false, 80, {Tool::Share, Tool::Action}},
        {"the inset drops one", defaults, 353 + 92 + 79, false, 80, {Tool::Action}},
        {"everything, all fit, fixed order",
         all,
         2000,
         false,
         0,
         {Tool::Group, Tool::Share, Tool::Tags, Tool::Action, Tool::NewFolder, Tool::Delete, Tool::GetInfo}},
        {"everything, five fit",
         all,
         353 + 5 * 46,
         false,
         0,
         {Tool::Group, Tool::Share, Tool::Tags, Tool::Action, Tool::NewFolder}},
        {"a repeated tool counts once",
         {Tool::Search, Tool::Delete, Tool::Delete, Tool::View, Tool::BackForward},
         353 + 46,
         false,
         0,
         {Tool::Delete}},
        {"no search, nothing counted for it", {Tool::GetInfo}, 16 + 48 + 46, true, 0, {Tool::GetInfo}},
        {"no search, one short", {Tool::GetInfo}, 16 + 48 + 45, true, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolbarPlan plan = plan_toolbar(c.tools, c.width, c.expanded, c.inset);
        EXPECT_EQ(plan.commands, c.shown);
        const bool has_search = std::find(c.tools.begin(), c.tools.end(), Tool::Search) != c.tools.end();
        EXPECT_EQ(plan.search, has_search);
        EXPECT_EQ(plan.search_expanded, has_search && c.expanded);
        EXPECT_EQ(plan.inset, c.inset);
    }
    // Back/forward, views and the search stay however narrow the column.
    const ToolbarPlan tiny = plan_toolbar(defaults, 10, true, 80);
    EXPECT_TRUE(tiny.back_forward && tiny.view && tiny.search && tiny.search_expanded);
    EXPECT_TRUE(tiny.commands.empty());
}

TEST(ToolbarPlan, LeftInsetOnlyWithoutSidebarOutsideTheRightPane) {
    struct Case {
        bool sidebar;
        std::uint8_t pane;
        float inset;
    };
    for (const Case c : {Case{false, 0, 80}, Case{false, 2, 80}, Case{false, 1, 0}, Case{true, 0, 0}, Case{true, 2, 0},
                         Case{true, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "sidebar " << c.sidebar << " pane " << int(c.pane));
        EXPECT_EQ(toolbar_inset(c.sidebar, c.pane), c.inset);
    }
}

class ToolbarWidget : public testing::Chrome {
protected:
    // Ids of the shown controls, left to right.
    std::vector<std::string> shown_ids() {
        Toolbar* bar = view_->toolbar();
        std::vector<std::pair<int, std::string>> at;
        for (const char* id :
             {"back", "forward", "title", "as-icons", "as-list", "as-columns", "as-gallery", "group", "share", "tags",
              "action", "new-folder", "delete", "get-info", "search", "search-field", "search-tips-button"}) {
            QWidget* w = bar->findChild<QWidget*>(id);
            EXPECT_NE(w, nullptr) << id;
            if (w && w->isVisibleTo(bar))
                at.emplace_back(w->mapTo(bar, QPoint(0, 0)).x(), id);
        }
        std::stable_sort(at.begin(), at.end());
        std::vector<std::string> out;
        for (auto& [x, id] : at)
            out.push_back(id);
        return out;
    }
};

TEST_F(ToolbarWidget, ShowsTheToolsOfThePlanInScreenOrder) {
    settings::update([](settings::Settings& s) {
        s.toolbar = {Tool::Search, Tool::GetInfo, Tool::Delete, Tool::NewFolder, Tool::Action,
                     Tool::Tags,   Tool::Share,   Tool::Group,  Tool::View,      Tool::BackForward};
    });
    open(1400);
    ASSERT_NE(view_->toolbar(), nullptr);
    EXPECT_EQ(view_->toolbar()->height(), 52);
    EXPECT_TRUE(wait_for([&] { return view_->toolbar()->plan().commands.size() == 7; }));
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"back", "forward", "title", "as-icons", "as-list", "as-columns",
                                                     "as-gallery", "group", "share", "tags", "action", "new-folder",
                                                     "delete", "get-info", "search"}));

    // Narrower: the least important go first, the order stays. The column is
    // the window less the sidebar.
    const int beside = view_->width() - static_cast<int>(tab_->content_width);
    view_->resize(353 + 3 * 46 + 10 + beside, 600);
    EXPECT_TRUE(wait_for([&] { return view_->toolbar()->plan().commands.size() == 3; }));
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"back", "forward", "title", "as-icons", "as-list", "as-columns",
                                                     "as-gallery", "share", "tags", "action", "search"}));
}

TEST_F(ToolbarWidget, TheTitleKeepsItsMeasuredWidthBeforeOptionalTools) {
    // A split pane's column is about 450 px: the title "fixture" was cut to
    // "fixtu…" while optional buttons kept their room.
    open(1000);
    auto* label = find<QLabel>("title-text");
    ASSERT_NE(label, nullptr);
    const int beside = view_->width() - static_cast<int>(tab_->content_width);
    const struct {
        const char* folder;
        int column;
    } cases[] = {{"fixture", 450}, {"fixture", 520}, {"Quarterly reports", 560}, {"A", 450}, {"fixture", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.folder << " at " << c.column);
        const std::string folder = dir_ / c.folder;
        std::filesystem::create_directories(folder);
        tab_->navigate(folder);
        view_->resize(c.column + beside, 600);
        const QString title = QString::fromStdString(tab_->title());
        // Whole, and with the room it needs, once the row is laid out again.
        EXPECT_TRUE(wait_for([&] {
            return label->text() == title && label->width() >= label->fontMetrics().horizontalAdvance(title);
        })) << label->text().toStdString()
            << " in " << label->width();
    }
}

// The expanded field gives up width in a column too narrow for it beside
// back/forward and the view switcher (a pane of a split window): it and its
// clear and tips buttons stay inside the toolbar; with room it is 220 wide.
TEST_F(ToolbarWidget, TheExpandedFieldFitsANarrowColumnWithItsButtons) {
    open(1000);
    Toolbar* bar = view_->toolbar();
    const int beside = view_->width() - static_cast<int>(tab_->content_width);
    bar->focus_search();
    QTest::keyClicks(bar->search_field(), "report");
    QWidget* pill = bar->findChild<QWidget*>("search-expanded");
    ASSERT_NE(pill, nullptr);
    const struct {
        int column;
        bool full;
    } cases[] = {{1000, true}, {451, false}, {420, false}, {535, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        view_->resize(c.column + beside, 600);
        QToolButton* clear = nullptr;
        for (QToolButton* b : bar->search_field()->findChildren<QToolButton*>())
            if (b->isVisible())
                clear = b;
        ASSERT_NE(clear, nullptr);
        const std::vector<QWidget*> shown = {pill, clear, bar->findChild<QWidget*>("search-tips-button"),
                                             bar->findChild<QWidget*>("as-gallery"), bar->findChild<QWidget*>("back")};
        auto outside = [&] {
            std::string out;
            for (QWidget* w : shown) {
                const QRect r(w->mapTo(bar, QPoint(0, 0)), w->size());
                if (!w->isVisible() || !bar->rect().contains(r))
                    out += w->objectName().toStdString() + " at " + std::to_string(r.x()) + "+" +
                           std::to_string(r.width()) + "; ";
            }
            return out;
        };
        // Once the row is laid out for the new width.
        auto full = [&] { return pill->width() == 220 + 2 * style::Glass::kShadowBlur; };
        EXPECT_TRUE(wait_for([&] { return bar->width() == c.column && outside().empty() && full() == c.full; }))
            << outside() << " in " << bar->width() << ", the field " << pill->width() << " wide";
    }
}

TEST_F(ToolbarWidget, TypingInTheFieldRunsTheTabsNameSearch) {
    open(1000);
    Toolbar* bar = view_->toolbar();
    EXPECT_FALSE(bar->plan().search_expanded);
    click(bar->findChild<QWidget*>("search"));
    SearchField* field = bar->search_field();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_TRUE(bar->plan().search_expanded) << "a focused field is drawn expanded";
    EXPECT_TRUE(field->isVisible());

    port_->results = {listing::Entry{}};
    port_->results[0].path = root_ + "/a.txt";
    port_->results[0].name = listing::SharedText(std::string("a.txt"));
    QTest::keyClicks(field, "a.t");
    EXPECT_EQ(tab_->query, "a.t");
    EXPECT_TRUE(wait_for([&] { return port_->settled_on("a.t") && tab_->searching; }));
    EXPECT_EQ(tab_->items.size(), 1u);
    EXPECT_TRUE(port_->content_calls_copy().empty());

    // Down moves the file cursor, Escape leaves the search and focuses the tab.
    tab_->cursor.reset();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(tab_->cursor, std::optional<std::size_t>(0));
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(tab_->query.empty());
    EXPECT_FALSE(tab_->searching);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(view_->focused());
    EXPECT_TRUE(wait_for([&] { return !bar->plan().search_expanded; })) << "empty and unfocused: collapsed again";
}

// What is typed into the search field is drawn in the appearance's primary
// text colour and the placeholder in its secondary, after the application
// flips its appearance (as it does when the desktop's flips) as at start.
TEST_F(ToolbarWidget, TheFieldsTextFollowsTheAppearance) {
    open(1000);
    SearchField* field = view_->toolbar()->search_field();
    view_->toolbar()->focus_search();
    ASSERT_TRUE(field->isVisible());
    const auto flips = {style::Appearance::Dark, style::Appearance::Light, style::Appearance::Dark};
    testing_support::in_each_appearance(flips, [&](style::Appearance appearance, bool dark) {
        const style::Palette want = style::window_palette(appearance);
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(field->palette().color(group, QPalette::Text), item_views::qcolor(want.text));
            EXPECT_EQ(field->palette().color(group, QPalette::PlaceholderText),
                      item_views::qcolor(want.text_secondary));
        }
        // Drawn so: the typed text's strongest pixel is about as light (dark)
        // as the appearance's text on the field's glass.
        field->setText("WWWW");
        QWidget* window = field->window();
        const QRect text_area(field->mapTo(window, QPoint(0, 0)), QSize(field->width() * 2 / 5, field->height()));
        const QImage image = window->grab(text_area).toImage();
        field->clear();
        float strongest = dark ? 0 : 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const float l = static_cast<float>(image.pixelColor(x, y).lightnessF());
                strongest = dark ? std::max(strongest, l) : std::min(strongest, l);
            }
        EXPECT_NEAR(strongest, item_views::qcolor(want.text).lightnessF(), 0.2);
    });
}

TEST_F(ToolbarWidget, FindFocusesTheFieldAndTipsActionOpensThePopover) {
    open(1000);
    view_->setFocus();
    ASSERT_TRUE(view_->focused());
    EXPECT_TRUE(ui::can_dispatch("finder::FocusSearch", view_.get()));
    EXPECT_TRUE(ui::dispatch(ui::Action{"finder::FocusSearch", nullptr}, view_.get()));
    EXPECT_TRUE(view_->toolbar()->query_focused());

    EXPECT_EQ(view_->findChild<QWidget*>("search-tips"), nullptr);
    // From the files (Help > Search Tips) it puts the keys in the field too.
    view_->setFocus();
    ASSERT_FALSE(view_->toolbar()->query_focused());
    EXPECT_TRUE(ui::dispatch(ui::Action{"finder::SearchTips", nullptr}, view_.get()));
    EXPECT_TRUE(tab_->tips_open);
    EXPECT_TRUE(view_->toolbar()->query_focused());
    QWidget* tips = find("search-tips");
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->isVisible());
    // The tips button closes it again without taking the focus from the field.
    click(find("search-tips-button"));
    EXPECT_FALSE(tab_->tips_open);
    EXPECT_FALSE(tips->isVisible());
    EXPECT_TRUE(view_->toolbar()->query_focused());
}

TEST_F(ToolbarWidget, BackAndForwardDimWithEmptyHistoryAndStillAct) {
    open(1000);
    auto* back = find<SymbolButton>("back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tint(), SymbolButton::Tint::Tertiary);
    const std::string sub = dir_.mkdir("root/sub");
    tab_->navigate(sub);
    EXPECT_TRUE(wait_for([&] { return back->tint() == SymbolButton::Tint::Label; }));
    click(back);
    EXPECT_EQ(tab_->folder, root_);
    EXPECT_EQ(find<SymbolButton>("forward")->tint(), SymbolButton::Tint::Label);

    click(find("as-icons"));
    EXPECT_EQ(tab_->view, settings::ViewKind::Icons);
    EXPECT_TRUE(find<SymbolButton>("as-icons")->filled());
    EXPECT_FALSE(find<SymbolButton>("as-list")->filled());
}

TEST_F(ToolbarWidget, ShareTagsAndDeleteWithNothingSelected) {
    settings::update([](settings::Settings& s) {
        s.toolbar = {Tool::Share, Tool::Tags, Tool::Delete, Tool::NewFolder, Tool::Search};
    });
    open(1200);
    tab_->select_only(std::nullopt);
    ASSERT_TRUE(wait_for([&] { return view_->toolbar()->plan().commands.size() == 4; }));
    click(find("share"));
    EXPECT_EQ(tab_->notice, std::optional<std::string>("Select something to share."));
    click(find("tags"));
    EXPECT_EQ(tab_->notice, std::optional<std::string>("Select something to tag."));
    tab_->notice.reset();
    click(find("delete"));
    EXPECT_FALSE(tab_->notice.has_value());
    EXPECT_TRUE(std::filesystem::exists(root_ + "/a.txt"));

    // New Folder makes "untitled folder" in the shown folder, one undo step.
    click(find("new-folder"));
    EXPECT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/untitled folder"));

    // Delete with a selection moves it to the Trash.
    tab_->select_only(0);
    const std::string first = tab_->items[0].path;
    click(find("delete"));
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(first); }));
    EXPECT_TRUE(
        std::filesystem::exists(dir_ / ("data-home/Trash/files/" + std::filesystem::path(first).filename().string())));
}

// In the Trash the Delete tool asks to delete the selection for good, and
// deletes nothing before the answer.
TEST_F(ToolbarWidget, DeleteInTheTrashAsks) {
    settings::update([](settings::Settings& s) { s.toolbar = {Tool::Delete, Tool::Search}; });
    open(1200);
    tab_->select_only(0);
    const std::string first = tab_->items[0].path;
    click(find("delete"));
    const std::string trashed = dir_ / ("data-home/Trash/files/" + std::filesystem::path(first).filename().string());
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(trashed); }));
    EXPECT_FALSE(tab_->sheet.has_value());

    tab_->go_virtual(finder::places::Virtual{finder::places::VirtualKind::Trash, {}});
    ASSERT_TRUE(wait_for([&] { return tab_->in_trash() && tab_->items.size() == 1; }));
    tab_->select_only(0);
    click(find("delete"));
    EXPECT_EQ(tab_->sheet, finder::sheets::Sheet::DeleteNow);
    EXPECT_EQ(tab_->sheet_paths, std::vector<std::string>{tab_->items[0].path});
    EXPECT_FALSE(tab_->notice.has_value()) << (tab_->notice ? *tab_->notice : std::string());
    EXPECT_TRUE(std::filesystem::exists(trashed));
    QWidget* layer = find("sheet-layer");
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(wait_for([&] { return layer->isVisible(); }));
    click(layer->findChild<QWidget*>("delete"));
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(trashed); }));
}

// In a browsed archive's copy New Folder, Delete and Tags are greyed and a
// click on them changes nothing; back in a plain folder they work again.
TEST_F(ToolbarWidget, NewFolderDeleteAndTagsAreGreyedInABrowsedArchive) {
    settings::update([](settings::Settings& s) {
        s.toolbar = {Tool::Tags, Tool::NewFolder, Tool::Delete, Tool::Search};
    });
    dir_.write("packed/kiwi.txt", "k");
    const std::string zip = *archives::compress({dir_ / "packed/kiwi.txt"});
    open(1200);
    ASSERT_TRUE(wait_for([&] { return view_->toolbar()->plan().commands.size() == 3; }));
    const char* const tools[] = {"tags", "new-folder", "delete"};
    for (const char* id : tools)
        EXPECT_TRUE(find(id)->isEnabled()) << id;

    tab_->run(finder::menu::Command::Open{{*listing::Entry::from_path(zip)}});
    ASSERT_TRUE(wait_for([&] { return archives::of(tab_->folder).has_value() && tab_->items.size() == 1; }));
    const std::string kiwi = tab_->items[0].path;
    tab_->select_only(0);
    for (const char* id : tools) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(wait_for([&] { return !find(id)->isEnabled(); }));
        click(find(id));
        QCoreApplication::processEvents();
        EXPECT_FALSE(QApplication::activePopupWidget()) << "no tags menu";
        EXPECT_TRUE(std::filesystem::exists(kiwi));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tab_->folder), {}), 1);
    }
    tab_->navigate(root_);
    for (const char* id : tools)
        EXPECT_TRUE(wait_for([&] { return find(id)->isEnabled(); })) << id;
}

TEST_F(ToolbarWidget, ActionShowsTheItemMenuOrTheFolderMenu) {
    settings::update([](settings::Settings& s) { s.toolbar = {Tool::Action, Tool::Search}; });
    open(1200);
    std::vector<std::vector<std::string>> shown;
    set_menu_shower([&](const std::vector<macos::MenuItem>& rows, std::optional<macos::ScreenPoint>) {
        std::vector<std::string> titles;
        for (const auto& r : rows)
            if (r.title)
                titles.push_back(*r.title);
        shown.push_back(std::move(titles));
        return std::optional<std::int32_t>();
    });
    auto has = [](const std::vector<std::string>& titles, const char* title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    tab_->select_only(std::nullopt);
    click(find("action"));
    ASSERT_TRUE(wait_for([&] { return shown.size() == 1; }));
    EXPECT_TRUE(has(shown[0], "New Folder")) << "the folder's background menu";
    EXPECT_FALSE(has(shown[0], "Move to Trash"));

    tab_->select_only(0);
    click(find("action"));
    ASSERT_TRUE(wait_for([&] { return shown.size() == 2; }));
    EXPECT_TRUE(has(shown[1], "Move to Trash")) << "the selection's item menu";
    set_menu_shower({});
}

}  // namespace
}  // namespace tab_view
