#pragma once
// The two banners under a tab's bars, and the pill button they and the
// conflict prompt use.
//
// TrashBanner shows while the tab shows the Trash (and is not searching): the
// Trash's name ("Trash", or "Rubbish" for British English) and an "Empty"
// button (object name "empty-trash"), dimmed and inert while no items are
// shown. A click opens the Empty Trash sheet when the warn_empty_trash
// setting is on, else empties the Trash at once.
//
// ArchiveBanner shows while the tab browses the unpacked copy of an archive:
// "Inside “name”", a note that changes are not saved into the archive, and
// an "Extract" button ("extract-archive") that goes to the archive's folder
// and extracts the archive there through extract_port().
//
// Both re-read the tab on its change signals. Main thread only.

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

class QLabel;

namespace finder {
class Finder;
}

namespace tab_view {

// A pill-shaped button of `height` with `side` pixels of side padding and
// 12-pixel text; accent-filled with white text when `primary`. The focus
// ring takes no room from the label.
QPushButton* pill_button(const QString& id, const QString& label, bool primary, int height, QWidget* parent,
                         int side = 16);
// Gives a pill its style sheet in the colours of the palette now: primary
// (the accent fill) after its "pill-primary" property, the side padding
// after "pill-side". Pills take it again after each change of the
// appearance.
void style_pill(QPushButton* b);

class TrashBanner : public QWidget {
    Q_OBJECT
public:
    TrashBanner(finder::Finder* tab, QWidget* parent = nullptr);
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<finder::Finder> tab_;
    QPushButton* empty_;
};

class ArchiveBanner : public QWidget {
    Q_OBJECT
public:
    // Extracts `archive` into the folder that holds it for the tab (after
    // the tab went there). The default extracts on the background pool, then
    // selects the result, records it for undo and reloads the folder.
    using Extract = std::function<void(finder::Finder* tab, const std::string& archive)>;
    static Extract& extract_port();

    ArchiveBanner(finder::Finder* tab, QWidget* parent = nullptr);
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<finder::Finder> tab_;
    QLabel* title_;
    std::string archive_;
};

}  // namespace tab_view
