#include "ui/keys.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

struct NamedKey {
    std::string_view name;
    Qt::Key key;
};

constexpr NamedKey kNamedKeys[] = {
    {"up", Qt::Key_Up},         {"down", Qt::Key_Down},           {"left", Qt::Key_Left},
    {"right", Qt::Key_Right},   {"home", Qt::Key_Home},           {"end", Qt::Key_End},
    {"pageup", Qt::Key_PageUp}, {"pagedown", Qt::Key_PageDown},   {"enter", Qt::Key_Return},
    {"escape", Qt::Key_Escape}, {"backspace", Qt::Key_Backspace}, {"delete", Qt::Key_Delete},
    {"tab", Qt::Key_Tab},       {"space", Qt::Key_Space},         {"insert", Qt::Key_Insert},
};

// US layout: the character a key types with Shift, and the key's own character.
constexpr std::pair<Qt::Key, Qt::Key> kShifted[] = {
    {Qt::Key_Exclam, Qt::Key_1},
    {Qt::Key_At, Qt::Key_2},
    {Qt::Key_NumberSign, Qt::Key_3},
    {Qt::Key_Dollar, Qt::Key_4},
    {Qt::Key_Percent, Qt::Key_5},
    {Qt::Key_AsciiCircum, Qt::Key_6},
    {Qt::Key_Ampersand, Qt::Key_7},
    {Qt::Key_Asterisk, Qt::Key_8},
    {Qt::Key_ParenLeft, Qt::Key_9},
    {Qt::Key_ParenRight, Qt::Key_0},
    {Qt::Key_Underscore, Qt::Key_Minus},
    {Qt::Key_Plus, Qt::Key_Equal},
    {Qt::Key_BraceLeft, Qt::Key_BracketLeft},
    {Qt::Key_BraceRight, Qt::Key_BracketRight},
    {Qt::Key_Bar, Qt::Key_Backslash},
    {Qt::Key_Colon, Qt::Key_Semicolon},
    {Qt::Key_QuoteDbl, Qt::Key_Apostrophe},
    {Qt::Key_Less, Qt::Key_Comma},
    {Qt::Key_Greater, Qt::Key_Period},
    {Qt::Key_Question, Qt::Key_Slash},
    {Qt::Key_AsciiTilde, Qt::Key_QuoteLeft},
};

constexpr QKeyCombination combo(Qt::KeyboardModifiers mods, Qt::Key key) {
    return QKeyCombination(mods, key);
}

}  // namespace

Qt::Key qt_key(std::string_view key) {
    for (const auto& named : kNamedKeys)
        if (named.name == key)
            return named.key;
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9')
                return Qt::Key_unknown;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 35)
            return Qt::Key(Qt::Key_F1 + n - 1);
        return Qt::Key_unknown;
    }
    if (key.size() == 1) {
        unsigned char c = static_cast<unsigned char>(key[0]);
        if (c > 0x20 && c < 0x7f)
            return Qt::Key(std::toupper(c));
    }
    return Qt::Key_unknown;
}

std::optional<Keystroke> parse_keystroke(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::vector<std::string_view> words;
    size_t start = 0;
    while (true) {
        size_t dash = text.find('-', start);
        words.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    // "cmd--": the trailing empty words stand for the key "-".
    if (words.size() >= 2 && words.back().empty() && words[words.size() - 2].empty())
        words.pop_back();
    Keystroke out;
    std::optional<std::string> key;
    for (auto word : words) {
        unsigned bit = word == "cmd"     ? kCmd
                       : word == "ctrl"  ? kCtrl
                       : word == "alt"   ? kAlt
                       : word == "shift" ? kShift
                                         : 0u;
        if (bit && !key) {
            if (out.modifiers & bit)
                return std::nullopt;
            out.modifiers |= bit;
            continue;
        }
        if (key)
            return std::nullopt;
        key = word.empty() ? std::string("-") : std::string(word);
    }
    if (!key)
        return std::nullopt;
    std::transform(key->begin(), key->end(), key->begin(), [](unsigned char c) { return std::tolower(c); });
    if (qt_key(*key) == Qt::Key_unknown)
        return std::nullopt;
    out.key = std::move(*key);
    return out;
}

std::string keystroke_text(const Keystroke& k) {
    std::string out;
    if (k.modifiers & kCtrl)
        out += "ctrl-";
    if (k.modifiers & kAlt)
        out += "alt-";
    if (k.modifiers & kShift)
        out += "shift-";
    if (k.modifiers & kCmd)
        out += "cmd-";
    return out + k.key;
}

const std::vector<KeyOverride>& key_overrides() {
    static const std::vector<KeyOverride> table = [] {
        std::vector<KeyOverride> t = {
            // Shift+F4 opens a terminal in Linux file managers; Alt+Shift+F4
            // became Alt+F4, which closes the window, with Shift let go early.
            {"alt-cmd-t", combo(Qt::ShiftModifier, Qt::Key_F4), "Ctrl+Alt+T opens a terminal on most desktops"},
            {"alt-cmd-l", combo(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_L),
             "Ctrl+Alt+L locks the screen"},
            {"alt-cmd-backspace", combo(Qt::ShiftModifier, Qt::Key_Delete), "Ctrl+Alt+Backspace ends the X session"},
            {"alt-cmd-delete", combo(Qt::ShiftModifier | Qt::AltModifier, Qt::Key_Delete), "Ctrl+Alt+Delete logs out"},
            {"ctrl-tab", combo(Qt::ControlModifier, Qt::Key_Tab), "Super+Tab switches applications"},
            {"ctrl-shift-tab", combo(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab),
             "Super+Shift+Tab switches applications"},
        };
        using K = KeyOverride::Kind;
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const std::vector<KeyOverride> linux_habits = {
            // Alt+arrows go back, forward and up in Linux file managers: the
            // list's expand, collapse and jump keys move aside (GTK trees
            // expand everything on Shift+Right, Qt views jump on Ctrl+Home).
            {"alt-right", combo(Qt::ShiftModifier, Qt::Key_Right), "Alt+Right goes forward", K::Instead},
            {"alt-left", combo(Qt::ShiftModifier, Qt::Key_Left), "Alt+Left goes back", K::Instead},
            {"alt-up", combo(Qt::ControlModifier, Qt::Key_Home), "Alt+Up opens the enclosing folder", K::Instead},
            {"alt-down", combo(Qt::ControlModifier, Qt::Key_End), "Alt+Down pairs with Alt+Up", K::Instead},
            {"cmd-[", combo(Qt::AltModifier, Qt::Key_Left), "Alt+Left goes back", K::Also},
            {"cmd-[", combo(none, Qt::Key_Backspace), "Backspace goes back outside text fields", K::Also},
            {"cmd-[", combo(none, Qt::Key_Back), "The keyboard's Back key goes back", K::Also},
            {"cmd-]", combo(Qt::AltModifier, Qt::Key_Right), "Alt+Right goes forward", K::Also},
            {"cmd-]", combo(none, Qt::Key_Forward), "The keyboard's Forward key goes forward", K::Also},
            {"cmd-up", combo(Qt::AltModifier, Qt::Key_Up), "Alt+Up opens the enclosing folder", K::Also},
            {"shift-cmd-h", combo(Qt::AltModifier, Qt::Key_Home), "Alt+Home goes home", K::Also},
            {"shift-cmd-g", combo(Qt::ControlModifier, Qt::Key_L), "Ctrl+L types a location", K::Also},
            {"cmd-backspace", combo(none, Qt::Key_Delete), "Delete moves to the Trash", K::Also},
            {"alt-cmd-backspace", combo(none, Qt::Key_Delete),
             "Delete deletes for good where nothing moves to the Trash (in the Trash)", K::Fallback},
            {"enter", combo(none, Qt::Key_F2), "F2 renames", K::Also},
            {"cmd->", combo(Qt::ControlModifier, Qt::Key_H), "Ctrl+H shows hidden files", K::Also},
            {"cmd-h", kNoKey, "Ctrl+H shows hidden files; Hide stays in the menu", K::Unbound},
        };
        t.insert(t.end(), linux_habits.begin(), linux_habits.end());
        // Super+digit starts or switches to the dock's n-th application.
        static const char* const digits[] = {"ctrl-0", "ctrl-1", "ctrl-2", "ctrl-3", "ctrl-4",
                                             "ctrl-5", "ctrl-6", "ctrl-7", "ctrl-8", "ctrl-9"};
        for (int d = 0; d <= 9; ++d)
            t.push_back({digits[d], combo(Qt::AltModifier, Qt::Key(Qt::Key_0 + d)),
                         "Super+digit switches to a dock application"});
        return t;
    }();
    return table;
}

QKeyCombination linux_key(const Keystroke& k) {
    const std::string text = keystroke_text(k);
    for (const auto& o : key_overrides()) {
        if (o.keystroke != text || o.kind == KeyOverride::Kind::Also || o.kind == KeyOverride::Kind::Fallback)
            continue;
        return o.kind == KeyOverride::Kind::Unbound ? kNoKey : o.key;
    }
    Qt::KeyboardModifiers mods;
    if (k.modifiers & kCmd)
        mods |= Qt::ControlModifier;
    if (k.modifiers & kCtrl)
        mods |= Qt::MetaModifier;
    if (k.modifiers & kAlt)
        mods |= Qt::AltModifier;
    if (k.modifiers & kShift)
        mods |= Qt::ShiftModifier;
    return QKeyCombination(mods, qt_key(k.key));
}

namespace {

std::vector<QKeyCombination> override_keys(const Keystroke& k, KeyOverride::Kind kind) {
    const std::string text = keystroke_text(k);
    std::vector<QKeyCombination> out;
    for (const auto& o : key_overrides())
        if (o.keystroke == text && o.kind == kind)
            out.push_back(o.key);
    return out;
}

}  // namespace

std::vector<QKeyCombination> linux_aliases(const Keystroke& k) {
    return override_keys(k, KeyOverride::Kind::Also);
}

std::vector<QKeyCombination> linux_fallbacks(const Keystroke& k) {
    return override_keys(k, KeyOverride::Kind::Fallback);
}

QKeyCombination global_key(const Keystroke& k) {
    Qt::KeyboardModifiers mods;
    if (k.modifiers & kCmd)
        mods |= Qt::MetaModifier;
    if (k.modifiers & kCtrl)
        mods |= Qt::ControlModifier;
    if (k.modifiers & kAlt)
        mods |= Qt::AltModifier;
    if (k.modifiers & kShift)
        mods |= Qt::ShiftModifier;
    return QKeyCombination(mods, qt_key(k.key));
}

std::optional<QKeyCombination> linux_key(std::string_view text) {
    auto k = parse_keystroke(text);
    if (!k)
        return std::nullopt;
    return linux_key(*k);
}

std::string linux_key_text(QKeyCombination key) {
    // Modifiers and key names as Linux desktops write them; Qt's Meta is the
    // key labelled Super there.
    static constexpr std::pair<Qt::Key, std::string_view> kNames[] = {
        {Qt::Key_Up, "Up"},       {Qt::Key_Down, "Down"},           {Qt::Key_Left, "Left"},
        {Qt::Key_Right, "Right"}, {Qt::Key_Home, "Home"},           {Qt::Key_End, "End"},
        {Qt::Key_PageUp, "PgUp"}, {Qt::Key_PageDown, "PgDown"},     {Qt::Key_Return, "Return"},
        {Qt::Key_Escape, "Esc"},  {Qt::Key_Backspace, "Backspace"}, {Qt::Key_Delete, "Del"},
        {Qt::Key_Tab, "Tab"},     {Qt::Key_Space, "Space"},         {Qt::Key_Insert, "Ins"},
        {Qt::Key_Menu, "Menu"},
    };
    std::string out;
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    if (mods.testFlag(Qt::ControlModifier))
        out += "Ctrl+";
    if (mods.testFlag(Qt::AltModifier))
        out += "Alt+";
    if (mods.testFlag(Qt::ShiftModifier))
        out += "Shift+";
    if (mods.testFlag(Qt::MetaModifier))
        out += "Super+";
    const Qt::Key k = key.key();
    for (const auto& [named, name] : kNames)
        if (named == k)
            return out + std::string(name);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F35)
        return out + "F" + std::to_string(k - Qt::Key_F1 + 1);
    if (k > 0x20 && k < 0x7f)
        return out + static_cast<char>(k);
    return out + "key " + std::to_string(static_cast<int>(k));
}

std::string menu_key(QKeyCombination key) {
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    if (mods.testFlag(Qt::ShiftModifier))
        for (const auto& [shifted, plain] : kShifted)
            if (plain == key.key())
                return linux_key_text(QKeyCombination(mods & ~Qt::ShiftModifier, shifted));
    return linux_key_text(key);
}

bool is_reserved(QKeyCombination key) {
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    const Qt::Key k = key.key();
    if (mods.testFlag(Qt::MetaModifier) && ((k >= Qt::Key_0 && k <= Qt::Key_9) || k == Qt::Key_Tab))
        return true;
    const Qt::KeyboardModifiers ctrl_alt = Qt::ControlModifier | Qt::AltModifier;
    if (mods == ctrl_alt)
        return k == Qt::Key_T || k == Qt::Key_L || k == Qt::Key_Backspace || k == Qt::Key_Delete;
    return false;
}

bool is_near_reserved(QKeyCombination key) {
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    for (const Qt::KeyboardModifier one : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        if (!mods.testFlag(one))
            continue;
        const Qt::KeyboardModifiers rest = mods & ~one;
        const Qt::Key k = key.key();
        if ((rest == Qt::AltModifier && k == Qt::Key_F4) ||
            (rest == (Qt::ControlModifier | Qt::AltModifier) && (k == Qt::Key_Backspace || k == Qt::Key_Delete)))
            return true;
    }
    return false;
}

std::vector<QKeyCombination> event_keys(int qt_key_code, Qt::KeyboardModifiers modifiers) {
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    Qt::Key key = Qt::Key(qt_key_code);
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    std::vector<QKeyCombination> out{QKeyCombination(modifiers, key)};
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        for (const auto& [shifted, plain] : kShifted) {
            if (shifted != key)
                continue;
            out.emplace_back(modifiers & ~Qt::ShiftModifier, key);
            out.emplace_back(modifiers, plain);
            break;
        }
    }
    return out;
}

std::optional<Keystroke> from_appkit(std::u32string_view key, uint64_t mask) {
    if (key.size() != 1)
        return std::nullopt;
    Keystroke out;
    if (mask & kAppKitCommand)
        out.modifiers |= kCmd;
    if (mask & kAppKitControl)
        out.modifiers |= kCtrl;
    if (mask & kAppKitOption)
        out.modifiers |= kAlt;
    if (mask & kAppKitShift)
        out.modifiers |= kShift;
    const char32_t c = key[0];
    switch (c) {
        case U'\r':
        case U'\n':
        case 0x03:
            out.key = "enter";
            break;
        case 0x08:
        case 0x7f:
            out.key = "backspace";
            break;
        case 0xF728:
            out.key = "delete";
            break;
        case U'\t':
            out.key = "tab";
            break;
        case 0x1b:
            out.key = "escape";
            break;
        case U' ':
            out.key = "space";
            break;
        case 0xF700:
            out.key = "up";
            break;
        case 0xF701:
            out.key = "down";
            break;
        case 0xF702:
            out.key = "left";
            break;
        case 0xF703:
            out.key = "right";
            break;
        case 0xF729:
            out.key = "home";
            break;
        case 0xF72B:
            out.key = "end";
            break;
        case 0xF72C:
            out.key = "pageup";
            break;
        case 0xF72D:
            out.key = "pagedown";
            break;
        default:
            if (c >= 0xF704 && c <= 0xF726) {
                out.key = "f" + std::to_string(c - 0xF704 + 1);
            } else if (c >= U'A' && c <= U'Z') {
                out.modifiers |= kShift;
                out.key = std::string(1, static_cast<char>(c - U'A' + U'a'));
            } else if (c > 0x20 && c < 0x7f) {
                out.key = std::string(1, static_cast<char>(c));
            } else {
                return std::nullopt;
            }
    }
    return out;
}

}  // namespace ui
