#pragma once
// tab_view::ViewOptionsPanel: the floating View Options panel at the top
// right of a tab, shown while the tab's sheet slot holds ViewOptions. It has
// no backdrop: the tab stays usable beside it. Every control acts at once and
// is saved at once; the panel is drawn again from the tab and the settings
// after each change, and stays open until its close button, the View Options
// toggle or anything else empties the sheet slot. In a tab too short for
// all of them the controls scroll inside the panel.
//
// Controls carry their element ids as object names: "view-options",
// "close-options", "Icons" … "Gallery", "group-{label}", "sort-{label}",
// "icon-", "icon+", "text-", "text+", "icon-size", "text-size", "col-{column}",
// "sizes", "defaults".
//
// Main thread only.

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace finder {
class Finder;
}

namespace tab_view {

class ViewOptionsPanel : public QWidget {
    Q_OBJECT
public:
    ViewOptionsPanel(finder::Finder* tab, QWidget* parent);
    ~ViewOptionsPanel() override;

    // Shows (drawn afresh), or hides while the slot holds no View Options.
    void sync();
    // Keeps the panel at the tab's top right.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void build();

    QPointer<finder::Finder> tab_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    std::uint64_t settings_observer_ = 0;
    bool pending_ = false;
};

}  // namespace tab_view
