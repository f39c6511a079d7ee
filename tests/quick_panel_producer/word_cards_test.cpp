// The dictionary, thesaurus and translation answers built from the
// platform's texts (replaced here), as the fetch pool resolves them.
#include <gtest/gtest.h>

#include "quick_panel/word_cards.h"

namespace quick_panel {
namespace {

const Card* card_of(const Items& rows) {
    if (rows.size() != 1)
        return nullptr;
    const auto* c = rows[0].as<Item::Card>();
    return c ? &c->card : nullptr;
}

TEST(WordCards, DefinitionCardFromTheDictionaryText) {
    WordReads reads;
    std::vector<std::string> asked;
    reads.define = [&](const std::string& word) -> std::optional<std::string> {
        asked.push_back(word);
        if (word == "bank")
            return "bank\n    n 1: sloping land;\n         \"the bank\"\n    2: a financial institution\n    v 1: tip "
                   "laterally";
        if (word == "colour")
            return "col\u00b7our | \u02c8k\u0259l\u0259r | noun 1 the property (also col\u00b7or | \u02c8k\u0259l\u0259r |) "
                   "of hue ORIGIN Latin";
        return std::nullopt;
    };
    auto rows = word_rows(Fetch{Fetch::Define{"bank"}}, reads);
    ASSERT_TRUE(rows);
    const Card* card = card_of(*rows);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title, "bank");
    EXPECT_EQ(card->under, "noun 1 sloping land; \"the bank\"\n2 a financial institution\nverb 1 tip laterally");
    EXPECT_EQ(card->copy, "bank\nnoun 1 sloping land; \"the bank\"\n2 a financial institution\nverb 1 tip laterally");
    EXPECT_EQ(card->copy_label, "Copy Definition");
    EXPECT_EQ(card->kind, "Dictionary");
    EXPECT_EQ(card->symbol, "character.book.closed.fill");
    EXPECT_EQ(card->tint, 0xA2382Fu);
    EXPECT_FALSE(card->link);
    EXPECT_FALSE(card->link_first);

    // Syllable-dotted headwords fall back to the word as asked; the copy's first line is the framed pronunciation.
    auto colour_rows = word_rows(Fetch{Fetch::Define{"colour"}}, reads);
    card = card_of(*colour_rows);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title, "colour");
    EXPECT_EQ(card->subtitle, "\u02c8k\u0259l\u0259r");
    EXPECT_EQ(card->under, "noun 1 the property of hue");
    EXPECT_EQ(card->copy, " | \u02c8k\u0259l\u0259r |\nnoun 1 the property of hue");

    rows = word_rows(Fetch{Fetch::Define{"rock 'n' roll"}}, reads);
    ASSERT_EQ(rows->size(), 1u);
    const auto* command = (*rows)[0].as<Item::Command>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->command.title, "Look Up \u201crock 'n' roll\u201d in Wiktionary");
    EXPECT_EQ(command->command.subtitle, "Not found here: Wiktionary may have it");
    EXPECT_EQ(command->command.run, (commands::Run{commands::Run::OpenUrl{
                                        "https://en.wiktionary.org/wiki/rock%20%27n%27%20roll"}}));
    EXPECT_EQ(asked, (std::vector<std::string>{"bank", "colour", "rock 'n' roll"}));
}

TEST(WordCards, SynonymsCardBySense) {
    WordReads reads;
    reads.synonyms = [](const std::string& word) -> std::optional<std::string> {
        if (word == "big")
            return "(adj): large, ample (similar term), huge (similar term), a, b, c, d, e, f, g, h, i, j, k, "
                   "little (antonym), small (antonym)\n"
                   "(adj): important (similar term), of import (similar term)\n"
                   "(adj): prominent, conspicuous (similar term), small (antonym)\n"
                   "(adj): bad, intense (similar term), tiny (antonym)\n"
                   "(adj): grown, adult, m1, m2, m3, m4, m5, m6, m7\n"
                   "(noun): mister big\n"
                   "(adv): boastfully";
        if (word == "lonely")
            return "(adj): alone, lone";
        if (word == "empty")
            return "(adj): unhappy (antonym)";
        return std::nullopt;
    };
    const Items big_rows{synonyms("big", reads)};
    const Card* card = card_of(big_rows);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->heading, "Synonyms of \u201cbig\u201d \u00b7 adjective");
    EXPECT_EQ(card->title, "large, ample, huge, a, b, c, d, e, f, g, h, i");
    EXPECT_EQ(card->copy, card->title);
    // Senses 2 to 4 only; opposites once each, in order of first appearance.
    EXPECT_EQ(card->under,
              "2. important, of import\n3. prominent, conspicuous\n4. bad, intense\nOpposites: little, small, tiny");
    EXPECT_EQ(card->copy_label, "Copy Synonyms");
    EXPECT_EQ(card->kind, "Thesaurus");

    const Items lonely_rows{synonyms("lonely", reads)};
    card = card_of(lonely_rows);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->under, "");  // one sense, no opposites

    for (const char* word : {"empty", "nothing"}) {
        const Item row = synonyms(word, reads);
        const auto* command = row.as<Item::Command>();
        ASSERT_NE(command, nullptr) << word;
        EXPECT_EQ(command->command.title, "No Synonyms for \u201c" + std::string(word) + "\u201d");
    }
}

struct TranslateCase {
    std::vector<std::string> preferred;
    std::optional<std::string> detected;
    translate::Request request;
    const char* from;  // nullptr: none
    const char* to;
};

TEST(WordCards, TranslationLanguages) {
    const TranslateCase cases[] = {
        {{"en-GB"}, "fr", {"bonjour", std::nullopt, std::nullopt}, "fr", "en"},
        {{"de-DE", "en-US"}, "de", {"hallo", std::nullopt, std::nullopt}, "de", "en"},
        {{"en-US"}, "en", {"hello", std::nullopt, std::nullopt}, "en", nullptr},
        {{}, "es", {"hola", std::nullopt, std::nullopt}, "es", "en"},
        {{"ja"}, std::nullopt, {"???", std::nullopt, std::nullopt}, nullptr, "ja"},
        {{}, std::nullopt, {"???", std::nullopt, std::nullopt}, nullptr, "en"},
        {{"en"}, "en", {"hello", "fr", "de"}, "fr", "de"},
        {{"xx", "nn-NO"}, "en", {"hello", std::nullopt, std::nullopt}, "en", "nb"},
    };
    for (const auto& c : cases) {
        WordReads reads;
        reads.preferred_languages = [&] { return c.preferred; };
        reads.language_of = [&](const std::string&) { return c.detected; };
        const Pair pair = languages_for(c.request, reads);
        EXPECT_EQ(pair.from ? std::string(pair.from->code) : "-", c.from ? c.from : "-") << c.request.text;
        EXPECT_EQ(pair.to ? std::string(pair.to->code) : "-", c.to ? c.to : "-") << c.request.text;
    }
}

TEST(WordCards, TranslationCardOrWebCommand) {
    WordReads reads;
    reads.preferred_languages = [] { return std::vector<std::string>{"en-US"}; };
    reads.language_of = [](const std::string& text) -> std::optional<std::string> {
        return text == "hola amigos" ? std::optional<std::string>("es") : std::nullopt;
    };
    std::vector<std::string> asked;
    reads.translate = [&](const std::string& text, std::string_view from, std::string_view to) {
        asked.push_back(text + "|" + std::string(from) + "|" + std::string(to));
        WordReads::Translated out;
        if (from == "es" && to == "en")
            out.text = "hello\nfriends";
        else if (from == "en" && to == "es")
            out.error = "The translator took too long.";
        else
            out.not_installed = true;
        return out;
    };
    reads.has_pair = [](std::string_view from, std::string_view to) {
        return (from == "es" && to == "en") || (from == "en" && to == "es");
    };
    // A pair the translator serves: a card waiting for its translation; the
    // translator is not run while the rows are made.
    const Item waiting = translation({"hola amigos", std::nullopt, std::nullopt}, reads);
    ASSERT_TRUE(waiting.is<Item::Card>());
    const Card& placeholder = waiting.as<Item::Card>()->card;
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(placeholder.heading, "Spanish \u2192 English");
    EXPECT_EQ(placeholder.title, "Translating\u2026");
    EXPECT_FALSE(placeholder.copy);
    ASSERT_TRUE(placeholder.pending);
    const auto* work = std::get_if<Pending::Translate>(&placeholder.pending->value);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->text, "hola amigos");
    EXPECT_EQ(work->from.code, "es");
    EXPECT_EQ(work->to.code, "en");
    EXPECT_TRUE(placeholder.link->ends_with("/?sl=es&tl=en&text=hola%20amigos&op=translate"));

    // The finished card.
    const Card card = finish_translation(*work, reads);
    EXPECT_EQ(asked, std::vector<std::string>{"hola amigos|es|en"});
    EXPECT_FALSE(card.pending);
    EXPECT_EQ(card.heading, "Spanish \u2192 English");
    EXPECT_EQ(card.title, "hello friends");
    EXPECT_EQ(card.copy, "hello\nfriends");
    EXPECT_EQ(card.copy_label, "Copy Translation");
    EXPECT_TRUE(card.link->ends_with("/?sl=es&tl=en&text=hola%20amigos&op=translate"));
    EXPECT_EQ(card.link_label, "Open in Google Translate");
    EXPECT_EQ(card.kind, "Translation");
    EXPECT_EQ(card.symbol, "translate");

    const Item slow = translation({"cheese", std::string_view("en"), std::string_view("es")}, reads);
    ASSERT_TRUE(slow.is<Item::Card>());
    const Card failed = finish_translation(std::get<Pending::Translate>(slow.as<Item::Card>()->card.pending->value), reads);
    EXPECT_EQ(failed.title, "Couldn't translate it");
    EXPECT_EQ(failed.under, "The translator took too long.");
    EXPECT_FALSE(failed.copy);

    // The pair went away between making the card and translating.
    const Card missing = finish_translation(Pending::Translate{"cheese", {"en", "English"}, {"ja", "Japanese"}}, reads);
    EXPECT_EQ(missing.title, "Install English and Japanese to translate here");
    EXPECT_FALSE(missing.copy);

    struct Case {
        translate::Request request;
        const char* subtitle;
    };
    const Case commands_cases[] = {
        {{"cheese", std::string_view("en"), std::string_view("ja")}, "English \u2192 Japanese"},
        {{"???", std::nullopt, std::string_view("ja")}, "\u2192 Japanese"},
        {{"cheese", std::string_view("en"), std::nullopt}, "English \u2192"},
    };
    for (const auto& c : commands_cases) {
        const Item row = translation(c.request, reads);
        const auto* command = row.as<Item::Command>();
        ASSERT_NE(command, nullptr) << c.request.text;
        EXPECT_EQ(command->command.title, "Translate \u201c" + std::string(c.request.text) + "\u201d in Google Translate");
        EXPECT_EQ(command->command.subtitle, c.subtitle);
        EXPECT_EQ(command->command.kind, "Translation");
    }
    // Equal source and target: no translator call, the command row.
    asked.clear();
    EXPECT_TRUE(translation({"cheese", std::string_view("en"), std::string_view("en")}, reads).is<Item::Command>());
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(word_rows(Fetch{Fetch::Busy{}}, reads));
}

}  // namespace
}  // namespace quick_panel
