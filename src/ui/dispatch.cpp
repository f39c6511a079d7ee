#include "ui/dispatch.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <algorithm>
#include <map>
#include <vector>

#include "ui/dispatch_origin.h"
#include "ui/focus.h"
#include "ui/keys.h"

namespace ui {

namespace {

const char* const kContextProperty = "tolvane_key_context";

struct Entry {
    std::string name;
    Handler handler;
    Phase phase;
    std::function<bool()> enabled = {};       // empty: always
    std::function<std::string()> title = {};  // empty: the menu's own
    bool on() const { return !enabled || enabled(); }
};

std::map<const QObject*, std::vector<Entry>>& widget_handlers() {
    static std::map<const QObject*, std::vector<Entry>> all;
    return all;
}

std::map<std::string, std::function<void(const Action&)>, std::less<>>& app_handlers() {
    static std::map<std::string, std::function<void(const Action&)>, std::less<>> all;
    return all;
}

// Window first, target last.
std::vector<QWidget*> path_to(QWidget* target) {
    std::vector<QWidget*> path;
    for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget())
        path.insert(path.begin(), w);
    return path;
}

std::vector<std::vector<std::string>> contexts_of(const std::vector<QWidget*>& path) {
    std::vector<std::vector<std::string>> out;
    for (QWidget* w : path) {
        std::vector<std::string> words;
        const QString text = w->property(kContextProperty).toString();
        for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
            words.push_back(word.toStdString());
        out.push_back(std::move(words));
    }
    return out;
}

bool run_phase(const std::vector<QWidget*>& path, const Action& action, Phase phase) {
    auto visit = [&](QWidget* w) {
        auto it = widget_handlers().find(w);
        if (it == widget_handlers().end())
            return false;
        const auto entries = it->second;  // a handler may register or drop others
        for (const auto& e : entries)
            if (e.phase == phase && e.name == action.name && e.on() && e.handler(action))
                return true;
        return false;
    };
    if (phase == Phase::Capture) {
        for (QWidget* w : path)
            if (visit(w))
                return true;
    } else {
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if (visit(*it))
                return true;
    }
    return false;
}

bool is_text_input(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(w) != nullptr;
}

// Tab or Shift+Tab, which move the focus on.
bool is_focus_step(const QKeyEvent* press) {
    const auto mods = press->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    return mods == Qt::NoModifier && (press->key() == Qt::Key_Tab || press->key() == Qt::Key_Backtab);
}

// Asks the focused widget whether it uses the key itself (text fields accept
// editing keys and plain characters). An editable text input also keeps
// Return and Enter, which confirm it (Qt doesn't ask about those), and a
// focused control keeps the keys that press it. Both keep Tab and Shift+Tab,
// which move on from them even where the context binds Tab (a split window
// switches panes by it), without a question that would make Qt forget the
// focus moved by keyboard.
bool widget_wants(QWidget* widget, const QKeyEvent* press) {
    const bool plain = (press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool text = is_text_input(widget), control = is_keyboard_control(widget);
    if (plain && (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) && text)
        return true;
    if ((control && is_press_key(press)) || ((text || control) && is_focus_step(press)))
        return true;
    QKeyEvent probe(QEvent::ShortcutOverride, press->key(), press->modifiers(), press->nativeScanCode(),
                    press->nativeVirtualKey(), press->nativeModifiers(), press->text(), press->isAutoRepeat(),
                    press->count());
    probe.ignore();
    QCoreApplication::sendEvent(widget, &probe);
    return probe.isAccepted();
}

struct Home {
    QPointer<QWidget> area;
    std::function<QWidget*()> home;
};

std::map<const QWidget*, Home>& homes() {
    static std::map<const QWidget*, Home> all;
    return all;
}

bool inside(const QWidget* area, const QWidget* w) {
    return area && w && (area == w || area->isAncestorOf(w));
}

// The home of a window, when it has one and the home can take the focus.
QWidget* home_of(const QWidget* window) {
    auto it = homes().find(window);
    if (it == homes().end() || !it->second.home)
        return nullptr;
    QWidget* home = it->second.home();
    if (!home || !inside(it->second.area, home))
        return nullptr;
    return home;
}

// Settles again once the menu `popup` closes.
void watch_popup(QWidget* popup);

// Gives the window's home the focus when nothing in its area holds it. A
// window that is not active yet gets its home as its focus child, which Qt
// restores on activation. While a menu is open it waits for the menu.
void settle(QWidget* window) {
    auto it = homes().find(window);
    if (it == homes().end() || !window->isVisible())
        return;
    if (QWidget* popup = QApplication::activePopupWidget()) {
        watch_popup(popup);
        return;
    }
    QWidget* focus = window->isActiveWindow() ? QApplication::focusWidget() : window->focusWidget();
    if (focus && focus->window() != window)
        return;
    if (inside(it->second.area, focus))
        return;
    QWidget* home = home_of(window);
    if (home && home->isEnabled() && home->focusPolicy() != Qt::NoFocus)
        home->setFocus(Qt::OtherFocusReason);
}

void settle_later(QWidget* window) {
    QPointer<QWidget> w(window);
    QMetaObject::invokeMethod(
        window,
        [w] {
            if (w)
                settle(w);
        },
        Qt::QueuedConnection);
}

// Watches the windows that have a home: activation and showing settle the
// focus, and so does every focus change in the application (a closing
// prompt handing it on) and the closing of a menu that was open meanwhile
// (a menu bar keeps the focus it took while its menu showed).
class FocusKeeper : public QObject {
public:
    static FocusKeeper& instance() {
        static FocusKeeper* keeper = [] {
            auto* k = new FocusKeeper;
            k->setParent(qApp);
            QObject::connect(qApp, &QApplication::focusChanged, k, [](QWidget* old, QWidget* now) {
                for (QWidget* w : {old, now})
                    if (w && homes().count(w->window()))
                        settle_later(w->window());
            });
            return k;
        }();
        return *keeper;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        const auto type = event->type();
        if (w->windowType() == Qt::Popup) {
            if (type == QEvent::Hide) {
                w->removeEventFilter(this);
                for (const auto& [window, home] : homes())
                    settle_later(const_cast<QWidget*>(window));
            }
            return false;
        }
        if (type == QEvent::WindowActivate || type == QEvent::Show)
            settle_later(w);
        return false;
    }
};

void watch_popup(QWidget* popup) {
    popup->installEventFilter(&FocusKeeper::instance());
}

bool& by_alias() {
    static bool alias = false;
    return alias;
}

class KeyFilter : public QObject {
public:
    explicit KeyFilter(const Keymap& keymap) : keymap_(keymap) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget || QApplication::activePopupWidget())
            return false;
        // Key events also travel up to parents that didn't accept them; act
        // only on the first receiver: the focus widget of the window the key
        // was pressed in, which Qt can deliver to before it made that window
        // the active one.
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != widget->window())
            focus = widget->window()->focusWidget();
        if (focus ? widget != focus : !widget->isWindow())
            return false;
        auto* press = static_cast<QKeyEvent*>(event);
        // Keys on a widget outside the window's home area (its menu bar, the
        // window itself) mean what they mean at the home.
        QWidget* target = dispatch_target_in(widget->window());
        if (target && target != widget && homes().count(widget->window()))
            widget = target;
        const auto path = path_to(widget);
        const auto keys = event_keys(press->key(), press->modifiers());
        const auto contexts = contexts_of(path);
        // Keys no binding holds go straight on: asking the widget first (a
        // nested key event) would make Qt forget that a Tab press moves the
        // focus by keyboard, and no focus ring would show.
        const Binding* binding = keymap_.match(keys, contexts);
        if (!binding)
            return false;
        int min_depth = -1;
        if (widget_wants(widget, press)) {
            min_depth = static_cast<int>(path.size()) - 1;
            binding = keymap_.match(keys, contexts, min_depth);
        }
        if (!binding)
            return false;
        {
            struct Restore {
                bool before = by_alias();
                ~Restore() { by_alias() = before; }
            } restore;
            by_alias() = std::find(keys.begin(), keys.end(), binding->key) == keys.end();
            if (run(*binding, widget))
                return true;
        }
        // Nobody took the key's action: a binding that falls back to the key
        // (Delete in the Trash, where nothing moves to the Trash) gets it.
        const Binding* fallback = keymap_.match(keys, contexts, min_depth, true);
        return fallback && run(*fallback, widget);
    }

private:
    static bool run(const Binding& binding, QWidget* target) {
        auto action = ActionRegistry::instance().build(binding.action);
        if (!action)
            action = Action{binding.action, nullptr};
        return dispatch(*action, target);
    }

    const Keymap& keymap_;
};

}  // namespace

void on_action(QWidget* owner, std::string name, Handler handler, Phase phase, std::function<bool()> enabled) {
    auto& all = widget_handlers();
    if (all.find(owner) == all.end())
        QObject::connect(owner, &QObject::destroyed, [owner] { widget_handlers().erase(owner); });
    all[owner].push_back({std::move(name), std::move(handler), phase, std::move(enabled)});
}

void enable_action_when(QWidget* owner, std::string_view name, std::function<bool()> enabled) {
    auto it = widget_handlers().find(owner);
    if (it == widget_handlers().end())
        return;
    for (auto& e : it->second)
        if (e.name == name)
            e.enabled = enabled;
}

void title_action_when(QWidget* owner, std::string_view name, std::function<std::string()> title) {
    auto it = widget_handlers().find(owner);
    if (it == widget_handlers().end())
        return;
    for (auto& e : it->second)
        if (e.name == name)
            e.title = title;
}

std::optional<std::string> action_title(std::string_view name, QWidget* target) {
    std::vector<QWidget*> path = path_to(target);
    for (auto w = path.rbegin(); w != path.rend(); ++w) {
        auto it = widget_handlers().find(*w);
        if (it == widget_handlers().end())
            continue;
        for (const auto& e : it->second)
            if (e.name == name && e.on() && e.title)
                return e.title();
    }
    return std::nullopt;
}

void on_app_action(std::string name, std::function<void(const Action&)> handler) {
    app_handlers()[std::move(name)] = std::move(handler);
}

void set_key_context(QWidget* widget, const QString& words) {
    widget->setProperty(kContextProperty, words);
}

void set_focus_home(QWidget* window, QWidget* area, std::function<QWidget*()> home) {
    auto& all = homes();
    if (all.find(window) == all.end()) {
        QObject::connect(window, &QObject::destroyed, [window] { homes().erase(window); });
        window->installEventFilter(&FocusKeeper::instance());
    }
    all[window] = Home{area, std::move(home)};
    settle_later(window);
}

QWidget* dispatch_target_in(QWidget* window) {
    if (!window)
        return nullptr;
    QWidget* focus = window->isActiveWindow() ? QApplication::focusWidget() : nullptr;
    if (!focus || focus->window() != window)
        focus = window->focusWidget();
    auto it = homes().find(window);
    if (it != homes().end() && !inside(it->second.area, focus))
        if (QWidget* home = home_of(window))
            return home;
    return focus ? focus : window;
}

QWidget* dispatch_target() {
    if (QWidget* focus = QApplication::focusWidget())
        return dispatch_target_in(focus->window());
    return dispatch_target_in(QApplication::activeWindow());
}

namespace {

QPointer<QWidget>& origin() {
    static QPointer<QWidget> from;
    return from;
}

}  // namespace

QWidget* dispatch_origin() {
    return origin();
}

bool dispatched_by_alias() {
    return by_alias();
}

bool dispatch(const Action& action, QWidget* target) {
    if (!target)
        target = dispatch_target();
    struct Restore {
        QPointer<QWidget> before = origin();
        ~Restore() { origin() = before; }
    } restore;
    origin() = target;
    const auto path = path_to(target);
    if (run_phase(path, action, Phase::Capture) || run_phase(path, action, Phase::Bubble))
        return true;
    auto it = app_handlers().find(action.name);
    if (it == app_handlers().end())
        return false;
    it->second(action);
    return true;
}

bool can_dispatch(std::string_view name, QWidget* target) {
    if (app_handlers().count(name))
        return true;
    if (!target)
        target = dispatch_target();
    for (QWidget* w : path_to(target)) {
        auto it = widget_handlers().find(w);
        if (it == widget_handlers().end())
            continue;
        for (const auto& e : it->second)
            if (e.name == name && e.on())
                return true;
    }
    return false;
}

void install_key_dispatcher(const Keymap& keymap) {
    static KeyFilter* filter = nullptr;
    if (filter)
        return;
    filter = new KeyFilter(keymap);
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace ui
