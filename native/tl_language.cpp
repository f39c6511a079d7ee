// Languages, region and words: the locale environment, ICU, Hunspell, MyThes.

#include "native/tl_language.h"

#include <unicode/locid.h>
#include <unicode/ucurr.h>
#include <unicode/ulocdata.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <hunspell/hunspell.hxx>
#include <memory>
#include <mutex>
#include <mythes.hxx>
#include <string>
#include <vector>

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

char* tl_region_code(void) {
    const std::string t = territory(locale_for("LC_MONETARY"));
    return t.empty() ? nullptr : dup(t);
}

char* tl_locale_currency(void) {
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
}

int tl_fahrenheit(void) {
    const std::string id = locale_for("LC_MEASUREMENT");
    if (id.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const UMeasurementSystem system = ulocdata_getMeasurementSystem(id.c_str(), &status);
    return U_SUCCESS(status) && system == UMS_US ? 1 : 0;
}

char* tl_spell(const char* word, int32_t british) {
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
}

char* tl_synonyms(const char* word, int32_t british) {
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
}

}  // extern "C"
