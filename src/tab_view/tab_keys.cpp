#include "tab_view/tab_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <chrono>

#include "finder/actions.h"
#include "finder/finder.h"
#include "ui/dispatch.h"

namespace tab_view {

namespace {

namespace fa = finder::actions;

// Turns the root's key presses that no binding took into the tab's key-down step.
class KeyDown : public QObject {
public:
    KeyDown(QWidget* root, finder::Finder* tab) : QObject(root), root_(root), tab_(tab) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != root_ || event->type() != QEvent::KeyPress || !tab_ || !root_->hasFocus())
            return false;
        auto* press = static_cast<QKeyEvent*>(event);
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
            if (!weak || QApplication::focusWidget() != root)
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
