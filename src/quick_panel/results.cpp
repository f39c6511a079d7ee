// quick_panel::results: the frame (modes, gates, the order of the sections)
// and the sections of the normal mode built so far. Sections that belong to
// features not built yet add nothing.

#include "quick_panel/results.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "apps/names.h"
#include "apps/rank.h"
#include "bill/bill.h"
#include "calc/calc.h"
#include "clips/history.h"
#include "commands/catalog.h"
#include "commands/lookup.h"
#include "commands/web.h"
#include "currency/currency.h"
#include "dates/answers.h"
#include "dates/zone.h"
#include "dev/repo.h"
#include "finder/go_connect.h"
#include "flights/flights.h"
#include "holidays/holidays.h"
#include "kitchen/kitchen.h"
#include "macos/bridge.h"
#include "native/tl_files.h"
#include "native/tl_language.h"
#include "natural/natural.h"
#include "people/people.h"
#include "prices/prices.h"
#include "quick_panel/app_rows.h"
#include "quick_panel/busy_rows.h"
#include "quick_panel/calendar_rows.h"
#include "quick_panel/download_rows.h"
#include "quick_panel/emoji_lately.h"
#include "quick_panel/emoji_rows.h"
#include "quick_panel/hint_rows.h"
#include "quick_panel/history_modes.h"
#include "quick_panel/network_rows.h"
#include "quick_panel/note_rows.h"
#include "quick_panel/people_rows.h"
#include "quick_panel/place_lookup.h"
#include "quick_panel/producer.h"
#include "quick_panel/sun_rows.h"
#include "quick_panel/timer_rows.h"
#include "quick_panel/tool_rows.h"
#include "quick_panel/weather_rows.h"
#include "quick_panel/word_cards.h"
#include "search/search.h"
#include "settings/store.h"
#include "sizes/sizes.h"
#include "snippets/snippets.h"
#include "style/texts.h"
#include "text/unicode.h"
#include "tracking/tracking.h"
#include "translate/translate.h"
#include "world_time/world_time.h"

namespace quick_panel {
namespace {

// Section caps.
constexpr std::size_t kRecentRows = 7;
constexpr std::size_t kGoToFolderRows = 9;
constexpr std::size_t kSnippetRows = 4;

constexpr std::uint32_t kAnswerTint = 0xff9f0a;

bool unicode_space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The code point starting at `i` and its length; invalid bytes are one byte long.
std::pair<char32_t, std::size_t> at(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (n == 1 || i + n > s.size())
        return {b, 1};
    char32_t c = b & (0xff >> (n + 1));
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    return {c, n};
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        auto [c, n] = at(s, 0);
        if (!unicode_space(c))
            break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80)
            --start;
        auto [c, n] = at(s, start);
        if (!unicode_space(c) || start + n != s.size())
            break;
        s.remove_suffix(n);
    }
    return s;
}

Item answer(std::string title, std::string copy, std::string detail, std::string_view kind, std::string_view symbol,
            std::uint32_t tint) {
    return Item::Answer{std::move(title), std::move(copy), std::move(detail), kind, symbol, tint};
}

commands::Run add_event_run(const NewEvent& e) {
    return commands::Run::AddEvent{e.title, e.start, e.end, e.all_day};
}

// Everything one call reads, resolved once.
struct Call {
    const Sources& sources;
    const search::Search* search;
    Extra extra;
    std::string zone;
    apps::List installed;

    apps::List apps() {
        if (!installed)
            installed = sources.installed ? sources.installed() : apps::installed();
        return installed;
    }
};

// An application row for a desktop entry file, named by the entry.
std::optional<Item> app_row(const std::string& path, const std::string& name) {
    auto entry = listing::Entry::from_path(path);
    if (!entry)
        return std::nullopt;
    entry->name = listing::SharedText(name);
    return Item::App{std::move(*entry)};
}

// A path as a row: an application when it is a shown desktop entry, any other
// item as a file row; none when it can't be examined.
std::optional<Item> path_row(Call& call, const std::string& path) {
    auto entry = listing::Entry::from_path(path);
    if (!entry)
        return std::nullopt;
    if (!entry->is_dir && path.ends_with(".desktop")) {
        const apps::List list = call.apps();
        for (const auto& app : *list)
            if (recent::same_path(app.path, path))
                return app_row(path, app.name);
        static const apps::Folders folders = apps::session_folders();
        const std::string id = path.substr(path.rfind('/') + 1);
        if (auto app = apps::read_app(path, id, folders))
            return app_row(path, app->name);
    }
    return Item::File{std::move(*entry)};
}

// ---- gates

Output empty_query(Call& call) {
    Output out;
    if (call.extra.selected) {
        // The Selected Text section alone.
        static const WordReads system_words = WordReads::system();
        const WordReads& words = call.sources.words ? *call.sources.words : system_words;
        push_section(out.items, out.sections, "Selected Text", selection_rows(*call.extra.selected, words));
        return out;
    }
    Items recent_rows;
    const auto recents = call.sources.recents ? call.sources.recents() : recent::list();
    for (const auto& chosen : recents) {
        if (recent_rows.size() >= kRecentRows)
            break;
        if (chosen.kind == recent::Chosen::Kind::Command) {
            if (auto command = commands::by_key(chosen.text))
                recent_rows.push_back(Item::Command{std::move(*command)});
            continue;
        }
        if (auto row = path_row(call, chosen.text))
            recent_rows.push_back(std::move(*row));
    }
    push_section(out.items, out.sections, "Recent", std::move(recent_rows));

    Items favorite_rows;
    for (const auto& path : call.extra.favorites)
        if (auto row = path_row(call, path))
            favorite_rows.push_back(std::move(*row));
    push_section(out.items, out.sections, "Favorites", std::move(favorite_rows));

    Items app_rows;
    for (const auto& app : *call.apps())
        if (auto row = app_row(app.path, app.name))
            app_rows.push_back(std::move(*row));
    push_section(out.items, out.sections, "Applications", std::move(app_rows));
    return out;
}

Output go_to_folder(Call& call, std::string_view q) {
    Output out;
    const std::string target = finder::sheets::expand(q);
    std::vector<std::string> candidates;
    std::error_code ec;
    if (std::filesystem::exists(target, ec))
        candidates.push_back(target);
    for (auto& path : finder::sheets::completions(q))
        if (!recent::same_path(path, target))
            candidates.push_back(std::move(path));
    out.sections.push_back({0, listing::SharedText("Go to Folder")});
    for (const auto& path : candidates) {
        if (out.items.size() >= kGoToFolderRows)
            break;
        if (auto row = path_row(call, path))
            out.items.push_back(std::move(*row));
    }
    return out;
}

// ---- answer sections

Items quicklinks(const Call& call, std::string_view q, const std::string& lowered) {
    auto split = [](std::string_view text) {
        const auto space = text.find(' ');
        if (space == std::string_view::npos)
            return std::pair<std::string_view, std::string_view>(text, {});
        return std::pair(text.substr(0, space), trim(text.substr(space + 1)));
    };
    const auto [word, rest] = split(lowered);
    const auto [typed_word, argument] = split(q);
    (void)typed_word;
    return quicklink_rows(call.extra.quicklinks, word, rest, argument, lowered);
}

// The first of the quick answers that understands the query.
std::pair<std::string_view, Items> quick_answer(const Call& call, std::string_view q) {
    if (auto unix = unix_time(q, call.zone)) {
        Items rows;
        rows.push_back(
            answer(unix->first, unix->second, "Unix time " + std::string(q), "Calculator", "equal", kAnswerTint));
        return {"Unix Time", std::move(rows)};
    }
    {
        world_time::Env env = world_time::Env::system();
        env.now = std::chrono::duration_cast<std::chrono::seconds>(call.extra.now.time_since_epoch()).count();
        env.local_zone = call.zone;
        env.locale = call.sources.locale ? *call.sources.locale : env.locale;
        if (auto lines = world_time::answer(q, env)) {
            Items rows;
            for (auto& line : *lines)
                rows.push_back(answer(std::move(line.title), std::move(line.copy), std::move(line.detail), "Time",
                                      "clock.fill", 0x34aadc));
            return {"Time", std::move(rows)};
        }
    }
    dates::Clock clock;
    clock.now = std::chrono::duration_cast<std::chrono::seconds>(call.extra.now.time_since_epoch()).count();
    clock.zone = call.zone;
    clock.locale = call.sources.locale ? *call.sources.locale : dates::local_locale();
    if (auto date = dates::answer(q, clock)) {
        Items rows;
        rows.push_back(answer(date->title, date->copy, date->detail, "Date", "calendar", 0xff3b30));
        return {"Date", std::move(rows)};
    }
    if (auto calc = calc::answer(q)) {
        Items rows;
        rows.push_back(answer(calc->first, calc->second, std::string(q), "Calculator", "equal", kAnswerTint));
        return {"Calculator", std::move(rows)};
    }
    const std::optional<std::string> local_currency =
        call.sources.currency ? *call.sources.currency : macos::take(tl_locale_currency());
    auto money = currency::conversion(q, local_currency);
    if (money.answer) {
        auto& [title, copy, detail] = *money.answer;
        Items rows;
        rows.push_back(answer(std::move(title), std::move(copy), std::move(detail), "Calculator", "equal", kAnswerTint));
        return {"Currency", std::move(rows)};
    }
    if (money.unreachable) {
        // A conversion with no rates to answer it: said so, rather than
        // nothing, in a row that only informs, as the half-typed one does.
        Items rows;
        rows.push_back(Item::Unfinished{
            std::string(q), "Exchange rates can't be reached: none are saved, and the service isn't answering",
            "Calculator", "equal", kAnswerTint});
        return {"Currency", std::move(rows)};
    }
    return {{}, {}};
}

// Sunrise, sunset and daylight at the user's place or a named one.
Items sun_section(const Call& call, std::string_view q) {
    auto asked = sun_asked(q);
    if (!asked)
        return {};
    const auto place = asked->second ? named_place(*asked->second) : own_place(call.sources.location ? call.sources.location() : std::nullopt, call.zone);
    if (!place)
        return {};
    SunAt at;
    at.now = std::chrono::duration_cast<std::chrono::seconds>(call.extra.now.time_since_epoch()).count();
    at.local_zone = call.zone;
    at.locale = call.sources.locale ? *call.sources.locale : dates::local_locale();
    return sun_rows(asked->first, place->label, asked->second ? place->zone : call.zone, asked->second.has_value(),
                    place->lat, place->lon, at);
}

// An air-quality or UV question: one waiting row, filled in with the reading.
Items air_section(const Call& call, std::string_view q) {
    static constexpr std::string_view kAir[] = {"air quality", "aqi",   "fine dust", "air pollution", "pollution",
                                                "smog",        "dust",  "pm2.5",     "pm 2.5",        "pm10",
                                                "미세먼지",    "초미세먼지", "대기질", "공기질",        "大気汚染",
                                                "空気質",      "空气质量"};
    static constexpr std::string_view kUv[] = {"uv", "uv index", "uv today", "sunscreen", "do i need sunscreen",
                                               "자외선", "紫外線"};
    std::string_view t = q;
    while (t.ends_with('?'))
        t.remove_suffix(1);
    const std::string lowered_text = unicode::lower(t);
    const std::string_view s = trim(lowered_text);
    std::optional<std::string> place;
    std::optional<bool> uv;
    for (auto w : kAir)
        if (s == w)
            uv = false;
    for (auto w : kUv)
        if (s == w)
            uv = true;
    auto try_words = [&](const auto& words, bool is_uv) {
        for (std::string_view w : words) {
            std::optional<std::string_view> p;
            const std::string in = std::string(w) + " in ", for_ = std::string(w) + " for ";
            const std::string kor = "의 " + std::string(w), spaced = " " + std::string(w), jp = "の" + std::string(w);
            if (s.starts_with(in))
                p = s.substr(in.size());
            else if (s.starts_with(for_))
                p = s.substr(for_.size());
            else if (s.ends_with(kor))
                p = s.substr(0, s.size() - kor.size());
            else if (s.ends_with(spaced))
                p = s.substr(0, s.size() - spaced.size());
            else if (s.ends_with(jp))
                p = s.substr(0, s.size() - jp.size());
            if (!p)
                continue;
            const std::string_view text = trim(*p);
            std::size_t words_in = 0;
            for (std::size_t i = 0; i < text.size(); ++i)
                words_in += text[i] != ' ' && (i == 0 || text[i - 1] == ' ');
            if (text.empty() || words_in > 3 || text == "now" || text == "the" || text == "today")
                continue;
            place = std::string(text);
            uv = is_uv;
            return true;
        }
        return false;
    };
    if (!uv && !try_words(kAir, false))
        try_words(kUv, true);
    if (!uv)
        return {};
    std::string title;
    if (place)
        title = *place;
    else if (auto here = own_place(call.sources.location ? call.sources.location() : std::nullopt, call.zone))
        title = here->label;
    Items rows;
    rows.push_back(Item::Pending{std::move(title), Fetch{Fetch::Air{place, *uv}}, *uv ? "UV Index" : "Air Quality",
                                 *uv ? "sun.max.fill" : "aqi.medium", *uv ? 0xFF9F0Au : 0x0A84FFu});
    return rows;
}

// The weather card of the user's own place (the city of the time zone) or a
// named one; nothing for an unknown place.
Items weather_rows(const Call& call, std::string_view q) {
    Items rows;
    auto asked = weather_asked(q);
    if (!asked)
        return rows;
    auto place = *asked ? named_place(**asked) : own_place(call.sources.location ? call.sources.location() : std::nullopt, call.zone);
    if (!place)
        return rows;
    const bool fahrenheit = call.sources.fahrenheit ? *call.sources.fahrenheit : tl_fahrenheit() != 0;
    rows.push_back(weather(*place, fahrenheit, weather::now()));
    return rows;
}

// A question about a country's public holidays: one waiting row, filled in
// with the coming holidays by the fetch. The title names the country.
std::pair<std::string, Items> holiday_section(const Call& call, std::string_view q) {
    static constexpr std::string_view kOwn[] = {
        "holiday",           "holidays",           "days off",          "祝日",
        "공휴일",            "next holiday",       "bank holidays",     "public holidays",
        "next bank holiday", "upcoming holidays",  "national holidays", "next public holiday"};
    static constexpr std::string_view kPrefixes[] = {"public holidays in ", "holidays in ",  "next holiday in ",
                                                     "bank holidays in ",   "holidays for ", "national holidays in "};
    static constexpr std::string_view kSuffixes[] = {" public holidays", " national holidays", " bank holidays",
                                                     " holidays", "の祝日"};
    std::string_view t = q;
    while (t.ends_with('?'))
        t.remove_suffix(1);
    const std::string s = unicode::lower(t);
    std::optional<std::pair<std::string, std::string>> found;
    if (std::find(std::begin(kOwn), std::end(kOwn), s) != std::end(kOwn)) {
        found = call.sources.region ? holidays::country(std::nullopt, *call.sources.region ? **call.sources.region : "")
                                    : holidays::country(std::nullopt);
    } else {
        std::optional<std::string_view> text;
        for (auto p : kPrefixes)
            if (std::string_view(s).starts_with(p)) {
                text = std::string_view(s).substr(p.size());
                break;
            }
        if (!text)
            for (auto p : kSuffixes)
                if (std::string_view(s).ends_with(p)) {
                    text = std::string_view(s).substr(0, s.size() - p.size());
                    break;
                }
        if (!text)
            return {};
        const std::string_view country = trim(*text);
        std::size_t words = 0;
        for (std::size_t i = 0; i < country.size(); ++i)
            words += country[i] != ' ' && (i == 0 || country[i - 1] == ' ');
        if (country.empty() || words > 3)
            return {};
        found = holidays::country(country);
    }
    if (!found)
        return {};
    Items rows;
    rows.push_back(Item::Pending{"The next public holidays", Fetch{Fetch::Holidays{found->first}}, "Holiday",
                                 "gift.fill", 0xFF3B30});
    return {"Holidays in " + found->second, std::move(rows)};
}

// Pages of the carriers that may know a parcel number.
Items package_rows(const Call& call, std::string_view q) {
    const std::optional<std::string> money =
        call.sources.currency ? *call.sources.currency : macos::take(tl_locale_currency());
    Items rows;
    for (auto& carrier : tracking::carriers(q, money.value_or("")))
        rows.push_back(Item::Command{commands::Command{"Track with " + std::string(carrier.name),
                                                       std::string(trim(q)),
                                                       commands::Icon{commands::Icon::Symbol{0xA2845E, "shippingbox.fill"}},
                                                       commands::Run::OpenUrl{std::move(carrier.url)},
                                                       std::nullopt,
                                                       std::nullopt,
                                                       "Package"}});
    return rows;
}

// The flight-status pages of a flight number.
Items flight_rows(std::string_view q) {
    Items rows;
    const auto flight = flights::asked(q);
    if (!flight)
        return rows;
    const std::string subtitle = (flight->airline ? std::string(*flight->airline) + " " : std::string()) +
                                 flight->code + " " + flight->number + " · today's times, gate and where it is";
    for (auto& [site, address] : flights::pages(flight->code, flight->number))
        rows.push_back(Item::Command{commands::Command{flight->code + " " + flight->number + " on " + std::string(site),
                                                       subtitle,
                                                       commands::Icon{commands::Icon::Symbol{0x0A84FF, "airplane"}},
                                                       commands::Run::OpenUrl{std::move(address)},
                                                       std::nullopt,
                                                       std::nullopt,
                                                       "Flight"}});
    return rows;
}

// A price question: one waiting row, filled in with the price by the fetch.
Items price_section(std::string_view q) {
    std::string_view t = q;
    while (t.ends_with('?'))
        t.remove_suffix(1);
    auto asked = prices::asked_what(unicode::lower(t));
    if (!asked)
        return {};
    std::string title;
    if (const auto* coin = std::get_if<prices::Asked::Coin>(&asked->first.value)) {
        title = coin->name;
    } else if (const auto* stock = std::get_if<prices::Asked::Stock>(&asked->first.value)) {
        title = stock->text;
        if (title.size() < 6 && title.find(' ') == std::string::npos)
            for (char& ch : title)
                if (ch >= 'a' && ch <= 'z')
                    ch = static_cast<char>(ch - 'a' + 'A');
    } else {
        title = std::get<prices::Asked::Named>(asked->first.value).text;
    }
    Items rows;
    rows.push_back(Item::Pending{std::move(title), Fetch{Fetch::Price{std::string(q), asked->second, asked->first}},
                                "Price", "chart.line.uptrend.xyaxis", 0x8E8E93});
    return rows;
}

Items bill_rows(const Call& call, std::string_view q) {
    const std::optional<std::string> currency =
        call.sources.currency ? *call.sources.currency : bill::locale_currency(QLocale::system());
    Items rows;
    if (auto lines = bill::answer_with(q, currency))
        for (auto& line : *lines)
            rows.push_back(answer(std::move(line.title), std::move(line.copy), std::move(line.detail), bill::KIND,
                                  bill::SYMBOL, bill::TINT));
    return rows;
}

Items kitchen_rows(std::string_view q) {
    Items rows;
    if (auto question = kitchen::asked(q)) {
        auto a = kitchen::answer(*question);
        if (!a.title.empty())
            rows.push_back(answer(std::move(a.title), std::move(a.copy), std::move(a.detail), kitchen::KIND,
                                  kitchen::SYMBOL, kitchen::TINT));
    }
    return rows;
}

Items size_rows(std::string_view q) {
    Items rows;
    if (auto lines = sizes::answer(q))
        for (auto& line : *lines) {
            const std::string_view symbol = sizes::symbol(line);
            rows.push_back(answer(std::move(line.title), std::move(line.copy), std::move(line.detail), sizes::KIND,
                                  symbol, sizes::TINT));
        }
    return rows;
}

// Draws from the query's seed, so one query draws one result.
class Seeded : public chance::Source {
public:
    explicit Seeded(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next64() override {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint32_t next32() override { return static_cast<std::uint32_t>(next64() >> 32); }

private:
    std::uint64_t state_;
};

std::pair<std::string_view, Items> chance_rows(const Call& call, std::string_view q) {
    auto asked = chance_of(q);
    if (!asked)
        return {{}, {}};
    struct Texts {
        std::string_view title, symbol, again;
    };
    static constexpr Texts kTexts[] = {
        {"Coin Flip", "circle.lefthalf.filled", "Flip Again"},
        {"Dice", "die.face.5.fill", "Roll Again"},
        {"Random Number", "number", "Another"},
        {"Pick", "hand.point.right.fill", "Pick Again"},
    };
    const Texts& t = kTexts[asked->index()];
    Seeded source(call.extra.seed);
    auto drawn = chance::outcome(*asked, source);
    Items rows;
    rows.push_back(answer(drawn.result, drawn.result, drawn.detail, t.title, t.symbol, kAnswerTint));
    rows.push_back(
        Item::Command{commands::Command{std::string(t.again),
                                        {},
                                        commands::Icon{commands::Icon::Symbol{kAnswerTint, "arrow.clockwise"}},
                                        commands::Run::Ask{std::string(q)},
                                        std::nullopt,
                                        std::nullopt,
                                        "Command"}});
    return {t.title, std::move(rows)};
}

// ---- closing sections

bool same_listed(const Items& rows, const std::string& path) {
    for (const auto& row : rows) {
        if (const auto* a = row.as<Item::App>(); a && recent::same_path(a->entry.path, path))
            return true;
        if (const auto* f = row.as<Item::File>(); f && recent::same_path(f->entry.path, path))
            return true;
    }
    return false;
}

// Spelling (a waiting row: suggestions are slow), Thesaurus, Word Count and
// Text Tools; the thesaurus and the clipboard are read only after a
// question's phrase matched.
void word_sections(Items& rows, Sections& sections, std::string_view q, const Sources& sources) {
    static const WordReads system_words = WordReads::system();
    const WordReads& words = sources.words ? *sources.words : system_words;
    if (auto word = spelling_word(q)) {
        Items items;
        items.push_back(waiting_spelling(std::move(*word)));
        push_section(rows, sections, "Spelling", std::move(items));
    }
    if (auto word = thesaurus_word(q)) {
        Items items;
        items.push_back(synonyms(*word, words));
        push_section(rows, sections, "Thesaurus", std::move(items));
    }
    auto copied = [&] { return sources.clipboard ? sources.clipboard() : std::nullopt; };
    if (counting_question(q))
        push_section(rows, sections, "Word Count", word_count_rows(copied()));
    if (auto tools = text_tools_asked(q))
        if (auto text = copied(); text && !QString::fromStdString(*text).trimmed().isEmpty())
            push_section(rows, sections, "Text Tools", text_tool_rows(*tools, *text));
}

}  // namespace

void push_section(Items& rows, Sections& sections, std::string_view title, Items items) {
    if (items.empty())
        return;
    sections.push_back({rows.size(), listing::SharedText(title)});
    rows.insert(rows.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

bool verb_case(std::string_view lowered) {
    for (std::string_view verb : {"quit", "force quit", "uninstall ", "restart ", "relaunch ", "reopen "})
        if (lowered.starts_with(verb))
            return true;
    return false;
}

std::size_t file_cap(std::size_t listed, bool plain_question) {
    if (plain_question || listed == 0)
        return 9;
    const std::size_t left = listed > 9 ? 0 : 9 - listed;
    return std::min<std::size_t>(std::max<std::size_t>(left, 3), 5);
}

std::optional<std::pair<std::string, std::string>> unix_time(std::string_view query, std::string_view zone) {
    const std::string_view q = trim(query);
    if ((q.size() != 10 && q.size() != 13) ||
        !std::all_of(q.begin(), q.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : q)
        value = value * 10 + (c - '0');
    const std::int64_t secs = q.size() == 13 ? value / 1000 : value;
    const std::int32_t offset = dates::offset_at(zone, secs).value_or(0);
    using namespace std::chrono;
    const sys_seconds local{seconds(secs + offset)};
    const auto day = floor<days>(local);
    const year_month_day ymd{day};
    if (!ymd.ok())
        return std::nullopt;
    const hh_mm_ss<seconds> clock{local - day};
    static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int year = static_cast<int>(ymd.year());
    const unsigned month = static_cast<unsigned>(ymd.month()), mday = static_cast<unsigned>(ymd.day());
    const long h = clock.hours().count(), m = clock.minutes().count(), s = clock.seconds().count();
    char title[64], copy[64];
    std::snprintf(title, sizeof title, "%s %u %s %d, %02ld:%02ld:%02ld", kWeekdays[weekday(day).c_encoding()], mday,
                  kMonths[month - 1], year, h, m, s);
    const std::int32_t off = offset < 0 ? -offset : offset;
    std::snprintf(copy, sizeof copy, "%04d-%02u-%02uT%02ld:%02ld:%02ld%c%02d:%02d", year, month, mday, h, m, s,
                  offset < 0 ? '-' : '+', off / 3600, off % 3600 / 60);
    return std::pair<std::string, std::string>(title, copy);
}

Output produce(std::string_view query, Mode mode, const search::Search* search, Extra extra, const ui::StopFlag& stop,
               const Sources& sources) {
    Call call{sources, search, std::move(extra), sources.zone ? *sources.zone : dates::local_zone(), nullptr};
    const std::string_view q = trim(query);
    Output out;
    if (mode == Mode::Emoji)
        return emoji_results(q, sources.emoji_lately ? sources.emoji_lately() : emoji_lately(), sources.emoji_shown);
    if (mode == Mode::Clipboard)
        return clipboard_rows(q, sources.clips ? sources.clips() : clips::list());
    if (mode == Mode::Screenshots)
        return screenshot_rows(q, sources.screenshots);
    if (mode != Mode::Normal)
        return out;
    // ":word" asks for Emoji & Symbols.
    if (q.starts_with(':')) {
        const std::string_view rest = trim(q.substr(1));
        if (!rest.empty() && !(rest.front() >= '0' && rest.front() <= '9'))
            return emoji_results(q.substr(1), {}, sources.emoji_shown);
    }
    // A ports question is answered by its section alone, even an empty one.
    if (auto ports = ports_gate(q, sources.listeners)) {
        out.items = std::move(ports->items);
        out.sections = std::move(ports->sections);
        return out;
    }
    if (q.empty())
        return empty_query(call);
    if (q.starts_with('~') || q.starts_with('/'))
        return go_to_folder(call, q);

    const std::string lowered = unicode::lower(q);
    auto& rows = out.items;
    auto& sections = out.sections;

    push_section(rows, sections, "Quicklinks", quicklinks(call, q, lowered));
    if (stop.stopped())
        return out;
    const std::size_t before_answers = rows.size();
    {
        auto [title, items] = quick_answer(call, q);
        push_section(rows, sections, title, std::move(items));
    }
    push_section(rows, sections, "Bill", bill_rows(call, q));
    push_section(rows, sections, "Kitchen", kitchen_rows(q));
    push_section(rows, sections, "Sizes", size_rows(q));
    // A query answered here ("split 2.05 2 ways", "midnight in tokyo") was a
    // question, not an event to guess from its numbers.
    const bool answered = rows.size() > before_answers;
    {
        auto [title, items] = chance_rows(call, q);
        push_section(rows, sections, title, std::move(items));
    }
    if (stop.stopped())
        return out;

    // Personal services and timers, with the definitions and translations
    // between the reminders and the timers. Definitions and translations wait
    // for the dictionary server and the translator on the fetch pool.
    const reminders::Now now_here{
        std::chrono::duration_cast<std::chrono::seconds>(call.extra.now.time_since_epoch()).count(), call.zone,
        sources.locale.value_or("")};
    {
        Items breaks = breaks_section(q, now_here);
        const bool breaks_made_rows = !breaks.empty();
        push_section(rows, sections, "Breaks", std::move(breaks));
        if (todo_asked(q))
            push_section(rows, sections, "To-Do", todo_section(q));
        push_section(rows, sections, "Reminders", reminders_section(q, now_here, breaks_made_rows));
        if (auto word = dictionary_word(q)) {
            Items items;
            items.push_back(waiting_definition(std::move(*word)));
            push_section(rows, sections, "Dictionary", std::move(items));
        }
        if (auto request = translate::request(q)) {
            Items items;
            static const WordReads system_words = WordReads::system();
            items.push_back(translation(*request, sources.words ? *sources.words : system_words));
            push_section(rows, sections, "Translation", std::move(items));
        }
        push_section(rows, sections, "Timer", timer_section(q, now_here));
        push_section(rows, sections, "Stopwatch", stopwatch_section(q));
        auto [title, items] = running_timers_section(q, now_here);
        push_section(rows, sections, title, std::move(items));
        push_section(rows, sections, "Alarm", alarm_section(q, now_here));
        push_section(rows, sections, "Keep Awake", keep_awake_section(q, now_here));
    }

    {
        static const DeviceReads system_reads = DeviceReads::system();
        const DeviceReads& reads = sources.devices ? *sources.devices : system_reads;
        push_section(rows, sections, "Sound & Screen", sound_section(q, reads));
        push_section(rows, sections, "Phone", phone_section(q));
        push_section(rows, sections, "Contacts", contacts_section(q));
        push_section(rows, sections, "Password", password_section(q));
        push_section(rows, sections, "Battery", battery_section(q, reads));
        push_section(rows, sections, "Sound Output", sound_output_section(q, reads));
        push_section(rows, sections, "Bluetooth", bluetooth_section(q, reads));
        push_section(rows, sections, "Notes", notes_section(q));
        if (downloads_asked(q)) {
            Items downloads;
            for (const auto& path : latest_in(download_folder()))
                if (auto row = path_row(call, path))
                    downloads.push_back(std::move(*row));
            push_section(rows, sections, "Latest Downloads", std::move(downloads));
        }
        push_section(rows, sections, "Speed Test",
                     speed_section(q, net::TESTING.load(std::memory_order_acquire), net::last()));
        if (wifi_asked(q)) {
            // NetworkManager answers over the bus: its rows are fetched.
            Items waiting;
            waiting.push_back(Item::Pending{"Reading your Wi-Fi networks", Fetch{Fetch::Wifi{}}, "Wi-Fi", "wifi", 0x0a84ff});
            push_section(rows, sections, "Wi-Fi", std::move(waiting));
        }
        if (join_asked(q)) {
            Items waiting;
            waiting.push_back(
                Item::Pending{"Looking for Wi-Fi networks", Fetch{Fetch::WifiInRange{}}, "Wi-Fi", "wifi", 0x0a84ff});
            push_section(rows, sections, "Join Wi-Fi", std::move(waiting));
        }
        word_sections(rows, sections, q, sources);
        push_section(rows, sections, "Track Package", package_rows(call, q));
        push_section(rows, sections, "Flight", flight_rows(q));
        if (auto map = maps_asked(q)) {
            const std::optional<std::string> region =
                sources.region ? *sources.region : macos::take(tl_region_code());
            const std::optional<std::string> maps_app =
                sources.maps_app ? *sources.maps_app : macos::take(tl_scheme_handler_name("maps"));
            push_section(rows, sections, "Maps", maps_rows(*map, region && *region == "KR", maps_app));
        }
        push_section(rows, sections, "Price", price_section(q));
        push_section(rows, sections, "Now Playing", now_playing_section(q));
        push_section(rows, sections, "Music", music_section(q, reads));
        push_section(rows, sections, "Cleaning Mode", cleaning_mode_section(q));
    }
    push_section(rows, sections, "Sleep Timer", sleep_section(q, now_here));
    if (agenda_asked(q)) {
        // The calendar service blocks: its rows are fetched.
        Items agenda_rows;
        agenda_rows.push_back(
            Item::Pending{"Reading your calendar", Fetch{Fetch::Agenda{}}, "Calendar", "calendar", 0xff3b30});
        push_section(rows, sections, "Calendar", std::move(agenda_rows));
    }
    // A typed event: beside the agenda when the query began with an event
    // prefix ("add event "), else in the late Calendar section below.
    std::optional<NewEvent> late_event;
    if (auto typed = read_event(q, now_here, [&call](std::string_view text) {
            return natural::translate_at(text, natural::Now{call.extra.now, call.zone}).has_value();
        })) {
        if (typed->prefixed) {
            Items items;
            items.push_back(event_row(typed->event, now_here, add_event_run(typed->event)));
            push_section(rows, sections, "Calendar", std::move(items));
        } else if (!answered) {
            late_event = std::move(typed->event);
        }
    }
    {
        static const MacReads system_mac = MacReads::system();
        const MacReads& mac = sources.mac ? *sources.mac : system_mac;
        static const std::string this_mac_title = style::local_text("This Mac");
        push_section(rows, sections, this_mac_title, this_mac_section(q, mac));
        push_section(rows, sections, "Storage", storage_section(q, mac));
        push_section(rows, sections, "IP Address", ip_section(q, mac));
        static const std::string busy_title = style::local_text("What's Slowing Your Mac");
        push_section(rows, sections, busy_title, busy_section(q));
        push_section(rows, sections, "Internet", internet_section(q));
    }
    {
        auto [title, items] = holiday_section(call, q);
        push_section(rows, sections, title, std::move(items));
    }
    push_section(rows, sections, "Sun", sun_section(call, q));
    push_section(rows, sections, "Air Quality", air_section(call, q));
    push_section(rows, sections, "Weather", weather_rows(call, q));
    if (stop.stopped())
        return out;

    // A QR card, the hint of a half-typed question while nothing else was
    // found, and the query as a web address.
    if (auto qr = qr_asked(q)) {
        std::vector<clips::Clip> latest;
        if (!*qr) {
            if (sources.clips)
                latest = sources.clips();
            else if (auto copied = sources.clipboard ? sources.clipboard() : std::nullopt) {
                clips::Clip clip;
                clip.what = clips::What{clips::What::Text{std::move(*copied)}};
                latest.push_back(std::move(clip));
            }
        }
        Items items;
        items.push_back(qr_card(*qr, latest, settings::data_dir()));
        push_section(rows, sections, "QR Code", std::move(items));
    }
    if (rows.empty())
        if (auto asked = unfinished::asked(query))
            if (auto hint = unfinished_row(*asked)) {
                Items items;
                items.push_back(std::move(hint->second));
                push_section(rows, sections, hint->first, std::move(items));
            }
    if (auto site = commands::url(q)) {
        Items items;
        items.push_back(Item::Command{std::move(*site)});
        push_section(rows, sections, "Website", std::move(items));
    }

    // Applications and commands: the list whose best match scores higher comes
    // first (applications on a tie).
    const bool verb = verb_case(lowered);
    Items app_items;
    float best_app = 0;
    if (!verb) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(call.extra.now.time_since_epoch()).count();
        const kestrin::frecency::Frecency* frecency =
            sources.frecency ? sources.frecency : (search ? search->frecency.get() : nullptr);
        const auto found = apps::find_in(*call.apps(), q, frecency, now < 0 ? 0 : static_cast<std::uint32_t>(now));
        if (!found.empty())
            best_app = found.front().score;
        for (const auto& f : found)
            if (auto row = app_row(f.path, f.name))
                app_items.push_back(std::move(*row));
    }
    {
        static const CommandReads system_commands = CommandReads::system();
        static const DeviceReads system_levels = DeviceReads::system();
        const CommandReads& command_reads = sources.commands ? *sources.commands : system_commands;
        const DeviceReads& level_reads = sources.devices ? *sources.devices : system_levels;
        const auto commands_found =
            command_list(q, commands::catalog(), command_reads, level_reads.levels, call.extra.repo);
        const float best_command = commands_found.empty() ? 0 : commands_found.front().score;
        Items command_items;
        for (const auto& c : commands_found)
            command_items.push_back(Item::Command{c.command});
        if (best_command > best_app) {
            push_section(rows, sections, "Commands", std::move(command_items));
            push_section(rows, sections, "Applications", std::move(app_items));
        } else {
            push_section(rows, sections, "Applications", std::move(app_items));
            push_section(rows, sections, "Commands", std::move(command_items));
        }
    }
    if (late_event) {
        Items items;
        items.push_back(event_row(*late_event, now_here, add_event_run(*late_event)));
        push_section(rows, sections, "Calendar", std::move(items));
    }
    if (verb || stop.stopped())
        return out;

    {
        Items snippet_items;
        for (auto& command : snippets::rows(snippets::find(call.extra.snippets, lowered), kSnippetRows))
            snippet_items.push_back(Item::Command{std::move(command)});
        push_section(rows, sections, "Snippets", std::move(snippet_items));
    }

    // Repositories whose folder name matches; of the best three, those
    // still repositories.
    if (lowered.size() >= 2) {
        std::vector<std::string> folders;
        if (sources.repos)
            folders = sources.repos();
        else if (search)
            folders = search->repos();
        std::vector<std::pair<float, std::filesystem::path>> matched;
        for (const auto& folder : folders) {
            const std::filesystem::path path(folder);
            std::string name = path.filename().string();
            if (name.empty())
                name = path.parent_path().filename().string();
            if (auto score = apps::name_score(name, lowered); score && *score >= 60)
                matched.emplace_back(*score, path);
        }
        std::stable_sort(matched.begin(), matched.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::filesystem::path> ranked;
        for (std::size_t i = 0; i < matched.size() && i < 3; ++i)
            ranked.push_back(matched[i].second);
        Items repo_items;
        for (auto& repo : dev::repos_of(ranked))
            repo_items.push_back(Item::Repo{std::move(repo)});
        push_section(rows, sections, "Repositories", std::move(repo_items));
    }

    // Files and folders.
    if (search) {
        const auto plain = natural::translate_at(q, natural::Now{call.extra.now, call.zone});
        const std::size_t cap = file_cap(rows.size(), plain.has_value());
        auto found = search->quick_open(q, cap + 4);
        if (!found.ok()) {
            // The answers found so far stay; the panel shows the error as its notice.
            out.error = found.error().text;
        } else {
            Items files;
            for (auto& entry : *found) {
                if (files.size() >= cap)
                    break;
                if (!same_listed(rows, entry.path))
                    files.push_back(Item::File{std::move(entry)});
            }
            push_section(rows, sections, plain ? std::string_view(plain->said) : "Files and Folders", std::move(files));
        }
        if (stop.stopped())
            return out;
    }

    Items web;
    web.push_back(Item::Command{commands::web(q)});
    push_section(rows, sections, "Web", std::move(web));
    return out;
}

Output results(std::string_view query, Mode mode, const search::Search* search, Extra extra, const ui::StopFlag& stop) {
    static const Sources defaults;
    return produce(query, mode, search, std::move(extra), stop, defaults);
}

}  // namespace quick_panel
