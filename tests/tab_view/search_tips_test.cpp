// The search tips popover: its table, the one-line rule, its height limit,
// a click on an example running it as a name search, and its keys.
#include "tab_view/search_tips.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "finder/actions.h"
#include "finder/bindings.h"
#include "item_views/look.h"
#include "tab_view/appearance_flip.h"
#include "tab_view/chrome_fixture.h"
#include "tab_view/toolbar.h"
#include "ui/dispatch.h"
#include "ui/focus.h"

namespace tab_view {
namespace {

using testing_support::wait_for;

TEST(SearchTipsTable, SectionsIdsAndTheOneLineRule) {
    const auto& sections = tip_sections();
    ASSERT_EQ(sections.size(), 5u);
    std::vector<std::string> titles;
    std::size_t count = 0;
    for (const auto& s : sections) {
        titles.emplace_back(s.title);
        count += s.tips.size();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Names", "Patterns", "Filters", "Inside files", "Together"}));
    EXPECT_EQ(count, 27u);
    EXPECT_EQ(sections[0].tips[2].example, "\"google chrome\"");
    EXPECT_EQ(sections[0].tips[3].example, "'main.rs");
    EXPECT_EQ(sections[2].tips[7].example, "re:^\\d+\\.txt$");
    EXPECT_EQ(tip_id(1, 0), 100);
    EXPECT_EQ(tip_id(4, 1), 401);

    struct Case {
        std::string_view example;
        bool one_line;
    };
    for (const Case c : {Case{"readme !node_modules/", true}, Case{"invoice ext:pdf mtime:<1y", false},
                         Case{"1234567890123456789012", true}, Case{"12345678901234567890123", false},
                         Case{"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                              "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                              true}}) {
        SCOPED_TRACE(c.example);
        EXPECT_EQ(tip_on_one_line(c.example), c.one_line);
    }
    // Only the two "Together" examples stand above their descriptions.
    for (std::size_t s = 0; s < sections.size(); ++s) {
        for (const auto& tip : sections[s].tips)
            EXPECT_EQ(tip_on_one_line(tip.example), s != 4) << tip.example;
    }
    EXPECT_EQ(tips_max_height(400), 324);
}

class TipsWidget : public testing::Chrome {};

TEST_F(TipsWidget, ClickingAnExampleRunsItAsANameSearch) {
    open(1000);
    EXPECT_EQ(find("search-tips"), nullptr) << "closed: nothing drawn";
    tab_->by_contents = true;
    view_->toolbar()->toggle_tips();
    auto* tips = find<SearchTips>("search-tips");
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(tips->isVisible());
    EXPECT_EQ(tips->width(), 470);
    EXPECT_EQ(tips->geometry().right() + 1, view_->toolbar()->geometry().right() + 1 - 12);
    EXPECT_EQ(tips->geometry().top(), view_->toolbar()->geometry().top() + 48);

    struct Case {
        const char* chip;
        std::string example;
    };
    for (const Case& c : {Case{"tip-303", "ext:rs grep:unwrap"}, Case{"tip-2", "\"google chrome\""},
                          Case{"tip-401", "type:image size:>5mb mtime:<30d"}}) {
        SCOPED_TRACE(c.chip);
        const std::size_t before = port_->query_count();
        QWidget* chip = tips->findChild<QWidget*>(c.chip);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->accessibleName().toStdString(), "Search for " + c.example);
        tips->scroll()->ensureWidgetVisible(chip);
        click(chip);
        EXPECT_FALSE(tab_->by_contents);
        EXPECT_EQ(view_->toolbar()->search_field()->text().toStdString(), c.example);
        EXPECT_TRUE(view_->toolbar()->query_focused());
        ASSERT_TRUE(wait_for([&] { return port_->query_count() == before + 1; }));
        EXPECT_EQ(port_->last_query(), c.example);
        EXPECT_TRUE(port_->content_calls_copy().empty());
        EXPECT_TRUE(tips->isVisible()) << "the popover stays open";
        tab_->by_contents = true;
    }

    // The close button closes it; a press on the card itself goes no further.
    QTest::mousePress(tips, Qt::LeftButton, {}, QPoint(4, tips->height() / 2));
    QTest::mouseRelease(tips, Qt::LeftButton, {}, QPoint(4, tips->height() / 2));
    EXPECT_TRUE(view_->toolbar()->query_focused());
    click(tips->findChild<QWidget*>("tips-close"));
    EXPECT_FALSE(tab_->tips_open);
    EXPECT_FALSE(tips->isVisible());
}

// Opened by its action, the card is worked by keys: Tab from the field
// goes to its close button and then through every example, each scrolled
// into view with its ring; Return on one runs it; Escape on one closes the
// card and leaves the keys in the field.
TEST_F(TipsWidget, TheKeyboardReachesEveryExample) {
    finder::actions::bind_keys();
    ui::install_key_dispatcher();
    open(1000);
    view_->resize(1000, 400);  // the card scrolls
    ASSERT_TRUE(ui::dispatch(finder::actions::make(finder::actions::Id::SearchTips), view_.get()));
    auto* tips = find<SearchTips>("search-tips");
    ASSERT_TRUE(tips && tips->isVisible());
    SearchField* field = view_->toolbar()->search_field();
    ASSERT_TRUE(wait_for([&] { return field->hasFocus(); }));

    auto tab = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        return QApplication::focusWidget();
    };
    QWidget* close = tab();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->objectName().toStdString(), "tips-close");
    EXPECT_TRUE(ui::shows_focus_ring(close));
    std::vector<std::string> reached;
    for (QWidget* w = tab(); w && tips->isAncestorOf(w); w = tab()) {
        reached.push_back(w->objectName().toStdString());
        EXPECT_FALSE(w->visibleRegion().isEmpty()) << reached.back() << " is scrolled out of sight";
    }
    std::vector<std::string> chips;
    for (std::size_t s = 0; s < tip_sections().size(); ++s)
        for (std::size_t i = 0; i < tip_sections()[s].tips.size(); ++i)
            chips.push_back("tip-" + std::to_string(tip_id(s, i)));
    EXPECT_EQ(reached, chips) << "every example, top to bottom";

    QWidget* chip = tips->findChild<QWidget*>("tip-2");
    chip->setFocus(Qt::TabFocusReason);
    const std::size_t before = port_->query_count();
    QTest::keyClick(chip, Qt::Key_Return);
    EXPECT_EQ(field->text().toStdString(), "\"google chrome\"");
    ASSERT_TRUE(wait_for([&] { return port_->query_count() == before + 1; }));
    EXPECT_TRUE(tips->isVisible());

    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(tab_->tips_open);
    EXPECT_FALSE(tips->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field) << "the keys go back to the field";
}

TEST_F(TipsWidget, ACardInALowWindowScrolls) {
    open(1000);
    view_->resize(1000, 400);
    view_->toolbar()->toggle_tips();
    auto* tips = find<SearchTips>("search-tips");
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(wait_for([&] { return tips->height() <= 324; }));
    EXPECT_EQ(tips->height(), 324);
    EXPECT_GT(tips->scroll()->verticalScrollBar()->maximum(), 0);
}

// An open card takes the new appearance when the desktop flips: its fill as
// drawn in the window and the colours of its texts.
TEST_F(TipsWidget, AnOpenCardFollowsTheAppearance) {
    open(1000);
    view_->toolbar()->toggle_tips();
    auto* tips = find<SearchTips>("search-tips");
    ASSERT_NE(tips, nullptr);
    QLabel* title = nullptr;
    for (QLabel* l : tips->findChildren<QLabel*>())
        if (l->text() == "Search Tips")
            title = l;
    ASSERT_NE(title, nullptr);
    QWidget* window = tips->window();
    window->grab();
    const auto flips = {style::Appearance::Dark, style::Appearance::Light, style::Appearance::Dark};
    testing_support::in_each_appearance(flips, [&](style::Appearance appearance, bool dark) {
        const QPoint at = tips->mapTo(window, QPoint(6, tips->height() / 2));
        const QColor fill = window->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
        EXPECT_EQ(fill.lightnessF() < 0.5, dark) << fill.name().toStdString();
        const QString text = item_views::qcolor(style::window_palette(appearance).text).name(QColor::HexArgb);
        EXPECT_TRUE(title->styleSheet().contains(text)) << title->styleSheet().toStdString();
    });
}

}  // namespace
}  // namespace tab_view
