// The scope bar: when it shows, wide and narrow layouts, scope and match-mode
// segments re-running the search, and the filter chips with their menus and
// remove buttons.
#include "tab_view/scope_bar.h"

#include <QLabel>
#include <filesystem>
#include <string_view>

#include "finder/places/saved_search.h"
#include "item_views/look.h"
#include "main/theme.h"
#include "style/appearance_ui.h"
#include "tab_view/appearance_flip.h"
#include "tab_view/chrome_fixture.h"
#include "tab_view/filter_chips.h"
#include "tab_view/toolbar.h"

namespace tab_view {
namespace {

using finder::filters::Chip;
using finder::filters::MenuItem;
using testing_support::wait_for;

TEST(ScopeBarRules, WideFrom780) {
    for (auto [width, wide] : {std::pair{780.0f, true}, {779.9f, false}, {1200.0f, true}, {400.0f, false}}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(scope_bar_wide(width), wide);
    }
}

class ScopeBarWidget : public testing::Chrome {
protected:
    void TearDown() override {
        set_chip_menu_runner(nullptr);
        testing::Chrome::TearDown();
    }
    // Types into the field and waits for the search to land.
    void search_for(const char* text) {
        view_->toolbar()->focus_search();
        QTest::keyClicks(view_->toolbar()->search_field(), text);
        ASSERT_TRUE(wait_for([&] { return tab_->searching && port_->settled_on(text); }));
    }
};

TEST_F(ScopeBarWidget, ShowsWhileSearchingFilteredOrFocused) {
    open(1000);
    ScopeBar* bar = view_->scope_bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "no search, no chip, no focus";
    view_->toolbar()->focus_search();
    EXPECT_TRUE(bar->isVisible()) << "the focused field shows it";
    EXPECT_FALSE(find("save-search")->isVisible()) << "no results yet: no Save";
    view_->setFocus();
    EXPECT_FALSE(bar->isVisible());
    tab_->filters.date = 1;
    bar->sync();
    EXPECT_TRUE(bar->isVisible()) << "a set chip shows it";
    tab_->filters.clear();
    search_for("a");
    EXPECT_TRUE(bar->isVisible());
    QWidget* save = find("save-search");
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(find("search-status")->toolTip().toStdString(), tab_->timing);
    EXPECT_EQ(find("scope-mac")->accessibleName(), "This Computer");
    EXPECT_EQ(find("scope-folder")->accessibleName().toStdString(), "\u201croot\u201d");
}

TEST_F(ScopeBarWidget, SaveKeepsTheSearchAsASmartFolder) {
    open(1000);
    search_for("invoice");
    QWidget* save = find("save-search");
    ASSERT_TRUE(save->isVisible());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(tab_->notice.has_value());
    EXPECT_EQ(*tab_->notice, "Saved \u201cinvoice\u201d as a Smart Folder in the sidebar.");
    EXPECT_TRUE(std::filesystem::exists(finder::places::saved_searches_folder() + "/invoice.savedSearch"));
}

TEST_F(ScopeBarWidget, ChipsInlineFrom780ElseOnASecondRow) {
    open(1000);
    ScopeBar* bar = view_->scope_bar();
    view_->toolbar()->focus_search();
    for (auto [width, wide] : {std::pair{780.0f, true}, {779.9f, false}, {1000.0f, true}}) {
        SCOPED_TRACE(width);
        tab_->content_width = width;
        bar->sync();
        EXPECT_EQ(bar->wide(), wide);
        EXPECT_EQ(bar->chip_group()->parentWidget(), wide ? bar->first_row() : bar->second_row());
        EXPECT_EQ(bar->second_row()->isVisible(), !wide);
        EXPECT_EQ(bar->height(), wide ? 32 : 62);
    }
}

// However narrow the column (a pane of a split window), the first row's
// segments and Save lie whole inside the bar: "Search:" goes first, then the
// folder's name is cut in the middle, whole in its tool tip; the other
// segments keep their words. Narrower than the shortest row, the groups wrap
// onto lines below and the bar grows by a line each.
TEST_F(ScopeBarWidget, TheFirstRowFitsANarrowColumn) {
    const QString name = "Quarterly reports and invoices 2024";
    const QString quoted = QChar(0x201c) + name + QChar(0x201d);
    root_ = dir_.mkdir(name.toStdString());
    dir_.write(name.toStdString() + "/a.txt", "a");
    dir_.write(name.toStdString() + "/b.txt", "b");
    open(1400);
    search_for("a");
    ScopeBar* bar = view_->scope_bar();
    const struct {
        int width;
        bool label, folder_whole;
        int lines;
    } cases[] = {{1400, true, true, 1}, {640, false, true, 1}, {560, false, false, 1}, {430, false, false, 1},
                 {330, false, false, 2},  {260, false, false, 2}, {220, false, false, 3}, {1400, true, true, 1}};
    const int beside = view_->width() - bar->width();  // the sidebar's column
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        view_->resize(c.width + beside, 600);
        ASSERT_TRUE(wait_for([&] { return bar->width() == c.width; })) << bar->width();
        for (int round = 0; round < 3; ++round)  // the row's layout after "Search:" went or came
            QApplication::processEvents();
        EXPECT_EQ(find("scope-label")->isVisible(), c.label);
        if (!c.label) {
            EXPECT_EQ(find("scope-mac")->mapTo(bar, QPoint(0, 0)).x(), 16) << "the scope starts its line";
        }
        for (const char* id : {"scope-mac", "scope-folder", "by-name", "by-contents", "save-search"}) {
            SCOPED_TRACE(id);
            QWidget* w = find(id);
            ASSERT_TRUE(w->isVisible());
            const QRect r(w->mapTo(bar, QPoint(0, 0)), w->size());
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), bar->width() - 1) << "cut off at the right";
            EXPECT_GE(r.top(), 0);
            EXPECT_LE(r.bottom(), bar->height() - 1) << "below the bar";
            if (std::string_view(id) != "scope-folder") {
                EXPECT_GE(w->width(), w->sizeHint().width()) << "squeezed";
            }
        }
        EXPECT_EQ(bar->height(), 32 * c.lines + (bar->wide() ? 0 : 30));
        QWidget* folder = find("scope-folder");
        EXPECT_EQ(folder->accessibleName(), quoted);
        const QString shown = folder->property("text").toString();
        if (c.folder_whole) {
            EXPECT_EQ(shown, quoted);
            EXPECT_TRUE(folder->toolTip().isEmpty());
        } else {
            EXPECT_TRUE(shown.startsWith(QChar(0x201c)) && shown.endsWith(QChar(0x201d))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_EQ(folder->toolTip(), quoted);
            EXPECT_LE(folder->fontMetrics().horizontalAdvance(shown), folder->width()) << "drawn past its edge";
        }
    }
}

// The search's status reads whole wherever the row has room for it, right
// beside Save, which keeps its own size. A row too narrow for it drops its
// last parts, so that what it shows reads whole; its tool tip holds it all.
TEST_F(ScopeBarWidget, TheStatusReadsWholeWhereTheRowHasRoom) {
    open(1400);
    search_for("a");
    ScopeBar* bar = view_->scope_bar();
    const QString whole = "12,345 results \u00b7 kestrin 2.83 ms \u00b7 keystroke to list 6.27 ms";
    tab_->timing = whole.toStdString();
    bar->sync();
    QWidget* status = find("search-status");
    QWidget* save = find("save-search");
    const struct {
        int width;
        bool whole;
    } cases[] = {{1400, true}, {1000, true}, {800, false}, {1400, true}};
    const int beside = view_->width() - bar->width();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        view_->resize(c.width + beside, 600);
        ASSERT_TRUE(wait_for([&] { return bar->width() == c.width; })) << bar->width();
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        ASSERT_TRUE(status->isVisible() && save->isVisible());
        EXPECT_EQ(save->width(), save->sizeHint().width()) << "Save stretched or squeezed";
        const QRect s(status->mapTo(bar, QPoint(0, 0)), status->size());
        const QRect b(save->mapTo(bar, QPoint(0, 0)), save->size());
        EXPECT_LE(s.right(), b.left()) << "the status runs under Save";
        EXPECT_LE(b.right(), bar->width() - 1) << "Save cut off at the right";
        const QString shown = status->property("text").toString();
        if (c.whole) {
            EXPECT_EQ(shown, whole);
        } else {
            // Its first parts, each whole: as many as fit.
            const QString join = " \u00b7 ";
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_TRUE(whole.startsWith(shown + join)) << shown.toStdString();
            const QString one_more = whole.left(whole.indexOf(join, shown.size() + join.size()));
            EXPECT_GT(status->fontMetrics().horizontalAdvance(one_more), status->width())
                << "room for " << one_more.toStdString();
        }
        EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->width()) << "drawn past its edge";
        EXPECT_EQ(status->toolTip(), whole);
    }
}

// After the application flips its appearance, Save's glass, "Search:" and
// the chips' names are drawn in the new one: dark glass in dark, light in
// light.
TEST_F(ScopeBarWidget, SaveLabelAndChipsFollowTheAppearance) {
    open(1000);
    search_for("a");
    QWidget* save = find("save-search");
    auto* label = find<QLabel>("scope-label");
    const auto flips = {style::Appearance::Dark, style::Appearance::Light};
    testing_support::in_each_appearance(flips, [&](style::Appearance appearance, bool dark) {
        QWidget* window = save->window();
        const QPoint centre = save->mapTo(window, save->rect().center());
        const QColor fill = window->grab(QRect(centre.x() + save->width() / 3, centre.y(), 1, 1)).toImage().pixelColor(0, 0);
        EXPECT_EQ(fill.lightnessF() < 0.5, dark) << fill.name().toStdString();
        const QColor text = item_views::qcolor(style::window_palette(appearance).text_secondary);
        EXPECT_TRUE(label->styleSheet().contains(text.name(QColor::HexArgb))) << label->styleSheet().toStdString();
        auto* chip_label = find("filter-kind")->findChild<QLabel*>();
        ASSERT_NE(chip_label, nullptr);
        EXPECT_TRUE(chip_label->styleSheet().contains(text.name(QColor::HexArgb)))
            << chip_label->styleSheet().toStdString();
    });
}

// The thin lines between the scope, the match mode and the chips follow the
// appearance too: darker than the bar beside them in light, lighter in dark.
TEST_F(ScopeBarWidget, SeparatorsFollowTheAppearance) {
    open(1000);
    search_for("a");
    // The separators: the bar's one-pixel-wide upright lines.
    QList<QWidget*> separators;
    for (QWidget* w : view_->scope_bar()->findChildren<QWidget*>())
        if (w->isVisible() && w->width() == 1 && w->height() > 1)
            separators << w;
    ASSERT_FALSE(separators.isEmpty());
    const auto flips = {style::Appearance::Dark, style::Appearance::Light, style::Appearance::Dark};
    testing_support::in_each_appearance(flips, [&](style::Appearance, bool dark) {
        for (QWidget* line : separators) {
            QWidget* window = line->window();
            const QPoint at = line->mapTo(window, line->rect().center());
            const QImage shot = window->grab(QRect(at.x() - 3, at.y(), 4, 1)).toImage();
            const QColor beside = shot.pixelColor(0, 0), drawn = shot.pixelColor(3, 0);
            EXPECT_EQ(drawn.lightness() > beside.lightness(), dark)
                << drawn.name().toStdString() << " beside " << beside.name().toStdString();
        }
    });
}

TEST_F(ScopeBarWidget, SegmentsSetScopeAndModeAndSearchAgain) {
    open(1000);
    search_for("report");
    struct Case {
        const char* segment;
        bool this_mac, by_contents;
    };
    for (const Case c : {Case{"by-contents", false, true}, Case{"scope-mac", true, true}, Case{"by-name", true, false},
                         Case{"scope-folder", false, false}, Case{"scope-folder", false, false}}) {
        SCOPED_TRACE(c.segment);
        const std::size_t names = port_->query_count();
        const std::size_t contents = port_->content_calls_copy().size();
        click(find(c.segment));
        EXPECT_EQ(tab_->this_mac, c.this_mac);
        EXPECT_EQ(tab_->by_contents, c.by_contents);
        const std::optional<std::string> scope = c.this_mac ? std::nullopt : std::optional<std::string>(root_);
        if (c.by_contents) {
            ASSERT_TRUE(wait_for([&] { return port_->content_calls_copy().size() == contents + 1; }));
            const auto call = port_->content_calls_copy().back();
            EXPECT_EQ(call.text, "report");
            EXPECT_EQ(call.scope, scope);
        } else {
            ASSERT_TRUE(wait_for([&] { return port_->query_count() == names + 1; }));
            std::lock_guard lock(port_->mutex);
            EXPECT_EQ(port_->queries.back(), "report");
            EXPECT_EQ(port_->scopes.back(), scope);
        }
        for (const char* id : {"scope-mac", "scope-folder", "by-name", "by-contents"}) {
            const bool selected = std::string(id) == "scope-mac"      ? c.this_mac
                                  : std::string(id) == "scope-folder" ? !c.this_mac
                                  : std::string(id) == "by-name"      ? !c.by_contents
                                                                      : c.by_contents;
            EXPECT_EQ(find<QWidget>(id)->property("selected").toBool(), selected) << id;
        }
        EXPECT_TRUE(view_->toolbar()->query_focused()) << "the bar never takes the focus";
    }
}

TEST_F(ScopeBarWidget, ChipMenusSetTermsTitleAndSaid) {
    open(1000);
    search_for("tax");
    std::vector<std::vector<MenuItem>> shown;
    std::optional<int> answer;
    set_chip_menu_runner([&](const std::vector<MenuItem>& items, QPoint) {
        shown.push_back(items);
        return answer;
    });
    struct Step {
        const char* chip;
        std::optional<int> tag;
        std::string query;  // what the engine was asked; empty: no new search
        std::string title;
    };
    const std::vector<Step> steps = {
        {"filter-kind", 2, "tax type:image", "Searching \u201ctax\u201d: Images"},
        {"filter-size", 4, "tax type:image size:>1gb", "Searching \u201ctax\u201d: Images, Over 1 GB"},
        {"filter-date", std::nullopt, "", "Searching \u201ctax\u201d: Images, Over 1 GB"},
        {"filter-kind", 0, "tax size:>1gb", "Searching \u201ctax\u201d: Over 1 GB"},
        {"filter-date", 2, "tax mtime:<7d size:>1gb", "Searching \u201ctax\u201d: Past 7 Days, Over 1 GB"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.chip) + " " + (s.tag ? std::to_string(*s.tag) : "dismissed"));
        answer = s.tag;
        const std::size_t before = port_->query_count();
        click(find(s.chip));
        if (s.query.empty()) {
            QApplication::processEvents();
            EXPECT_EQ(port_->query_count(), before);
        } else {
            ASSERT_TRUE(wait_for([&] { return port_->query_count() == before + 1; }));
            EXPECT_EQ(port_->last_query(), s.query);
        }
        EXPECT_EQ(tab_->title(), s.title);
    }
    ASSERT_EQ(shown.size(), steps.size());
    EXPECT_EQ(shown[0].front(), (MenuItem{"Any Kind", 0, true}));
    EXPECT_EQ(shown[2].front(), (MenuItem{"Any Time", 0, true}));
    EXPECT_EQ(tab_->filters.said(), "Past 7 Days, Over 1 GB");
    EXPECT_EQ(find("filter-date")->accessibleName(), "Date: Past 7 Days");
    EXPECT_EQ(find("filter-kind")->accessibleName(), "Kind Filter");
    EXPECT_FALSE(find("filter-kind-1")->isVisible()) << "an unset chip has no remove button";

    // The remove button resets its chip only, searches again, and opens no menu.
    const std::size_t menus = shown.size();
    const std::size_t before = port_->query_count();
    click(find("filter-size-1"));
    EXPECT_EQ(shown.size(), menus);
    EXPECT_EQ(tab_->filters.size, finder::filters::kAnySize);
    EXPECT_EQ(tab_->filters.date, 1);
    ASSERT_TRUE(wait_for([&] { return port_->query_count() == before + 1; }));
    EXPECT_EQ(port_->last_query(), "tax mtime:<7d");
    EXPECT_EQ(tab_->title(), "Searching \u201ctax\u201d: Past 7 Days");
}

TEST_F(ScopeBarWidget, ChipTermsGoApartToASearchByContents) {
    open(1000);
    search_for("invoice");
    click(find("by-contents"));
    ASSERT_TRUE(wait_for([&] { return !port_->content_calls_copy().empty(); }));
    EXPECT_EQ(port_->content_calls_copy().back().terms, "");
    set_chip_menu_runner([](const std::vector<MenuItem>&, QPoint) { return std::optional<int>(6); });
    click(find("filter-kind"));
    ASSERT_TRUE(wait_for([&] { return port_->content_calls_copy().back().terms == "ext:pdf"; }));
    EXPECT_EQ(port_->content_calls_copy().back().text, "invoice");
    EXPECT_EQ(port_->content_calls_copy().back().terms, "ext:pdf");
}

}  // namespace
}  // namespace tab_view
