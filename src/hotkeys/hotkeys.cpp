#include "hotkeys/hotkeys.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "kestrin/log.h"
#include "native/tl_x11.h"
#include "ui/channel.h"

namespace hotkeys {

namespace {

bool is_modifier(std::string_view w) {
    return w == "cmd" || w == "alt" || w == "shift" || w == "ctrl";
}

std::vector<std::string_view> words(std::string_view spec) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t dash = spec.find('-', start);
        if (dash == std::string_view::npos) {
            out.push_back(spec.substr(start));
            return out;
        }
        out.push_back(spec.substr(start, dash - start));
        start = dash + 1;
    }
}

std::mutex keys_mutex;  // taken after suspended_mutex when both are held
std::map<uint32_t, Combo>& keys() {
    static std::map<uint32_t, Combo> k;
    return k;
}
std::mutex suspended_mutex;
bool suspended_flag = false;

Registrar& registrar() {
    static Registrar r = [](uint32_t id, int32_t code, uint32_t mods) { return tl_hot_key_set(id, code, mods) != 0; };
    return r;
}

// The channel from the platform's callback to the dispatcher, made by init.
struct Presses {
    std::mutex mutex;
    std::optional<ui::Sender<uint32_t>> sender;
    std::optional<ui::Receiver<uint32_t>> receiver;  // main thread only
};
Presses& presses() {
    static Presses p;
    return p;
}

void not_built(uint32_t id, const char* what) {
    kestrin::log_line("hot key " + std::to_string(id) + " pressed: " + what + " isn't built yet");
}

}  // namespace

std::optional<uint32_t> key_code(std::string_view w) {
    static constexpr uint32_t kLetters[26] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                              45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    static constexpr uint32_t kDigits[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    static constexpr uint32_t kFunction[12] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    if (w.size() == 1) {
        const char c = w[0];
        if (c >= 'a' && c <= 'z')
            return kLetters[c - 'a'];
        if (c >= '0' && c <= '9')
            return kDigits[c - '0'];
        switch (c) {
            case '\'':
                return 39;
            case ',':
                return 43;
            case '-':
                return 27;
            case '.':
                return 47;
            case '/':
                return 44;
            case ';':
                return 41;
            case '=':
                return 24;
            case '[':
                return 33;
            case '\\':
                return 42;
            case ']':
                return 30;
            case '`':
                return 50;
            default:
                return std::nullopt;
        }
    }
    static const std::map<std::string_view, uint32_t> kNamed = {
        {"up", 126},   {"down", 125},   {"left", 123},     {"right", 124},    {"home", 115},
        {"end", 119},  {"pageup", 116}, {"pagedown", 121}, {"tab", 48},       {"space", 49},
        {"enter", 36}, {"escape", 53},  {"delete", 117},   {"backspace", 51},
    };
    if (auto it = kNamed.find(w); it != kNamed.end())
        return it->second;
    if (w.size() >= 2 && w[0] == 'f') {
        std::string_view digits = w.substr(1);
        if (!digits.empty() && digits[0] == '+')
            digits.remove_prefix(1);
        if (digits.empty() || digits[0] < '0' || digits[0] > '9')
            return std::nullopt;
        unsigned n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > 12)
            return std::nullopt;
        return kFunction[n - 1];
    }
    return std::nullopt;
}

std::optional<Combo> parse(std::string_view spec) {
    Combo combo;
    std::optional<std::string_view> key;
    for (auto w : words(spec)) {
        if (w == "cmd")
            combo.modifiers |= kCmd;
        else if (w == "alt")
            combo.modifiers |= kAlt;
        else if (w == "shift")
            combo.modifiers |= kShift;
        else if (w == "ctrl")
            combo.modifiers |= kCtrl;
        else
            key = w.empty() ? std::string_view("-") : w;
    }
    if (!key)
        return std::nullopt;
    auto code = key_code(*key);
    if (!code)
        return std::nullopt;
    combo.key_code = *code;
    return combo;
}

// The last word that isn't a modifier; "-" when there is none.
template <typename Words>
std::string key_word(const Words& ws) {
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
        if (!is_modifier(*it))
            return it->empty() ? "-" : std::string(*it);
    return "-";
}

std::vector<std::string> linux_keys(std::string_view spec) {
    const auto ws = words(spec);
    std::vector<std::string> keys;
    for (const auto& [word, name] : {std::pair<std::string_view, std::string_view>{"ctrl", "Ctrl"},
                                     {"alt", "Alt"},
                                     {"shift", "Shift"},
                                     {"cmd", "Super"}})
        if (std::find(ws.begin(), ws.end(), word) != ws.end())
            keys.emplace_back(name);
    std::string key = key_word(ws);
    static const std::map<std::string_view, std::string_view> kNames = {
        {"up", "Up"},      {"down", "Down"},           {"left", "Left"},       {"right", "Right"}, {"home", "Home"},
        {"end", "End"},    {"pageup", "PgUp"},         {"pagedown", "PgDown"}, {"tab", "Tab"},     {"enter", "Return"},
        {"delete", "Del"}, {"backspace", "Backspace"}, {"escape", "Esc"},      {"space", "Space"},
    };
    if (auto it = kNames.find(key); it != kNames.end()) {
        keys.emplace_back(it->second);
    } else {
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        keys.push_back(std::move(key));
    }
    return keys;
}

std::string join_keys(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& key : keys) {
        if (!out.empty())
            out += '+';
        out += key;
    }
    return out;
}

std::string linux_label(std::string_view spec) {
    return join_keys(linux_keys(spec));
}

std::string key_symbol(std::string_view spec) {
    std::string key = key_word(words(spec));
    static const std::map<std::string_view, std::string_view> kGlyphs = {
        {"up", "↑"},     {"down", "↓"},      {"left", "←"},     {"right", "→"},     {"home", "↖"},
        {"end", "↘"},    {"pageup", "⇞"},    {"pagedown", "⇟"}, {"tab", "⇥"},       {"enter", "↩"},
        {"delete", "⌦"}, {"backspace", "⌫"}, {"escape", "⎋"},   {"space", "Space"},
    };
    if (auto it = kGlyphs.find(key); it != kGlyphs.end())
        return std::string(it->second);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

std::string label(std::string_view spec) {
    const auto ws = words(spec);
    auto has = [&](std::string_view m) { return std::find(ws.begin(), ws.end(), m) != ws.end(); };
    std::string out;
    if (has("ctrl"))
        out += "⌃";
    if (has("alt"))
        out += "⌥";
    if (has("shift"))
        out += "⇧";
    if (has("cmd"))
        out += "⌘";
    return out + key_symbol(spec);
}

bool set(uint32_t id, const std::optional<std::string>& spec) {
    std::optional<Combo> combo;
    if (spec)
        combo = parse(*spec);
    bool taken = false;
    {
        std::lock_guard lock(keys_mutex);
        // A combination another id holds stays with it: the two grabs would
        // be one, and letting either go would end the other's.
        taken = combo && std::any_of(keys().begin(), keys().end(),
                                     [&](const auto& held) { return held.first != id && held.second == *combo; });
        if (combo && !taken)
            keys()[id] = *combo;
        else
            keys().erase(id);
    }
    if (taken) {
        std::lock_guard lock(suspended_mutex);
        if (!suspended_flag)
            registrar()(id, -1, 0);
        return false;
    }
    {
        std::lock_guard lock(suspended_mutex);
        if (suspended_flag)
            return true;
    }
    const bool done =
        combo ? registrar()(id, static_cast<int32_t>(combo->key_code), combo->modifiers) : registrar()(id, -1, 0);
    if (!spec)
        return true;
    return combo && done;
}

std::optional<Combo> held(uint32_t id) {
    std::lock_guard lock(keys_mutex);
    auto it = keys().find(id);
    if (it == keys().end())
        return std::nullopt;
    return it->second;
}

void suspend(bool on) {
    std::lock_guard lock(suspended_mutex);
    if (suspended_flag == on)
        return;
    suspended_flag = on;
    std::map<uint32_t, Combo> copy;
    {
        std::lock_guard keys_lock(keys_mutex);
        copy = keys();
    }
    for (const auto& [id, combo] : copy) {
        if (on)
            registrar()(id, -1, 0);
        else
            registrar()(id, static_cast<int32_t>(combo.key_code), combo.modifiers);
    }
}

bool suspended() {
    std::lock_guard lock(suspended_mutex);
    return suspended_flag;
}

void set_registrar(Registrar r) {
    registrar() = std::move(r);
}

void reset_for_tests() {
    {
        // As before init: presses are dropped.
        auto& p = presses();
        std::lock_guard lock(p.mutex);
        p.sender.reset();
        p.receiver.reset();
    }
    std::lock_guard lock(suspended_mutex);
    suspended_flag = false;
    std::lock_guard keys_lock(keys_mutex);
    keys().clear();
}

Handlers& handlers() {
    static Handlers h;
    return h;
}

void dispatch(uint32_t id) {
    auto& h = handlers();
    if (id == kQuickOpen || id == kClipboardHistory || id == kEmoji) {
        const int mode = static_cast<int>(id - kQuickOpen);
        if (h.launcher)
            h.launcher(mode);
        else
            not_built(id, "the launcher");
        return;
    }
    if (id == kSelectedText) {
        const int32_t pid = h.front_pid ? h.front_pid() : tl_front_pid();
        auto accessibility = [&](bool prompt) {
            return h.accessibility ? h.accessibility(prompt) : tl_x11_available() != 0;
        };
        const bool granted = accessibility(false);
        if (pid != static_cast<int32_t>(::getpid()) && pid > 0 && granted) {
            if (h.launcher_selection)
                h.launcher_selection(pid);
            else
                not_built(id, "the launcher's selected-text flow");
            return;
        }
        if (!granted)
            accessibility(true);
        if (h.launcher)
            h.launcher(0);
        else
            not_built(id, "the launcher");
        return;
    }
    if (id == kFocusCard) {
        if (h.focus_card)
            h.focus_card();
        return;
    }
    if (id >= kFirstCapture && id < kFirstCapture + kCaptureCount) {
        if (h.capture)
            h.capture(static_cast<int>(id - kFirstCapture));
        else
            not_built(id, "screen capture");
        return;
    }
    if (id >= kFirstPlace && id < kFirstPlace + kPlaceCount) {
        if (h.snap)
            h.snap(static_cast<int>(id - kFirstPlace));
        else
            not_built(id, "window snapping");
        return;
    }
}

void on_pressed(uint32_t id) {
    std::optional<ui::Sender<uint32_t>> sender;
    {
        auto& p = presses();
        std::lock_guard lock(p.mutex);
        sender = p.sender;
    }
    if (sender)
        sender->send(id);
}

void init() {
    {
        auto& p = presses();
        std::lock_guard lock(p.mutex);
        // Once: a second call keeps the first channel and what is queued in it.
        if (p.sender)
            return;
        auto [tx, rx] = ui::channel<uint32_t>();
        // The receiver lives as long as the application: presses reach dispatch in order.
        p.receiver.emplace(std::move(rx));
        p.receiver->listen(QCoreApplication::instance(), [](uint32_t id) { dispatch(id); });
        p.sender.emplace(std::move(tx));
    }
    tl_hot_keys_listen(&on_pressed);
    // The launcher's keys open a panel to type in: what is typed before it
    // has the focus waits for it.
    for (uint32_t id : {kQuickOpen, kClipboardHistory, kEmoji})
        tl_hot_key_holds_typing(id);
}

}  // namespace hotkeys
