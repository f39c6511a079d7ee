// Languages, region and words: the locale environment, the X keyboard
// layouts, ICU, Hunspell, MyThes.

#include "native/tl_language.h"

#include <unicode/locid.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <hunspell/hunspell.hxx>
#include <map>
#include <memory>
#include <mutex>
#include <mythes.hxx>
#include <optional>
#include <string>
#include <vector>

#include "native/boundary.h"
#include "native/x11_connection.h"

namespace {

char* dup(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// "en_GB.UTF-8@euro" -> "en_GB"; "" for C and POSIX.
std::string locale_id(std::string value) {
    value = value.substr(0, value.find_first_of(".@"));
    return value == "C" || value == "POSIX" ? "" : value;
}

// The first set of LC_ALL and the given variables, then LANG.
std::string locale_for(const char* category) {
    for (const char* var : {"LC_ALL", category, "LANG"}) {
        const std::string v = env(var);
        if (!v.empty())
            return locale_id(v);
    }
    return "";
}

std::string territory(const std::string& id) {
    const auto underscore = id.find('_');
    return underscore == std::string::npos ? "" : id.substr(underscore + 1);
}

struct Speller {
    std::mutex mutex;
    std::unique_ptr<Hunspell> gb, us;
    bool loaded = false;
};

Speller& speller() {
    static Speller s;
    return s;
}

std::unique_ptr<Hunspell> open_hunspell(const std::string& name) {
    const std::string base = "/usr/share/hunspell/" + name;
    if (!std::filesystem::exists(base + ".aff") || !std::filesystem::exists(base + ".dic"))
        return nullptr;
    return std::make_unique<Hunspell>((base + ".aff").c_str(), (base + ".dic").c_str());
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

// An ISO 639-2 or 639-3 code as the two-letter ISO 639-1 code where there is
// one ("deu" and "ger" -> "de"); other codes as they are.
std::string short_language(const std::string& code) {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        for (const char* const* two = uloc_getISOLanguages(); *two; ++two) {
            const std::string three = uloc_getISO3Language(*two);
            if (std::strlen(*two) == 2 && !three.empty())
                t.emplace(three, *two);
        }
        // ISO 639-2's bibliographic codes beside the terminology ones ICU knows.
        for (auto [b, two] : {std::pair{"alb", "sq"}, {"arm", "hy"}, {"baq", "eu"}, {"bur", "my"}, {"chi", "zh"},
                              {"cze", "cs"},          {"dut", "nl"}, {"fre", "fr"}, {"geo", "ka"}, {"ger", "de"},
                              {"gre", "el"},          {"ice", "is"}, {"mac", "mk"}, {"mao", "mi"}, {"may", "ms"},
                              {"per", "fa"},          {"rum", "ro"}, {"slo", "sk"}, {"tib", "bo"}, {"wel", "cy"}})
            t.emplace(b, two);
        return t;
    }();
    const auto it = table.find(code);
    return it == table.end() ? code : it->second;
}

// The first language of each layout and of each layout variant that names its
// own, from the XKB rules' XML description: {layout, variant} -> code, the
// layout's own under variant "".
using LayoutLanguages = std::map<std::pair<std::string, std::string>, std::string>;

LayoutLanguages layout_languages(const QString& path) {
    LayoutLanguages out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    std::string layout, variant;
    bool in_variant = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("layout")) {
                layout.clear();
                in_variant = false;
            } else if (name == QLatin1String("variant")) {
                variant.clear();
                in_variant = true;
            } else if (name == QLatin1String("name")) {
                const std::string text = xml.readElementText().trimmed().toStdString();
                if (in_variant && variant.empty())
                    variant = text;
                else if (!in_variant && layout.empty())
                    layout = text;
            } else if (name == QLatin1String("iso639Id") && !layout.empty()) {
                const std::string code = xml.readElementText().trimmed().toStdString();
                if (!code.empty())
                    out.emplace(std::pair{layout, in_variant ? variant : std::string()}, short_language(code));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("variant")) {
            in_variant = false;
        }
    }
    return out;
}

// The X server's keyboard description: rules, model, layouts, variants,
// options; empty without X11.
std::vector<std::string> xkb_rules_names() {
    xcb_screen_t* screen = nullptr;
    tl_x11::Connection c = tl_x11::connect(&screen);
    if (!c)
        return {};
    const xcb_atom_t names = tl_x11::atom(c.get(), "_XKB_RULES_NAMES");
    if (names == XCB_ATOM_NONE)
        return {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c.get(), xcb_get_property(c.get(), 0, screen->root, names, XCB_ATOM_STRING, 0, 4096), nullptr);
    if (!reply)
        return {};
    const std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                            static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return split(value, '\0');
}

// The languages of the X server's keyboard layouts, in the layouts' order.
std::vector<std::string> keyboard_languages() {
    const std::vector<std::string> names = xkb_rules_names();
    if (names.size() < 3 || names[2].empty())
        return {};
    // Rules are a file name under the XKB folder; evdev's description covers
    // the layouts of the others too.
    std::string rules = names[0];
    if (rules.empty() || rules.find('/') != std::string::npos || rules.front() == '.')
        rules = "evdev";
    QString path = QStringLiteral("/usr/share/X11/xkb/rules/%1.xml").arg(QString::fromStdString(rules));
    if (!QFile::exists(path))
        path = QStringLiteral("/usr/share/X11/xkb/rules/evdev.xml");
    static std::mutex mutex;
    static std::map<QString, LayoutLanguages> tables;
    std::lock_guard lock(mutex);
    auto table = tables.find(path);
    if (table == tables.end())
        table = tables.emplace(path, layout_languages(path)).first;
    const std::vector<std::string> layouts = split(names[2], ',');
    const std::vector<std::string> variants = names.size() > 3 ? split(names[3], ',') : std::vector<std::string>{};
    std::vector<std::string> out;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const std::string variant = i < variants.size() ? variants[i] : "";
        auto it = table->second.find({layouts[i], variant});
        if (it == table->second.end())
            it = table->second.find({layouts[i], ""});
        if (it != table->second.end())
            out.push_back(it->second);
    }
    return out;
}

}  // namespace

extern "C" {

char* tl_preferred_languages(void) {
    std::vector<std::string> ids;
    const std::string language = env("LANGUAGE");
    size_t start = 0;
    while (start <= language.size() && !language.empty()) {
        const size_t colon = language.find(':', start);
        ids.push_back(language.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    ids.push_back(locale_for("LC_MESSAGES"));
    std::string out;
    std::vector<std::string> seen;
    for (std::string id : ids) {
        id = locale_id(id);
        if (id.empty())
            id = "en";
        for (char& c : id)
            if (c == '_')
                c = '-';
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            continue;
        seen.push_back(id);
        out += (out.empty() ? "" : ",") + id;
        if (!language.empty() && seen.size() == ids.size() - 1)
            break;  // LANGUAGE gave the list; the locale only fills in for an empty one
    }
    return dup(out);
}

char* tl_mac_languages(void) try {
    static std::mutex mutex;
    static std::optional<std::string> cached;  // guarded by mutex
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        std::lock_guard lock(mutex);
        if (cached)
            return dup(*cached);
        return tl_preferred_languages();
    }
    char* preferred = tl_preferred_languages();
    std::vector<std::string> codes = split(preferred, ',');
    std::free(preferred);
    for (const std::string& code : keyboard_languages())
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    std::string out;
    for (const std::string& code : codes)
        out += (out.empty() ? "" : ",") + code;
    std::lock_guard lock(mutex);
    cached = out;
    return dup(out);
} catch (...) {
    return tl_boundary::failed<char*>("tl_mac_languages", tl_preferred_languages());
}

char* tl_region_code(void) try {
    const std::string t = territory(locale_for("LC_MONETARY"));
    return t.empty() ? nullptr : dup(t);
} catch (...) {
    return tl_boundary::failed<char*>("tl_region_code", nullptr);
}

char* tl_locale_currency(void) try {
    const std::string id = locale_for("LC_MONETARY");
    if (territory(id).empty())
        return nullptr;
    UChar code[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucurr_forLocale(id.c_str(), code, 4, &status);
    if (U_FAILURE(status) || !code[0])
        return nullptr;
    std::string out;
    for (UChar c : code)
        if (c)
            out += static_cast<char>(c);
    return dup(out);
} catch (...) {
    return tl_boundary::failed<char*>("tl_locale_currency", nullptr);
}

int tl_fahrenheit(void) try {
    const std::string id = locale_for("LC_MEASUREMENT");
    if (id.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const UMeasurementSystem system = ulocdata_getMeasurementSystem(id.c_str(), &status);
    return U_SUCCESS(status) && system == UMS_US ? 1 : 0;
} catch (...) {
    return tl_boundary::failed<int>("tl_fahrenheit", 0);
}

char* tl_spell(const char* word, int32_t british) try {
    auto& s = speller();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) {
        s.loaded = true;
        s.gb = open_hunspell("en_GB");
        s.us = open_hunspell("en_US");
    }
    Hunspell* h = british == 1 && s.gb ? s.gb.get() : s.us ? s.us.get() : s.gb.get();
    if (!h)
        return nullptr;
    const std::string w = word ? word : "";
    if (h->spell(w))
        return dup("1");
    std::string out = "0";
    std::vector<std::string> seen;
    for (const auto& suggestion : h->suggest(w)) {
        if (std::find(seen.begin(), seen.end(), suggestion) != seen.end())
            continue;
        seen.push_back(suggestion);
        out += "\n" + suggestion;
    }
    return dup(out);
} catch (...) {
    return tl_boundary::failed<char*>("tl_spell", nullptr);
}

char* tl_synonyms(const char* word, int32_t british) try {
    static std::mutex mutex;
    static std::unique_ptr<MyThes> thesaurus;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    if (!loaded) {
        loaded = true;
        // No British thesaurus ships in Debian: the American one serves both.
        (void)british;
        const std::string base = "/usr/share/mythes/th_en_US_v2";
        if (std::filesystem::exists(base + ".idx") && std::filesystem::exists(base + ".dat"))
            thesaurus = std::make_unique<MyThes>((base + ".idx").c_str(), (base + ".dat").c_str());
    }
    if (!thesaurus || !word || !*word)
        return nullptr;
    mentry* meanings = nullptr;
    std::string w = word;
    int count = thesaurus->Lookup(w.c_str(), static_cast<int>(w.size()), &meanings);
    if (count <= 0) {
        // The index is lower case.
        for (char& c : w)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        count = thesaurus->Lookup(w.c_str(), static_cast<int>(w.size()), &meanings);
    }
    if (count <= 0)
        return nullptr;
    std::string out;
    for (int i = 0; i < count; ++i) {
        const mentry& m = meanings[i];
        std::string line = m.defn ? m.defn : "";
        std::string synonyms;
        for (int k = 0; k < m.count; ++k) {
            if (!m.psyns[k] || w == m.psyns[k] || line == m.psyns[k])
                continue;
            synonyms += (synonyms.empty() ? "" : ", ") + std::string(m.psyns[k]);
        }
        out += (out.empty() ? "" : "\n") + line + ": " + synonyms;
    }
    thesaurus->CleanUpAfterLookup(&meanings, count);
    return dup(out);
} catch (...) {
    return tl_boundary::failed<char*>("tl_synonyms", nullptr);
}

}  // extern "C"
