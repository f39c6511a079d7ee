#include "ui/dispatch.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <map>
#include <vector>

#include "ui/keys.h"

namespace ui {

namespace {

const char* const kContextProperty = "tolvane_key_context";

struct Entry {
    std::string name;
    Handler handler;
    Phase phase;
    std::function<bool()> enabled;  // empty: always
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

// Asks the focused widget whether it uses the key itself (text fields accept
// editing keys and plain characters). An editable text input also keeps
// Return and Enter, which confirm it (Qt doesn't ask about those).
bool widget_wants(QWidget* widget, const QKeyEvent* press) {
    const bool plain = (press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) && is_text_input(widget))
        return true;
    QKeyEvent probe(QEvent::ShortcutOverride, press->key(), press->modifiers(), press->nativeScanCode(),
                    press->nativeVirtualKey(), press->nativeModifiers(), press->text(), press->isAutoRepeat(),
                    press->count());
    probe.ignore();
    QCoreApplication::sendEvent(widget, &probe);
    return probe.isAccepted();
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
        QWidget* focus = QApplication::focusWidget();
        // Key events also travel up to parents that didn't accept them; act
        // only on the first receiver.
        if (focus ? widget != focus : !widget->isWindow())
            return false;
        auto* press = static_cast<QKeyEvent*>(event);
        const auto path = path_to(widget);
        const auto keys = event_keys(press->key(), press->modifiers());
        const int min_depth = widget_wants(widget, press) ? static_cast<int>(path.size()) - 1 : -1;
        const Binding* binding = keymap_.match(keys, contexts_of(path), min_depth);
        if (!binding)
            return false;
        auto action = ActionRegistry::instance().build(binding->action);
        if (!action)
            action = Action{binding->action, nullptr};
        return dispatch(*action, widget);
    }

private:
    const Keymap& keymap_;
};

}  // namespace

void on_action(QWidget* owner, std::string name, Handler handler, Phase phase) {
    auto& all = widget_handlers();
    if (all.find(owner) == all.end())
        QObject::connect(owner, &QObject::destroyed, [owner] { widget_handlers().erase(owner); });
    all[owner].push_back({std::move(name), std::move(handler), phase});
}

void enable_action_when(QWidget* owner, std::string_view name, std::function<bool()> enabled) {
    auto it = widget_handlers().find(owner);
    if (it == widget_handlers().end())
        return;
    for (auto& e : it->second)
        if (e.name == name)
            e.enabled = enabled;
}

void on_app_action(std::string name, std::function<void(const Action&)> handler) {
    app_handlers()[std::move(name)] = std::move(handler);
}

void set_key_context(QWidget* widget, const QString& words) {
    widget->setProperty(kContextProperty, words);
}

QWidget* dispatch_target() {
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

bool dispatch(const Action& action, QWidget* target) {
    if (!target)
        target = dispatch_target();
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
