#include "ui/keymap.h"

#include <map>

namespace ui {

std::optional<Binding> make_binding(std::string_view keystroke, std::string_view action, std::string_view context) {
    auto parsed = parse_keystroke(keystroke);
    if (!parsed)
        return std::nullopt;
    return Binding{*parsed,
                   linux_key(*parsed),
                   std::string(action),
                   std::string(context),
                   linux_aliases(*parsed),
                   linux_fallbacks(*parsed)};
}

std::vector<QKeyCombination> Binding::keys() const {
    std::vector<QKeyCombination> out;
    if (key != kNoKey)
        out.push_back(key);
    out.insert(out.end(), aliases.begin(), aliases.end());
    return out;
}

std::vector<std::string> Keymap::add(const std::vector<std::tuple<std::string, std::string, std::string>>& rows) {
    std::vector<std::string> rejected;
    for (const auto& [keystroke, action, context] : rows) {
        if (auto b = make_binding(keystroke, action, context))
            bindings_.push_back(std::move(*b));
        else
            rejected.push_back(keystroke);
    }
    return rejected;
}

void Keymap::add(Binding binding) {
    bindings_.push_back(std::move(binding));
}

std::vector<const Binding*> Keymap::for_action(std::string_view action) const {
    std::vector<const Binding*> out;
    for (const auto& b : bindings_)
        if (b.action == action)
            out.push_back(&b);
    return out;
}

const Binding* Keymap::match(const std::vector<QKeyCombination>& keys,
                             const std::vector<std::vector<std::string>>& contexts, int min_depth,
                             bool fallback) const {
    const Binding* best = nullptr;
    int best_depth = -2;
    for (const auto& b : bindings_) {
        bool key_hit = false;
        for (auto k : keys)
            for (auto bound : fallback ? b.fallbacks : b.keys())
                key_hit = key_hit || k == bound;
        if (!key_hit)
            continue;
        int depth = -1;
        if (!b.context.empty()) {
            depth = -2;
            for (int d = static_cast<int>(contexts.size()) - 1; d >= 0 && depth == -2; --d)
                for (const auto& word : contexts[static_cast<size_t>(d)])
                    if (word == b.context)
                        depth = d;
            if (depth == -2)
                continue;
        }
        if (depth < min_depth)
            continue;
        if (depth >= best_depth) {
            best = &b;
            best_depth = depth;
        }
    }
    return best;
}

Keymap& Keymap::app() {
    static Keymap map;
    return map;
}

std::vector<std::string> key_conflicts(const std::vector<Binding>& bindings) {
    std::vector<std::string> out;
    std::map<int, const Binding*> by_key;
    auto key_text = [](QKeyCombination k) { return linux_key_text(k); };
    for (const auto& b : bindings) {
        const std::string text = keystroke_text(b.keystroke);
        for (const QKeyCombination key : b.keys()) {
            if (is_reserved(key))
                out.push_back("\"" + text + "\" lands on " + key_text(key) + ", which the desktop keeps for itself.");
            auto [it, fresh] = by_key.emplace(key.toCombined(), &b);
            if (fresh)
                continue;
            const Binding& first = *it->second;
            if (keystroke_text(first.keystroke) != text) {
                out.push_back("\"" + keystroke_text(first.keystroke) + "\" and \"" + text + "\" both land on " +
                              key_text(key) + ".");
            }
        }
    }
    // A fallback key stands behind a key some other keystroke holds, and
    // behind one binding only.
    std::map<int, std::string> fallen;
    for (const auto& b : bindings) {
        const std::string text = keystroke_text(b.keystroke);
        for (const QKeyCombination key : b.fallbacks) {
            auto held = by_key.find(key.toCombined());
            if (held == by_key.end() || keystroke_text(held->second->keystroke) == text)
                out.push_back("\"" + text + "\" falls back to " + key_text(key) + ", which no other keystroke holds.");
            auto [it, fresh] = fallen.emplace(key.toCombined(), text);
            if (!fresh && it->second != text)
                out.push_back("\"" + it->second + "\" and \"" + text + "\" both fall back to " + key_text(key) + ".");
        }
    }
    for (size_t i = 0; i < bindings.size(); ++i)
        for (size_t j = i + 1; j < bindings.size(); ++j) {
            const Binding& a = bindings[i];
            const Binding& b = bindings[j];
            if (a.keystroke == b.keystroke && a.context == b.context && a.action != b.action && !a.keys().empty())
                out.push_back("\"" + keystroke_text(a.keystroke) + "\" in \"" + a.context + "\" means both " +
                              a.action + " and " + b.action + ".");
        }
    return out;
}

}  // namespace ui
