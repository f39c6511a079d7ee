#include "tab_view/tab_keys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <chrono>

#include "finder/actions.h"
#include "finder/finder.h"
#include "item_views/file_area.h"
#include "tab_view/popup_menu.h"
#include "tab_view/tab_view.h"
#include "ui/dispatch.h"

namespace tab_view {

namespace {

namespace fa = finder::actions;

// The menu key or Shift+F10: the selected items' menu below the item under
// the cursor (or the first selected), else the folder's menu at the top left
// of the shown view.
void keyboard_menu(QWidget* root, finder::Finder& tab) {
    std::optional<std::size_t> item;
    if (tab.cursor && *tab.cursor < tab.items.size() && tab.selection.count(tab.items[*tab.cursor].path))
        item = tab.cursor;
    for (std::size_t i = 0; !item && !tab.selection.empty() && i < tab.items.size(); ++i)
        if (tab.selection.count(tab.items[i].path))
            item = i;
    const auto* view = qobject_cast<const TabView*>(root);
    const item_views::FileArea* area = view ? view->file_area() : nullptr;
    std::optional<macos::ScreenPoint> at;
    if (item && area) {
        tab.scroll_to(*item);
        if (const std::optional<QRect> frame = area->item_frame(*item))
            at = macos::ScreenPoint{frame->left() + std::min(frame->width() / 2, 48), frame->bottom() + 1};
    }
    if (!at && area) {
        const QWidget* shown = area->shown() ? area->shown() : area;
        const QPoint corner = shown->mapToGlobal(QPoint(16, 16));
        at = macos::ScreenPoint{corner.x(), corner.y()};
    }
    if (item)
        show_menu(tab, {finder::menu::Target::Items{}}, at);
    else
        show_menu(tab, {finder::menu::Target::Background{}}, at);
}

// Turns the root's key presses that no binding took into the tab's key-down
// step, and the menu key and Shift+F10 into the context menu.
class KeyDown : public QObject {
public:
    KeyDown(QWidget* root, finder::Finder* tab) : QObject(root), root_(root), tab_(tab) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != root_ || !tab_ || !root_->hasFocus())
            return false;
        // X11 sends a context-menu event ahead of the menu key's press; the
        // press opens the menu, on every platform.
        if (event->type() == QEvent::ContextMenu)
            return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* press = static_cast<QKeyEvent*>(event);
        if (press->key() == Qt::Key_Menu || (press->key() == Qt::Key_F10 && press->modifiers() == Qt::ShiftModifier)) {
            keyboard_menu(root_, *tab_);
            return true;
        }
        finder::keys::KeyPress key;
        key.text = press->text().toStdString();
        key.space = press->key() == Qt::Key_Space;
        const Qt::KeyboardModifiers mods = press->modifiers();
        key.command = mods.testFlag(Qt::ControlModifier);
        key.control = mods.testFlag(Qt::MetaModifier);
        key.option = mods.testFlag(Qt::AltModifier);
        return tab_->key_down(key, std::chrono::steady_clock::now());
    }

private:
    QWidget* root_;
    QPointer<finder::Finder> tab_;
};

// The items one Up/Down moves: a grid row in the Icons view, else one.
long vertical_step(const finder::Finder& tab) {
    if (tab.view == settings::ViewKind::Icons)
        return static_cast<long>(std::max<std::size_t>(1, tab.grid_columns));
    return 1;
}

}  // namespace

void install_tab_keys(QWidget* root, finder::Finder* tab) {
    root->installEventFilter(new KeyDown(root, tab));
    QPointer<finder::Finder> weak(tab);
    auto on = [root, weak](fa::Id id, auto step) {
        ui::on_action(root, std::string(fa::name_of(id)), [root, weak, step](const ui::Action&) {
            // The root is its window's focus: the keys Quick Look's window
            // hands on while it is the active one count too.
            if (!weak || root->window()->focusWidget() != root)
                return false;
            step(*weak);
            return true;
        });
    };
    using F = finder::Finder;
    on(fa::Id::SelectNext, [](F& t) { t.select_by(vertical_step(t)); });
    on(fa::Id::SelectPrev, [](F& t) { t.select_by(-vertical_step(t)); });
    on(fa::Id::SelectLeft, [](F& t) { t.select_side(false); });
    on(fa::Id::SelectRight, [](F& t) { t.select_side(true); });
    on(fa::Id::SelectFirst, [](F& t) {
        if (t.items.empty())
            return;
        t.select_only(0);
        t.scroll_to(0);
        Q_EMIT t.changed();
    });
    on(fa::Id::SelectLast, [](F& t) { t.select_end(); });
    on(fa::Id::ExtendNext, [](F& t) { t.extend_by(1); });
    on(fa::Id::ExtendPrev, [](F& t) { t.extend_by(-1); });
    on(fa::Id::SelectAll, [](F& t) {
        for (const auto& e : t.items)
            t.selection.insert(e.path);
        if (!t.cursor && !t.items.empty())
            t.cursor = 0;
        Q_EMIT t.selection_changed();
    });
    on(fa::Id::ExpandAll, [](F& t) { t.expand_all(true); });
    on(fa::Id::CollapseAll, [](F& t) { t.expand_all(false); });
    on(fa::Id::TogglePreview, [](F& t) { t.toggle_preview(); });
    const fa::Id tags[] = {fa::Id::Tag1, fa::Id::Tag2, fa::Id::Tag3, fa::Id::Tag4,
                           fa::Id::Tag5, fa::Id::Tag6, fa::Id::Tag7};
    for (std::size_t i = 0; i < std::size(tags); ++i)
        on(tags[i], [i](F& t) { t.tag_shortcut(i); });
}

}  // namespace tab_view
