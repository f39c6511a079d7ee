#include "natural/natural.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "native/user_dirs.h"

namespace natural {
namespace {

using std::chrono::duration_cast;
using std::chrono::floor;
using std::chrono::January;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::system_clock;
using std::chrono::weekday;
using std::chrono::year;
namespace chr = std::chrono;

constexpr std::int64_t kSecondsPerDay = 86400;

// Place words, the xdg-user-dirs key of their folder and that folder's default name.
struct Place {
    std::string_view word, key, fallback, label;
};
constexpr std::array<Place, 7> kPlaces = {{
    {"downloads", "DOWNLOAD", "Downloads", "in Downloads"},
    {"desktop", "DESKTOP", "Desktop", "on the Desktop"},
    {"documents", "DOCUMENTS", "Documents", "in Documents"},
    {"pictures", "PICTURES", "Pictures", "in Pictures"},
    {"movies", "VIDEOS", "Videos", "in Videos"},
    {"videos", "VIDEOS", "Videos", "in Videos"},
    {"music", "MUSIC", "Music", "in Music"},
}};

// The "in:" term of a place: its folder written from "~" when it lies in the
// home folder, quoted when it holds a space.
std::string place_term(const Place& place, const Folders& folders) {
    std::string folder = "~/" + std::string(place.fallback);
    if (const auto it = folders.dirs.find(std::string(place.key)); it != folders.dirs.end()) {
        std::string_view home = folders.home;
        while (home.size() > 1 && home.back() == '/')
            home.remove_suffix(1);
        const std::string& dir = it->second;
        if (!home.empty() && dir == home)
            folder = "~";
        else if (!home.empty() && home != "/" && dir.starts_with(home) && dir.size() > home.size() &&
                 dir[home.size()] == '/')
            folder = "~" + dir.substr(home.size());
        else if (dir.starts_with("/"))
            folder = dir;
    }
    if (folder.find('"') != std::string::npos)  // the search language has no way to write it
        folder = "~/" + std::string(place.fallback);
    if (folder.find(' ') != std::string::npos)
        return "in:\"" + folder + "\"";
    return "in:" + folder;
}
constexpr std::array<std::string_view, 5> kPlacePrepositions = {"in", "on", "my", "the", "from"};

struct Kind {
    std::initializer_list<std::string_view> words;
    std::string_view term, label;
};
const std::array<Kind, 13> kKinds = {{
    {{"photo", "photos", "picture", "pictures", "pic", "pics", "image", "images"},
     "ext:jpg,jpeg,heic,heif,png,gif,webp,tif,tiff,dng,raw,cr2,cr3,nef,arw",
     "Photos"},
    {{"screenshot", "screenshots"}, "ext:png,jpg,heic screenshot", "Screenshots"},
    {{"video", "videos", "movie", "movies", "clip", "clips", "recording", "recordings"}, "type:video", "Videos"},
    {{"music", "song", "songs", "audio", "track", "tracks"}, "type:audio", "Music"},
    {{"document", "documents", "doc", "docs"}, "type:doc", "Documents"},
    {{"pdf", "pdfs"}, "ext:pdf", "PDFs"},
    {{"presentation", "presentations", "slides", "keynote", "keynotes", "powerpoint"},
     "ext:key,ppt,pptx",
     "Presentations"},
    {{"spreadsheet", "spreadsheets", "excel", "sheets"}, "ext:xls,xlsx,numbers,csv", "Spreadsheets"},
    {{"zip", "zips", "archive", "archives"}, "type:archive", "Archives"},
    {{"installer", "installers", "dmg", "dmgs"}, "ext:dmg,pkg", "Installers"},
    {{"app", "apps", "application", "applications"}, "type:app", "Apps"},
    {{"folder", "folders"}, "kind:dir", "Folders"},
    {{"font", "fonts"}, "type:font", "Fonts"},
}};

struct Size {
    std::initializer_list<std::string_view> words;
    std::string_view term, word;
};
const std::array<Size, 3> kSizes = {{
    {{"big", "large", "biggest", "largest"}, "size:>100mb", "big"},
    {{"huge", "giant", "enormous"}, "size:>1gb", "huge"},
    {{"small", "tiny"}, "size:<1mb", "small"},
}};

constexpr std::array<std::string_view, 36> kStopWords = {
    "from",    "in",    "on",   "of",      "the",      "my",     "a",     "an",    "that",
    "which",   "with",  "made", "changed", "modified", "edited", "taken", "saved", "downloaded",
    "created", "files", "file", "all",     "any",      "some",   "i",     "me",    "show",
    "find",    "for",   "at",   "since",   "during",   "were",   "was",   "are",   "ago"};

// Kind words that make a lone kind a request.
constexpr std::array<std::string_view, 7> kPluralKinds = {"pdfs",        "fonts",        "videos",       "installers",
                                                          "screenshots", "spreadsheets", "presentations"};

constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};
constexpr std::array<std::string_view, 4> kMonthPrepositions = {"in", "from", "since", "during"};

template <typename List>
bool has(const List& list, std::string_view w) {
    for (std::string_view x : list)
        if (x == w)
            return true;
    return false;
}

bool alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::vector<std::string> words_of(std::string_view text) {
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::vector<std::string> out;
    std::int32_t i = 0;
    const std::int32_t n = u.length();
    while (i < n) {
        while (i < n && u_isUWhiteSpace(u.char32At(i)))
            i = u.moveIndex32(i, 1);
        std::int32_t start = i;
        while (i < n && !u_isUWhiteSpace(u.char32At(i)))
            i = u.moveIndex32(i, 1);
        std::int32_t end = i;
        while (start < end && !alphanumeric(u.char32At(start)))
            start = u.moveIndex32(start, 1);
        while (end > start && !alphanumeric(u.char32At(u.moveIndex32(end, -1))))
            end = u.moveIndex32(end, -1);
        if (start == end)
            continue;
        icu::UnicodeString piece(u, start, end - start);
        piece.toLower(icu::Locale::getRoot());
        std::string word;
        piece.toUTF8String(word);
        out.push_back(std::move(word));
    }
    return out;
}

bool refused(std::string_view text) {
    if (text.find_first_of(":/*") != std::string_view::npos)
        return true;
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        if (u_isUWhiteSpace(c))
            continue;
        return c == '!' || c == '\'' || c == '.' || c == '^';
    }
    return false;
}

std::string capitalized(std::string_view s) {
    std::string out(s);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Phrase {
    std::string term, label;
    std::size_t used = 1;
};

// Digits only, fitting 32 unsigned bits, written back without leading zeros.
std::optional<std::string> plain_number(std::string_view w) {
    if (w.empty() || w.size() > 20 || w.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : w) {
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > 0xffffffffu)
            return std::nullopt;
    }
    return std::to_string(v);
}

class Reader {
public:
    Reader(const Now& now) : now_(now), today_(dates::day_at(now.zone, seconds_of(now.at))) {}

    std::optional<Phrase> time_phrase(const std::vector<std::string>& w, std::size_t i) const {
        const std::string_view word = w[i];
        const std::string_view prev = i > 0 ? std::string_view(w[i - 1]) : std::string_view();
        const std::string_view next = i + 1 < w.size() ? std::string_view(w[i + 1]) : std::string_view();
        const std::string_view next2 = i + 2 < w.size() ? std::string_view(w[i + 2]) : std::string_view();
        if (has(std::array<std::string_view, 6>{"recent", "recently", "lately", "new", "newest", "latest"}, word))
            return Phrase{"mtime:<14d", "lately"};
        if (word == "today")
            return Phrase{"mtime:<" + age(today_) + "s", "today"};
        if (word == "yesterday") {
            const std::int64_t a = natural::age_since(today_, now_);
            return Phrase{"mtime:" + std::to_string(a) + "s.." + std::to_string(a + kSecondsPerDay) + "s", "yesterday"};
        }
        if (word == "this") {
            const sys_days d{today_};
            if (next == "week")
                return Phrase{"mtime:<" + age(d - chr::days{weekday{d}.iso_encoding() - 1}) + "s", "this week", 2};
            if (next == "month")
                return Phrase{"mtime:<" + age(today_.year() / today_.month() / 1) + "s", "this month", 2};
            if (next == "year")
                return Phrase{"mtime:<" + age(today_.year() / January / 1) + "s", "this year", 2};
        }
        if (word == "last" || word == "past") {
            if (next == "week")
                return Phrase{"mtime:<7d", "in the last week", 2};
            if (next == "month")
                return Phrase{"mtime:<30d", "in the last month", 2};
            if (next == "year")
                return Phrase{"mtime:<365d", "in the last year", 2};
            if (auto n = plain_number(next)) {
                std::string_view unit = next2;
                while (!unit.empty() && unit.back() == 's')
                    unit.remove_suffix(1);
                struct Unit {
                    std::string_view word, code, plural;
                };
                for (const Unit& u : {Unit{"day", "d", "days"}, Unit{"week", "w", "weeks"}, Unit{"hour", "h", "hours"},
                                      Unit{"month", "mo", "months"}})
                    if (unit == u.word)
                        return Phrase{"mtime:<" + *n + std::string(u.code),
                                      "in the last " + *n + " " + std::string(u.plural), 3};
            }
        }
        if (word == "old" || word == "older")
            return Phrase{"mtime:>365d", "over a year old"};
        if (has(kMonthPrepositions, prev))
            for (unsigned m = 0; m < kMonths.size(); ++m)
                if (kMonths[m] == word)
                    return month_phrase(m + 1);
        return std::nullopt;
    }

private:
    static std::int64_t seconds_of(system_clock::time_point at) {
        return floor<seconds>(at).time_since_epoch().count();
    }

    std::string age(dates::Day d) const { return std::to_string(natural::age_since(d, now_)); }

    Phrase month_phrase(unsigned m) const {
        const unsigned current = static_cast<unsigned>(today_.month());
        const int y = static_cast<int>(today_.year()) - (m > current ? 1 : 0);
        const dates::Day first = year{y} / chr::month{m} / 1;
        const dates::Day following = m == 12 ? year{y + 1} / January / 1 : year{y} / chr::month{m + 1} / 1;
        const std::string e = following > today_ ? std::string("1") : age(following);
        return Phrase{"mtime:" + e + "s.." + age(first) + "s", "in " + capitalized(kMonths[m - 1])};
    }

    const Now& now_;
    dates::Day today_;
};

}  // namespace

Now host_now() {
    return Now{system_clock::now(), dates::local_zone()};
}

Folders host_folders() {
    const char* home = std::getenv("HOME");
    Folders out{home && home[0] ? home : "/", {}};
    out.dirs = user_dirs::read(out.home);
    return out;
}

std::int64_t age_since(dates::Day day, const Now& now) {
    auto midnight = dates::instant_of(now.zone, day, 0);
    if (!midnight)
        return 1;
    const auto elapsed = duration_cast<seconds>(now.at - sys_seconds{seconds{*midnight}}).count();
    return elapsed < 1 ? 1 : elapsed;
}

std::optional<Plain> translate_at(std::string_view text, const Now& now, const Folders& folders) {
    if (refused(text))
        return std::nullopt;
    const std::vector<std::string> words = words_of(text);
    if (words.empty())
        return std::nullopt;

    const Reader reader(now);
    std::vector<std::string> names, terms;
    std::optional<std::string> time_label;
    const Place* place = nullptr;
    const Size* size = nullptr;
    const Kind* kind = nullptr;
    for (std::size_t i = 0; i < words.size();) {
        const std::string& w = words[i];
        if (auto phrase = reader.time_phrase(words, i)) {
            if (!time_label) {
                terms.push_back(phrase->term);
                time_label = phrase->label;
            }
            i += phrase->used;
            continue;
        }
        ++i;
        const bool after_preposition = i >= 2 && has(kPlacePrepositions, words[i - 2]);
        if (!place && after_preposition) {
            const Place* found = nullptr;
            for (const auto& p : kPlaces)
                if (p.word == w)
                    found = &p;
            if (found) {
                place = found;
                terms.push_back(place_term(*found, folders));
                continue;
            }
        }
        const Size* size_group = nullptr;
        for (const auto& s : kSizes)
            if (has(s.words, w))
                size_group = &s;
        if (size_group) {
            if (!size) {
                size = size_group;
                terms.emplace_back(size_group->term);
            }
            continue;
        }
        if (!kind) {
            for (const auto& k : kKinds)
                if (has(k.words, w))
                    kind = &k;
            if (kind) {
                terms.emplace_back(kind->term);
                continue;
            }
        }
        if (has(kStopWords, w))
            continue;
        names.push_back(w);
    }

    if (!time_label && !place && !size && !kind)
        return std::nullopt;
    if (kind && !time_label && !size && !place && names.empty()) {
        bool plural = false;
        for (const auto& w : words)
            plural = plural || has(kPluralKinds, w);
        if (!plural)
            return std::nullopt;
    }

    Plain plain;
    plain.order = time_label ? 0 : (size && size->word != "small") ? 1 : 2;
    if (size && kind)
        plain.said = capitalized(size->word) + " " + lower_ascii(kind->label);
    else if (size)
        plain.said = capitalized(size->word) + " files";
    else if (kind)
        plain.said = std::string(kind->label);
    else
        plain.said = "Files";
    std::string joined_names;
    for (const auto& n : names)
        joined_names += (joined_names.empty() ? "" : " ") + n;
    if (!names.empty())
        plain.said += " named \u201c" + joined_names + "\u201d";
    if (place)
        plain.said += " " + std::string(place->label);
    if (time_label)
        plain.said += " · changed " + *time_label;
    plain.query = joined_names;
    for (const auto& t : terms)
        plain.query += (plain.query.empty() ? "" : " ") + t;
    return plain;
}

std::optional<Plain> translate(std::string_view text) {
    return translate_at(text, host_now(), host_folders());
}

}  // namespace natural
