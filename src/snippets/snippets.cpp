#include "snippets/snippets.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>

#include "apps/names.h"

namespace snippets {

namespace {

std::string format(const std::tm& t, const char* pattern) {
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, pattern, &t);
    return std::string(buf, n);
}

// First `n` Unicode characters of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == n)
                break;
            ++seen;
        }
    }
    return text.substr(0, i);
}

}  // namespace

std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

PasteKey paste_key(std::string_view wm_class) {
    static constexpr std::string_view kPrimaryOnly[] = {"xterm", "uxterm"};
    // rxvt-unicode's class, and its instance by the names Debian installs it under.
    static constexpr std::string_view kCtrlAlt[] = {"urxvt", "rxvt", "rxvt-unicode"};
    static constexpr std::string_view kTerminals[] = {"gnome-terminal",
                                                      "gnome-terminal-server",
                                                      "konsole",
                                                      "xfce4-terminal",
                                                      "terminator",
                                                      "tilix",
                                                      "kitty",
                                                      "alacritty",
                                                      "lxterminal",
                                                      "mate-terminal",
                                                      "qterminal",
                                                      "terminology",
                                                      "org.wezfurlong.wezterm",
                                                      "wezterm",
                                                      "foot",
                                                      "sakura",
                                                      "guake",
                                                      "tilda",
                                                      "yakuake",
                                                      "deepin-terminal",
                                                      "kgx",
                                                      "org.gnome.console",
                                                      "org.gnome.ptyxis",
                                                      "cool-retro-term",
                                                      "st-256color",
                                                      "st"};
    std::string lower(wm_class);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(std::begin(kPrimaryOnly), std::end(kPrimaryOnly), lower) != std::end(kPrimaryOnly))
        return PasteKey::ShiftInsert;
    if (std::find(std::begin(kCtrlAlt), std::end(kCtrlAlt), lower) != std::end(kCtrlAlt))
        return PasteKey::CtrlAltV;
    if (std::find(std::begin(kTerminals), std::end(kTerminals), lower) != std::end(kTerminals))
        return PasteKey::CtrlShiftV;
    return PasteKey::CtrlV;
}

std::string trimmed_keyword(const std::string& keyword) {
    return QString::fromStdString(keyword).trimmed().toStdString();
}

Resolved resolve(const std::string& source, const Inputs& in) {
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // One pass over the snippet's own text: what a placeholder puts in is
    // never searched again, so a "{cursor}" or "{date}" in the clipboard's
    // text stays text.
    std::optional<std::string> copied;  // read once, at the first {clipboard}
    std::optional<std::size_t> mark;    // where the first {cursor} stood
    std::string text;
    text.reserve(source.size());
    for (std::size_t at = 0; at < source.size();) {
        const std::string_view rest = std::string_view(source).substr(at);
        auto take = [&](std::string_view placeholder) {
            if (!rest.starts_with(placeholder))
                return false;
            at += placeholder.size();
            return true;
        };
        if (source[at] != '{') {
            text += source[at++];
        } else if (take("{date}")) {
            text += format(in.local, "%Y-%m-%d");
        } else if (take("{time}")) {
            text += format(in.local, "%H:%M");
        } else if (take("{datetime}")) {
            text += format(in.local, "%Y-%m-%d %H:%M");
        } else if (take("{day}")) {
            text += in.local.tm_wday >= 0 && in.local.tm_wday < 7 ? kDays[in.local.tm_wday] : "";
        } else if (take("{uuid}")) {
            text += in.uuid ? in.uuid() : std::string();
        } else if (take("{clipboard}")) {
            if (!copied)
                copied = in.clipboard ? in.clipboard().value_or("") : "";
            text += *copied;
        } else if (!mark && take("{cursor}")) {
            mark = text.size();
        } else {
            text += source[at++];
        }
    }
    Resolved out;
    if (mark) {
        // Beyond the bound the caret stays at the end: each character is a key press.
        const std::size_t after = characters(text.substr(*mark));
        out.lefts = after <= kMaxLefts ? after : 0;
    }
    out.text = std::move(text);
    return out;
}

std::string uuid_v4() {
    static thread_local std::mt19937_64 rng{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t r = rng();
        for (int k = 0; k < 8; ++k)
            b[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

Resolved resolve_now(const std::string& text, std::function<std::optional<std::string>()> clipboard) {
    Inputs in;
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &in.local);
    in.uuid = uuid_v4;
    in.clipboard = std::move(clipboard);
    return resolve(text, in);
}

std::vector<std::pair<std::size_t, settings::Snippet>> find(const std::vector<settings::Snippet>& list,
                                                            const std::string& query) {
    struct Scored {
        float score;
        std::size_t at;
    };
    std::vector<Scored> kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string keyword = QString::fromStdString(list[i].keyword).toLower().toStdString();
        const bool by_keyword = !keyword.empty() && keyword.starts_with(query);
        const std::optional<float> by_name = apps::name_score(list[i].name, query);
        if (by_name) {
            const float score = by_keyword ? std::max(*by_name, 90.0f) : *by_name;
            if (score >= 40)
                kept.push_back({score, i});
        } else if (by_keyword) {
            kept.push_back({90, i});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<std::pair<std::size_t, settings::Snippet>> out;
    for (const Scored& s : kept)
        out.emplace_back(s.at, list[s.at]);
    return out;
}

commands::Command row(const settings::Snippet& snippet) {
    std::string first = snippet.text.substr(0, snippet.text.find('\n'));
    if (first.size() < snippet.text.size() && first.ends_with('\r'))
        first.pop_back();
    commands::Command c;
    c.title = snippet.name;
    c.subtitle = first_characters(first, 80);
    c.icon.value = commands::Icon::Symbol{0xFF6482, "text.quote"};
    c.run.value = commands::Run::Snippet{snippet.text};
    c.kind = "Snippet";
    return c;
}

std::vector<commands::Command> rows(const std::vector<std::pair<std::size_t, settings::Snippet>>& found,
                                    std::size_t max) {
    std::vector<commands::Command> out;
    for (std::size_t i = 0; i < found.size() && i < max; ++i)
        out.push_back(row(found[i].second));
    return out;
}

bool send_keywords(Watch& watch, const std::vector<settings::Snippet>& snippets, bool expansion_on, bool trusted,
                   const std::function<void(const std::vector<std::string>& keywords)>& hand_over,
                   const std::function<void(std::vector<settings::Snippet>)>& listening) {
    std::vector<settings::Snippet> list = expansion_on ? snippets : std::vector<settings::Snippet>{};
    if (watch.sent && *watch.sent == list && watch.trusted == trusted)
        return false;
    // Newly trusted: start the watcher afresh.
    if (watch.sent && !watch.trusted && trusted)
        hand_over({});
    std::vector<std::string> keywords;
    for (const auto& s : list)
        keywords.push_back(trimmed_keyword(s.keyword));
    listening(list);
    hand_over(keywords);
    watch.sent = std::move(list);
    watch.trusted = trusted;
    return true;
}

}  // namespace snippets
