#pragma once
// What the pointer does to the items of a file-manager tab: a plain click
// selects one item, a command (Ctrl) click toggles one, a shift click extends
// from the anchor, a click with a count of 2 or more opens the item (a
// command double click opens a folder in a new tab), and opening hands
// folders to the tab and files to their default application.
//
// Main thread only.

#include <QFont>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "listing/entry.h"

class QEvent;
class QLineEdit;
class QWidget;

namespace finder {
class Finder;
}

namespace item_views {

struct Click {
    int count = 1;         // the platform's click count; 0 for a click made from the keyboard
    bool command = false;  // the "cmd" modifier (Ctrl on Linux)
    bool shift = false;
};

// A click on item `index` (possibly past the end of `items`). Returns true
// when the tab should take the keyboard focus (no inline rename running).
bool click_item(finder::Finder& tab, std::size_t index, const Click& click);

// Toggles one item in the selection (a command click): a deselected item
// moves the cursor to the first item still selected; a selected one takes it.
void toggle_item(finder::Finder& tab, std::size_t index);

// Selects from the anchor (or the cursor, or `index` itself) to `index`
// (finder::Finder::extend_to).
void extend_to(finder::Finder& tab, std::size_t index);

// A context press on item `index`: selects it alone unless it is selected,
// then asks for the items' context menu.
void context_press(finder::Finder& tab, std::size_t index);
// A context press on the empty area: asks for the background menu.
void background_press(finder::Finder& tab);

// What a context press asks a menu for; the tab view installs the handler
// (without one, context presses only select).
enum class MenuOn : std::uint8_t { Items, Background };
void set_menu_request(std::function<void(finder::Finder&, MenuOn)> request);

// Opens entries as the tab's Open command does (finder::Finder::open_entries):
// the first folder is shown in the tab, an archive is browsed into, other
// items go to their applications, and a program runs only when the user says
// yes to the question about it.
void open_entries(finder::Finder& tab, const std::vector<listing::Entry>& entries);

// What the inline rename field's events mean for `tab`: leaving the field
// commits the name (later, from `context`'s event loop), except when focus went
// to another window or a pop-up menu; Return commits the name and Escape leaves
// renaming, neither going on to the view. Returns true when the event is used up.
bool rename_field_event(QObject* context, finder::Finder* tab, QEvent* event);

// A new inline rename field over `parent`, shown and focused, holding the tab's
// renaming text with its selection; edits go into the tab's renaming record and
// Return commits. `filter` gets the field's events (see rename_field_event).
QLineEdit* new_rename_field(QWidget* parent, QObject* filter, std::function<finder::Finder*()> tab,
                            const QFont& font);

// The inline rename field of a view that paints its items itself: it opens
// over the renamed item's name once the tab renames an item the view shows
// (`place` gives the name's box in `parent`, empty while it isn't shown), is
// moved by update() after a layout or scroll, and closes with the rename,
// giving the focus back to the tab when it had it.
class RenameSpot : public QObject {
public:
    using Place = std::function<QRect(const std::string& path)>;
    RenameSpot(QWidget* parent, std::function<finder::Finder*()> tab, std::function<void()> focus_tab, Place place,
               QFont font, Qt::Alignment align = Qt::AlignLeft);
    void update();
    QLineEdit* field() const { return field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();

    QWidget* parent_;
    std::function<finder::Finder*()> tab_;
    std::function<void()> focus_tab_;
    Place place_;
    QFont font_;
    Qt::Alignment align_;
    QLineEdit* field_ = nullptr;
    std::string path_;
};

}  // namespace item_views
