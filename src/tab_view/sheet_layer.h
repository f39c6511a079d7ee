#pragma once
// tab_view::SheetLayer: the modal sheet of a tab, drawn while the tab's sheet
// slot (finder::Finder::sheet) holds one. A layer over the whole tab dims it
// (black at 20 %) and takes every click, so nothing under it reacts and a
// click on the backdrop keeps the sheet open; the sheet's card hangs from the
// top edge, centred, 440 px wide (Rename Items 480), never wider than 92 % of
// the tab. The View Options panel has no backdrop (view_options.h).
//
// Enter confirms a confirmation sheet only while this layer shows it (a
// capture handler of the tab root's Enter action); a pending copy conflict
// answers first. The card is rebuilt whenever the sheet or what it acts on
// changes, so the question shown is always the one Enter answers.
//
// Widgets carry the element ids as object names: "sheet-layer", "sheet-card",
// "sheet-title", "sheet-detail" and each button's id ("cancel", "delete", …).
//
// Main thread only.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "finder/places.h"

namespace finder {
class Finder;
}

namespace tab_view {

class SheetLayer : public QWidget {
    Q_OBJECT
public:
    SheetLayer(finder::Finder* tab, QWidget* parent);

    // Shows, rebuilds or hides the sheet after the tab's slot.
    void sync();
    // The card of the sheet shown; null while none is.
    QWidget* card() const { return card_; }
    // Lets Enter on the tab root confirm the sheet while it shows.
    void take_keys(QWidget* root);
    // Tab and Shift+Tab go round the card's controls and never behind the
    // sheet; the tab root hands them here while a sheet shows.
    bool focusNextPrevChild(bool next) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the card was built from; a different one rebuilds it.
    struct Key {
        finder::sheets::Sheet sheet;
        std::vector<std::string> paths;
        std::optional<std::pair<std::string, std::string>> question;
        bool operator==(const Key&) const = default;
    };
    void build(const Key& key);
    void place_card();

    QPointer<finder::Finder> tab_;
    QWidget* card_ = nullptr;
    int card_width_ = 440;
    std::optional<Key> built_;
};

}  // namespace tab_view
