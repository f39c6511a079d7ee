#include "tab_view/status_bar.h"

#include <QPainter>
#include <algorithm>

#include "finder/finder.h"
#include "item_views/look.h"
#include "listing/format.h"

namespace tab_view {

namespace {

constexpr int kHeight = 22;
constexpr int kPadding = 12;
constexpr float kTextSize = 11;

// "1,204 items", "1 item".
std::string items_text(std::size_t n) {
    return n == 1 ? std::string("1 item") : listing::thousands(n) + " items";
}

}  // namespace

StatusFacts status_facts(const finder::Finder& tab) {
    StatusFacts f;
    f.notice = tab.notice;
    f.folder = !tab.place.has_value();
    f.airdrop = tab.place && tab.place->kind == finder::places::VirtualKind::AirDrop;
    f.searching = tab.searching;
    f.listed = tab.listed && finder::same_path(*tab.listed, tab.folder);
    f.top_items = static_cast<std::size_t>(
        std::count_if(tab.items.begin(), tab.items.end(), [](const listing::Entry& e) { return e.depth == 0; }));
    f.items = tab.items.size();
    f.listing = tab.entries.size();
    f.selected = tab.selected_count();
    f.free_space = tab.free_space;
    // How long a listing took is no news to the user; a place that is still
    // looking says so.
    if (tab.timing == finder::kLookingNote)
        f.note = tab.timing;
    return f;
}

StatusLine status_text(const StatusFacts& f) {
    if (f.notice)
        return {*f.notice, true};
    std::string text;
    auto selected = [&] {
        if (f.selected > 0)
            text += ", " + listing::thousands(f.selected) + " selected";
    };
    if (f.airdrop && !f.searching) {
        // the counts stay empty
    } else if (f.folder && !f.searching) {
        if (f.listed) {
            text = items_text(f.top_items);
            std::size_t hidden = f.listing > f.top_items ? f.listing - f.top_items : 0;
            if (hidden > 0)
                text += " (" + listing::thousands(hidden) + " hidden)";
            selected();
            if (f.free_space)
                text += ", " + listing::human_size(*f.free_space) + " free";
        }
    } else {
        text = items_text(f.items);
        selected();
    }
    if (!f.searching && !f.note.empty())
        text += " \u00b7 " + f.note;
    return {text, false};
}

StatusBar::StatusBar(finder::Finder* tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName("status-bar");
    setFixedHeight(kHeight);
    setFont(item_views::text_font(kTextSize));
    connect(tab, &finder::Finder::changed, this, &StatusBar::refresh);
    connect(tab, &finder::Finder::items_reset, this, &StatusBar::refresh);
    connect(tab, &finder::Finder::items_inserted, this, &StatusBar::refresh);
    connect(tab, &finder::Finder::items_removed, this, &StatusBar::refresh);
    connect(tab, &finder::Finder::selection_changed, this, &StatusBar::refresh);
    connect(tab, &finder::Finder::free_space_changed, this, &StatusBar::refresh);
    refresh();
}

QSize StatusBar::sizeHint() const {
    return {200, kHeight};
}

void StatusBar::refresh() {
    StatusLine next = status_text(status_facts(*tab_));
    if (next.text == line_.text && next.notice == line_.notice)
        return;
    line_ = std::move(next);
    update();
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& pal = item_views::palette();
    p.fillRect(rect(), item_views::qcolor(pal.background));
    p.fillRect(QRect(0, 0, width(), 1), item_views::qcolor(pal.separator));
    p.setPen(item_views::qcolor(line_.notice ? pal.text : pal.text_secondary));
    QRect box = rect().adjusted(kPadding, 1, -kPadding, 0);
    QString text = fontMetrics().elidedText(QString::fromStdString(line_.text), Qt::ElideRight, box.width());
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace tab_view
