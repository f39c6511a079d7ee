#include "quick_panel/word_cards.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "dev/url_encode.h"
#include "dictionary/dictionary.h"
#include "macos/bridge.h"
#include "macos/language.h"
#include "macos/media.h"
#include "native/media/tl_media.h"
#include "native/tl_language.h"

namespace quick_panel {
namespace {

constexpr double kTranslateSeconds = 8;
constexpr std::size_t kTitleSynonyms = 12;
constexpr std::size_t kMoreSenses = 3;
constexpr std::size_t kSenseSynonyms = 8;
constexpr std::size_t kOpposites = 6;

bool sendable(const std::string& text) {
    return text.find('\0') == std::string::npos;
}

std::string curly(std::string_view text) {
    return "\u201c" + std::string(text) + "\u201d";
}

Item command(std::string title, std::string subtitle, std::uint32_t tint, std::string_view symbol, std::string address,
             std::string_view kind) {
    return Item::Command{commands::Command{std::move(title),
                                           std::move(subtitle),
                                           commands::Icon{commands::Icon::Symbol{tint, symbol}},
                                           commands::Run::OpenUrl{std::move(address)},
                                           std::nullopt,
                                           std::nullopt,
                                           kind}};
}

std::string joined(const std::vector<std::string>& items, std::size_t limit, std::string_view separator = ", ") {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i)
        out += (i ? std::string(separator) : "") + items[i];
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A thesaurus line as the platform gives it: "(adj): glad (related term),
// unhappy (antonym)". The part of speech, the synonyms and the opposites.
struct ThesaurusLine {
    std::string part;
    std::vector<std::string> synonyms;
    std::vector<std::string> opposites;
};

std::string part_name(std::string_view mark) {
    if (mark == "adj")
        return "adjective";
    if (mark == "adv")
        return "adverb";
    return std::string(mark);
}

std::optional<ThesaurusLine> thesaurus_line(std::string_view line) {
    line = trim(line);
    if (!line.starts_with('('))
        return std::nullopt;
    const auto close = line.find(')');
    const auto colon = line.find(':', close == std::string_view::npos ? 0 : close);
    if (close == std::string_view::npos || colon == std::string_view::npos)
        return std::nullopt;
    ThesaurusLine out;
    out.part = part_name(line.substr(1, close - 1));
    std::string_view rest = line.substr(colon + 1);
    while (!rest.empty()) {
        const auto comma = rest.find(", ");
        std::string_view item = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
        const bool opposite = item.ends_with("(antonym)");
        if (const auto paren = item.find(" ("); paren != std::string_view::npos)
            item = trim(item.substr(0, paren));
        if (item.empty())
            continue;
        auto& list = opposite ? out.opposites : out.synonyms;
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.emplace_back(item);
    }
    return out;
}

std::optional<std::string> take_define(const std::string& word) {
    if (!sendable(word))
        return std::nullopt;
    return macos::take(tl_define(word.c_str()));
}

std::optional<std::string> take_synonyms(const std::string& word) {
    if (!sendable(word))
        return std::nullopt;
    return macos::take(tl_synonyms(word.c_str(), 0));
}

std::optional<std::pair<bool, std::vector<std::string>>> take_spell(const std::string& word) {
    if (!sendable(word))
        return std::nullopt;
    const auto text = macos::take(tl_spell(word.c_str(), 0));
    if (!text)
        return std::nullopt;
    std::istringstream lines(*text);
    std::string first;
    std::getline(lines, first);
    std::vector<std::string> suggestions;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            suggestions.push_back(line);
    return std::pair(first == "1", std::move(suggestions));
}

WordReads::Translated take_translation(const std::string& text, std::string_view from, std::string_view to) {
    WordReads::Translated out;
    if (!sendable(text)) {
        out.error = "The text can't be translated.";
        return out;
    }
    const auto answer =
        macos::take(tl_translate(text.c_str(), std::string(from).c_str(), std::string(to).c_str(), kTranslateSeconds));
    if (!answer || *answer == "unsupported" || *answer == "not-installed")
        out.not_installed = true;
    else if (answer->starts_with('='))
        out.text = answer->substr(1);
    else if (*answer == "timed-out")
        out.error = "The translator took too long.";
    else
        out.error = *answer;
    return out;
}

}  // namespace

WordReads WordReads::system() {
    WordReads reads;
    reads.define = take_define;
    reads.synonyms = take_synonyms;
    reads.spell = take_spell;
    reads.language_of = [](const std::string& text) { return macos::language_of(text); };
    reads.preferred_languages = [] { return macos::preferred_languages(); };
    reads.translate = take_translation;
    reads.has_pair = [](std::string_view from, std::string_view to) {
        return tl_translate_pair(std::string(from).c_str(), std::string(to).c_str()) != 0;
    };
    return reads;
}

// No application takes "dict:" links on a Linux desktop: a word the
// dictionary here lacks is looked up in Wiktionary.
std::string dictionary_link(std::string_view word) {
    return "https://en.wiktionary.org/wiki/" + dev::url_encode(word);
}

Item definition(std::string_view word, const WordReads& reads) {
    const std::string link = dictionary_link(word);
    const std::optional<std::string> text = reads.define ? reads.define(std::string(word)) : std::nullopt;
    if (!text)
        return command("Look Up " + curly(word) + " in Wiktionary", "Not found here: Wiktionary may have it", kBookTint,
                       kBookSymbol, link, "Dictionary");
    const dictionary::Entry entry = dictionary::set_out(*text);
    quick_panel::Card card;
    card.title = entry.title.empty() ? std::string(word) : entry.title;
    card.subtitle = entry.pronunciation;
    card.under = entry.definition;
    card.copy = entry.title + (entry.pronunciation.empty() ? "" : " | " + entry.pronunciation + " |") + "\n" +
                entry.definition;
    card.copy_label = "Copy Definition";
    // The card copies; its word was found here, so it has no open action.
    card.kind = "Dictionary";
    card.symbol = kBookSymbol;
    card.tint = kBookTint;
    return Item::Card{std::move(card)};
}

Item synonyms(std::string_view word, const WordReads& reads) {
    const std::string link = dictionary_link(word);
    auto fallback = [&] {
        return command("No Synonyms for " + curly(word), "Not in the thesaurus: look it up in Wiktionary", kBookTint,
                       kBookSymbol, link, "Thesaurus");
    };
    const std::optional<std::string> text = reads.synonyms ? reads.synonyms(std::string(word)) : std::nullopt;
    if (!text)
        return fallback();
    std::vector<ThesaurusLine> senses;
    std::string part;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        auto sense = thesaurus_line(line);
        if (!sense)
            continue;
        if (part.empty())
            part = sense->part;
        // Only the first part of speech is shown.
        if (sense->part != part || sense->synonyms.empty())
            continue;
        senses.push_back(std::move(*sense));
    }
    if (senses.empty())
        return fallback();
    std::vector<std::string> under;
    for (std::size_t i = 1; i < senses.size() && i <= kMoreSenses; ++i)
        under.push_back(std::to_string(i + 1) + ". " + joined(senses[i].synonyms, kSenseSynonyms));
    std::vector<std::string> opposites;
    for (const auto& sense : senses)
        for (const auto& o : sense.opposites)
            if (std::find(opposites.begin(), opposites.end(), o) == opposites.end())
                opposites.push_back(o);
    if (!opposites.empty())
        under.push_back("Opposites: " + joined(opposites, kOpposites));
    quick_panel::Card card;
    card.heading = "Synonyms of " + curly(word) + " \u00b7 " + part;
    card.title = joined(senses.front().synonyms, kTitleSynonyms);
    card.under = joined(under, under.size(), "\n");
    card.copy = card.title;
    card.copy_label = "Copy Synonyms";
    card.kind = "Thesaurus";
    card.symbol = kBookSymbol;
    card.tint = kBookTint;
    return Item::Card{std::move(card)};
}

Pair languages_for(const translate::Request& request, const WordReads& reads) {
    std::vector<const translate::Language*> preferred;
    if (reads.preferred_languages)
        for (const auto& code : reads.preferred_languages())
            if (const auto* language = translate::by_code(code))
                preferred.push_back(language);
    Pair pair;
    if (request.from)
        pair.from = translate::by_code(*request.from);
    if (!pair.from && reads.language_of)
        if (auto detected = reads.language_of(request.text))
            pair.from = translate::by_code(*detected);
    if (request.to)
        pair.to = translate::by_code(*request.to);
    if (!pair.to) {
        const auto* english = translate::by_code("en");
        if (pair.from) {
            for (const auto* language : preferred)
                if (language->code != pair.from->code) {
                    pair.to = language;
                    break;
                }
            if (!pair.to && pair.from->code != "en")
                pair.to = english;
        } else {
            pair.to = preferred.empty() ? english : preferred.front();
        }
    }
    return pair;
}

Item translation(const translate::Request& request, const WordReads& reads) {
    const Pair pair = languages_for(request, reads);
    const std::string link = translate::google(request.text, pair.from, pair.to);
    const bool served = pair.from && pair.to && pair.from->code != pair.to->code && reads.translate &&
                        (!reads.has_pair || reads.has_pair(pair.from->code, pair.to->code));
    if (served) {
        quick_panel::Card card;
        card.heading = std::string(pair.from->name) + " \u2192 " + std::string(pair.to->name);
        card.title = "Translating\u2026";
        card.link = link;
        card.link_label = "Open in Google Translate";
        card.pending = Pending{Pending::Translate{request.text, Language{pair.from->code, pair.from->name},
                                                  Language{pair.to->code, pair.to->name}}};
        card.kind = "Translation";
        card.symbol = "translate";
        card.tint = kTranslateTint;
        return Item::Card{std::move(card)};
    }
    std::string subtitle;
    if (pair.from && pair.to)
        subtitle = std::string(pair.from->name) + " \u2192 " + std::string(pair.to->name);
    else if (pair.to)
        subtitle = "\u2192 " + std::string(pair.to->name);
    else if (pair.from)
        subtitle = std::string(pair.from->name) + " \u2192";
    return command("Translate " + curly(request.text) + " in Google Translate", std::move(subtitle), kTranslateTint,
                   "translate", link, "Translation");
}

Card finish_translation(const Pending::Translate& waiting, const WordReads& reads) {
    const auto* from = translate::by_code(waiting.from.code);
    const auto* to = translate::by_code(waiting.to.code);
    quick_panel::Card card;
    card.heading = std::string(waiting.from.name) + " \u2192 " + std::string(waiting.to.name);
    card.link = translate::google(waiting.text, from, to);
    card.link_label = "Open in Google Translate";
    card.kind = "Translation";
    card.symbol = "translate";
    card.tint = kTranslateTint;
    WordReads::Translated done;
    if (reads.translate)
        done = reads.translate(waiting.text, waiting.from.code, waiting.to.code);
    else
        done.not_installed = true;
    if (done.text) {
        card.title = *done.text;
        std::replace(card.title.begin(), card.title.end(), '\n', ' ');
        card.copy = *done.text;
        card.copy_label = "Copy Translation";
    } else if (done.not_installed) {
        card.title = "Install " + std::string(waiting.from.name) + " and " + std::string(waiting.to.name) +
                     " to translate here";
        card.under = "The translator (apertium) has no pair for them on this computer.";
    } else {
        card.title = "Couldn't translate it";
        card.under = done.error;
    }
    return card;
}

Item waiting_definition(std::string word) {
    std::string title = "Looking up " + curly(word) + "\u2026";
    return Item::Pending{std::move(title), Fetch{Fetch::Define{std::move(word)}}, "Dictionary", kBookSymbol,
                         kBookTint};
}

Item waiting_spelling(std::string word) {
    std::string title = "Checking the spelling of " + curly(word) + "\u2026";
    return Item::Pending{std::move(title), Fetch{Fetch::Spell{std::move(word)}}, "Spelling", "a.magnify", kBookTint};
}

std::optional<Items> word_rows(const Fetch& fetch, const WordReads& reads) {
    if (const auto* spell = std::get_if<Fetch::Spell>(&fetch.value))
        return spelling_rows(spell->word, reads);
    if (const auto* define = std::get_if<Fetch::Define>(&fetch.value))
        return Items{definition(define->word, reads)};
    return std::nullopt;
}

}  // namespace quick_panel
