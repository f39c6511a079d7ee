#include "commands/lookup.h"

#include <algorithm>
#include <cmath>

#include "apps/names.h"
#include "settings/settings.h"
#include "shots/actions.h"
#include "windows/place.h"

namespace commands {
namespace {

// Top-level domains a typed name may end in to read as a web address: every
// country's, and the generic ones in common use. A file extension that is not
// among them ("red.png", "notes.txt") stays a file name. Sorted.
// clang-format off
constexpr std::string_view kDomains[] = {
    "ac", "academy", "ad", "ae", "af", "ag", "agency", "ai", "al", "am", "ao", "app", "aq", "ar", "arpa", "art",
    "as", "asia", "at", "au", "aw", "ax", "az", "ba", "bank", "bar", "bb", "bd", "be", "best", "bf", "bg", "bh",
    "bi", "bid", "bike", "bio", "biz", "bj", "blog", "blue", "bm", "bn", "bo", "book", "br", "bs", "bt", "build",
    "business", "buzz", "bv", "bw", "by", "bz", "ca", "cafe", "camera", "camp", "capital", "care", "careers", "cat",
    "cc", "cd", "center", "cf", "cg", "ch", "chat", "ci", "city", "ck", "cl", "click", "clinic", "cloud", "club",
    "cm", "cn", "co", "codes", "coffee", "college", "com", "community", "company", "computer", "consulting", "coop",
    "cr", "credit", "cu", "cv", "cw", "cx", "cy", "cz", "dating", "day", "de", "deals", "design", "dev", "digital",
    "directory", "dj", "dk", "dm", "do", "domains", "dz", "earth", "ec", "eco", "edu", "education", "ee", "eg",
    "email", "energy", "engineering", "enterprises", "er", "es", "estate", "et", "eu", "events", "exchange",
    "expert", "express", "farm", "fashion", "fi", "finance", "fit", "fj", "fk", "fm", "fo", "fr", "fun", "fund",
    "ga", "games", "garden", "gay", "gb", "gd", "ge", "gf", "gg", "gh", "gi", "gift", "gifts", "gl", "global", "gm",
    "gmbh", "gn", "gold", "golf", "gov", "gp", "gq", "gr", "graphics", "green", "group", "gs", "gt", "gu", "guide",
    "guru", "gw", "gy", "health", "help", "hk", "hm", "hn", "holdings", "host", "house", "how", "hr", "ht", "hu",
    "id", "ie", "il", "im", "in", "info", "ink", "institute", "int", "international", "io", "iq", "ir", "is", "it",
    "je", "jm", "jo", "jobs", "jp", "ke", "kg", "kh", "ki", "kim", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la",
    "land", "law", "lb", "lc", "legal", "li", "life", "link", "live", "lk", "loan", "london", "love", "lr", "ls",
    "lt", "ltd", "lu", "lv", "ly", "ma", "market", "marketing", "mc", "md", "me", "media", "mg", "mh", "mil", "mk",
    "ml", "mm", "mn", "mo", "mobi", "moe", "money", "movie", "mp", "mq", "mr", "ms", "mt", "mu", "museum", "music",
    "mv", "mw", "mx", "my", "mz", "na", "name", "nc", "ne", "net", "network", "news", "nf", "ng", "ngo", "ni",
    "ninja", "nl", "no", "np", "nr", "nu", "nyc", "nz", "om", "one", "onl", "online", "ooo", "org", "pa", "page",
    "paris", "partners", "pe", "pf", "pg", "ph", "photo", "photography", "photos", "pics", "pink", "pk", "pl",
    "place", "plus", "pm", "pn", "post", "pr", "press", "pro", "productions", "properties", "ps", "pt", "pub", "pw",
    "py", "qa", "re", "recipes", "red", "rest", "review", "reviews", "ro", "rocks", "rs", "ru", "rw", "sa",
    "sale", "sb", "sc", "school", "science", "sd", "se", "services", "sg", "sh", "shop", "show", "si", "site", "sj",
    "sk", "sl", "sm", "sn", "so", "social", "software", "solutions", "space", "sr", "ss", "st", "store", "stream",
    "studio", "style", "su", "support", "sv", "sx", "sy", "systems", "sz", "tc", "td", "team", "tech", "technology",
    "tel", "tf", "tg", "th", "tips", "tj", "tk", "tl", "tm", "tn", "to", "today", "tools", "top", "tours", "town",
    "toys", "tr", "trade", "training", "travel", "tt", "tube", "tv", "tw", "tz", "ua", "ug", "uk", "university",
    "uno", "us", "uy", "uz", "va", "vc", "ve", "vg", "vi", "vip", "vision", "vn", "vu", "wang", "watch", "web",
    "website", "wf", "wiki", "win", "wine", "work", "works", "world", "ws", "wtf", "xxx", "xyz", "ye", "yoga", "yt",
    "za", "zm", "zone", "zw",
};
// clang-format on

bool top_level_domain(std::string_view label) {
    return std::binary_search(std::begin(kDomains), std::end(kDomains), label);
}

// Domains that are also common file extensions ("notes.md", "main.rs",
// "setup.py", "run.sh"): a name ending in one reads as a file unless the text
// says it is an address. Sorted.
// clang-format off
constexpr std::string_view kFileEndings[] = {
    "ac", "ai", "am", "as", "bb", "cc", "cl", "cr", "do", "gd", "in", "link", "ly", "md", "mk", "ml", "mm", "mo",
    "ms", "network", "nu", "pl", "pm", "pro", "ps", "py", "re", "rs", "sc", "sh", "so", "ss", "st", "sv", "td", "tf",
    "tk", "zone",
};
// clang-format on

bool file_ending(std::string_view label) {
    return std::binary_search(std::begin(kFileEndings), std::end(kFileEndings), label);
}

// A port after a host ("localhost:8080"): one to five digits.
bool port(std::string_view digits) {
    return !digits.empty() && digits.size() <= 5 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A dotted IPv4 address ("192.168.1.1"): four numbers of 0 to 255.
bool ipv4(std::string_view host) {
    int parts = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        if (part.empty() || part.size() > 3 || !port(part) || std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            return parts == 4;
        host.remove_prefix(dot + 1);
    }
}

bool ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// White space beyond ASCII: U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool has_space(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (ascii_space(static_cast<char>(c)))
            return true;
        auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
        if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0))
            return true;
        if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80)
            return true;
        if (c == 0xE2 && at(1) == 0x80 &&
            ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
            return true;
        if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F)
            return true;
        if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80)
            return true;
    }
    return false;
}

void raise(std::optional<float>& best, std::optional<float> score) {
    if (!score || std::isnan(*score))
        return;
    if (!best || *score > *best)
        best = score;
}

template <typename F>
void split(std::string_view text, char sep, F&& each) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(sep, start);
        each(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

}  // namespace

std::optional<float> matches(std::string_view name, std::string_view words, std::string_view query) {
    std::string_view word_list = words, phrases;
    bool has_phrases = false;
    if (const auto bar = words.find('|'); bar != std::string_view::npos) {
        word_list = words.substr(0, bar);
        phrases = words.substr(bar + 1);
        has_phrases = true;
    }
    std::optional<float> result;
    raise(result, apps::name_score(name, query));
    if (has_phrases)
        split(phrases, '|', [&](std::string_view phrase) {
            if (!phrase.empty())
                raise(result, apps::name_score(phrase, query));
        });
    std::optional<float> word_best;
    split(word_list, ' ', [&](std::string_view word) { raise(word_best, apps::name_score(word, query)); });
    if (word_best)
        raise(result, *word_best - 25);
    return result;
}

std::optional<Command> by_key(std::string_view key, const std::vector<Entry>& list) {
    if (key.size() >= 4 && key.starts_with("url:"))
        return url(key.substr(4));
    for (const auto& entry : list)
        if (entry.command.key && *entry.command.key == key)
            return entry.command;
    return std::nullopt;
}

std::optional<Command> by_key(std::string_view key) {
    if (key.starts_with("url:"))
        return url(key.substr(4));
    return by_key(key, catalog());
}

std::optional<Command> url(std::string_view text) {
    const std::string_view typed = trim(text);
    if (typed.empty() || has_space(typed))
        return std::nullopt;
    std::string lower(typed);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const bool scheme = lower.starts_with("http://") || lower.starts_with("https://");
    const std::size_t slash = lower.find('/');
    std::string_view host = std::string_view(lower).substr(0, slash);
    bool has_port = false;
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos && port(host.substr(colon + 1))) {
        host = host.substr(0, colon);
        has_port = true;
    }
    // A local server or a device on the network ("192.168.1.1", a router)
    // serves without TLS as a rule.
    const bool local = (host == "localhost" && has_port) || ipv4(host);
    bool reads = scheme || local;
    if (const auto dot = host.rfind('.'); dot != std::string_view::npos && !host.starts_with('.')) {
        const std::string_view ending = host.substr(dot + 1);
        // "notes.md" is a file; "www.notes.md", "notes.md/x" and "notes.md:80" are addresses.
        if (top_level_domain(ending) &&
            (!file_ending(ending) || host.starts_with("www.") || slash != std::string::npos || has_port))
            reads = true;
    }
    if (!reads)
        return std::nullopt;
    const std::string shown(typed);
    return Command{"Open " + shown,
                   {},
                   Icon{Icon::Symbol{0x30b0c7, "safari.fill"}},
                   Run::OpenUrl{scheme ? shown : (local ? "http://" : "https://") + shown},
                   std::nullopt,
                   "url:" + shown,
                   "Website"};
}

Keys keys(const Run& run, const settings::Settings& s) {
    auto shortcut = [](const std::optional<std::string>& text) -> Keys {
        if (!text || trim(*text).empty())
            return std::monostate{};
        return Shortcut{*text};
    };
    auto keyword = [](std::string_view text) -> Keys {
        const std::string_view k = trim(text);
        if (k.empty())
            return std::monostate{};
        return Keyword{std::string(k)};
    };
    if (const auto* shot = run.as<Run::Screenshot>()) {
        const auto spec = shots::shortcut(shot->action, s.shots);
        return shortcut(spec ? std::optional<std::string>(*spec) : std::nullopt);
    }
    if (const auto* window = run.as<Run::Window>()) {
        const auto it = s.window_shortcuts.find(std::string(windows::info(window->place).key));
        return shortcut(it == s.window_shortcuts.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
    if (const auto* mode = run.as<Run::ShowMode>()) {
        if (mode->mode == 1)
            return shortcut(s.clipboard_shortcut);
        if (mode->mode == 2)
            return shortcut(s.emoji_shortcut);
        return std::monostate{};
    }
    if (const auto* open = run.as<Run::Open>()) {
        for (const auto& link : s.quicklinks)
            if (link.link == open->target)
                return keyword(link.keyword);
        return std::monostate{};
    }
    if (const auto* ask = run.as<Run::Ask>()) {
        const std::string_view prompt = trim(ask->prompt);
        for (const auto& link : s.quicklinks)
            if (trim(link.keyword) == prompt)
                return keyword(link.keyword);
        return std::monostate{};
    }
    if (const auto* snippet = run.as<Run::Snippet>()) {
        for (const auto& sn : s.snippets)
            if (sn.text == snippet->text)
                return keyword(sn.keyword);
        return std::monostate{};
    }
    return std::monostate{};
}

}  // namespace commands
