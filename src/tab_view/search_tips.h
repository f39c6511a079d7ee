#pragma once
// tab_view::SearchTips: the search tips popover of a file-manager tab
// ("search-tips"), a card over the tab's main column, 48 pixels below its top
// and 12 from its right edge, that teaches the search field's query language
// by 27 examples in five sections. Clicking an example ("tip-<n>", n =
// section × 100 + index) puts it into the search field and runs it as a name
// search; the popover stays open. Its close button ("tips-close"), the
// toolbar's tips button and Escape close it. A press anywhere on the card is
// taken by it, so it never reaches the file area or a drag area below.
//
// The tips table and the layout rules are pure; the widget is main thread
// only. Examples are drawn in the system's fixed-width font.

#include <QFrame>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace finder {
class Finder;
}
class QScrollArea;

namespace tab_view {

struct Tip {
    std::string_view example;
    std::string_view description;
};
struct TipSection {
    std::string_view title;
    std::vector<Tip> tips;
};

// The five sections in order: "Names", "Patterns", "Filters", "Inside files",
// "Together".
const std::vector<TipSection>& tip_sections();
// The example chip's number: section × 100 + index, both from 0.
inline int tip_id(std::size_t section, std::size_t index) {
    return static_cast<int>(section * 100 + index);
}
// An example shorter than 23 characters (counted as characters) shares its
// row with the description; a longer one stands above it.
bool tip_on_one_line(std::string_view example);
// The card's maximum height in a window whose viewport is `viewport` high.
inline float tips_max_height(float viewport) {
    return viewport - 76;
}
// Runs an example as a name search on the tab: by_contents off, the query
// set to the example, the search started.
void run_tip(finder::Finder& tab, const std::string& example);

inline constexpr int kTipsWidth = 470;

class SearchTips : public QFrame {
    Q_OBJECT
public:
    explicit SearchTips(QWidget* parent = nullptr);

    void set_max_height(float height);
    QScrollArea* scroll() const { return scroll_; }

Q_SIGNALS:
    void example_chosen(const QString& example);
    void close_requested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QScrollArea* scroll_;
    QWidget* body_;
};

}  // namespace tab_view
