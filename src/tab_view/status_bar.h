#pragma once
// The status bar under a tab's file area: one line counting the shown items,
// the hidden items and the selection, with the free space of the volume
// ("1,204 items, 3 selected, 12 GB free") and the note of a place still
// looking, or the tab's notice in place of all that.
//
// status_text is pure (any thread); StatusBar is a widget (main thread) that
// redraws whenever the tab reports a change.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

namespace finder {
class Finder;
}

namespace tab_view {

// What the line is made of, read from the tab.
struct StatusFacts {
    std::optional<std::string> notice;  // replaces the whole line
    bool folder = true;                 // a folder is shown (no virtual place)
    bool airdrop = false;               // the AirDrop place is shown
    bool searching = false;
    bool listed = true;         // the shown folder's listing has arrived
    std::size_t top_items = 0;  // shown items of depth 0
    std::size_t items = 0;      // every shown item
    std::size_t listing = 0;    // entries of the listed folder, hidden ones included
    std::size_t selected = 0;
    std::optional<std::uint64_t> free_space;  // bytes
    std::string note;                         // "Looking…" while a place is listed
};
StatusFacts status_facts(const finder::Finder& tab);

// The line and whether it is a notice (drawn in the label colour).
struct StatusLine {
    std::string text;
    bool notice = false;
};
StatusLine status_text(const StatusFacts& facts);

// objectName "status-bar"; 22 points tall.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(finder::Finder* tab, QWidget* parent = nullptr);
    // The line as drawn.
    const StatusLine& line() const { return line_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    finder::Finder* tab_;
    StatusLine line_;
};

}  // namespace tab_view
