// Dictionary, translation, world clock, spelling and thesaurus sections of
// the producer, with the platform's word reads replaced.
#include <gtest/gtest.h>

#include "fixture.h"
#include "quick_panel/fill.h"
#include "quick_panel/word_cards.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::section_of;
using testing::titles;

// The pending rows of a section.
std::vector<Fetch> fetches(const Output& out, std::string_view section) {
    std::vector<Fetch> v;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (section_of(out, i) == section)
            if (const auto* p = out.items[i].as<Item::Pending>())
                v.push_back(p->fetch);
    return v;
}

TEST(WordAnswers, DictionaryRequests) {
    Fixture f;
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"define serendipity", "serendipity"},
        {"Define Serendipity", "serendipity"},
        {"Define: ephemeral?", "ephemeral"},
        {"look up rock 'n' roll", "rock 'n' roll"},
        {"what does ubiquitous mean?", "ubiquitous"},
        {"what does ubiquitous means", "ubiquitous"},
        {"what is the meaning of caf\u00e9", "caf\u00e9"},
        {"serendipity meaning", "serendipity"},
        {"ice cream definition", "ice cream"},
        {"what does it mean to be", std::nullopt},
        {"chocolate chip ice cream meaning", std::nullopt},
        {"define 42", std::nullopt},
        {"define a+b", std::nullopt},
        {"define a very long phrase here", std::nullopt},
        {"define", std::nullopt},
        {"serendipity", std::nullopt},
    };
    for (const auto& [query, word] : cases) {
        EXPECT_EQ(dictionary_word(query), word) << query;
        const auto found = fetches(f.run(query), "Dictionary");
        if (word) {
            ASSERT_EQ(found.size(), 1u) << query;
            EXPECT_EQ(found[0], (Fetch{Fetch::Define{*word}})) << query;
        } else {
            EXPECT_TRUE(found.empty()) << query;
        }
    }
}

// The translation work the cards of a section wait for.
std::vector<Pending::Translate> waiting_translations(const Output& out, std::string_view section) {
    std::vector<Pending::Translate> v;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (section_of(out, i) == section)
            if (const auto* c = out.items[i].as<Item::Card>(); c && c->card.pending)
                if (const auto* t = std::get_if<Pending::Translate>(&c->card.pending->value))
                    v.push_back(*t);
    return v;
}

TEST(WordAnswers, TranslationRequestsAndBothSections) {
    Fixture f;
    WordReads reads;
    reads.language_of = [](const std::string&) { return std::optional<std::string>("en"); };
    reads.translate = [](const std::string&, std::string_view, std::string_view) { return WordReads::Translated{}; };
    reads.has_pair = [](std::string_view, std::string_view) { return true; };
    f.sources.words = reads;
    auto out = f.run("translate good morning to japanese");
    const auto waiting = waiting_translations(out, "Translation");
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].text, "good morning");
    EXPECT_EQ(waiting[0].from.code, "en");
    EXPECT_EQ(waiting[0].to.code, "ja");
    // A definition request that is also a translation request shows both, dictionary first.
    out = f.run("define hola in english");
    const auto t = titles(out);
    const auto d = std::find(t.begin(), t.end(), "Dictionary");
    const auto tr = std::find(t.begin(), t.end(), "Translation");
    ASSERT_NE(d, t.end());
    ASSERT_NE(tr, t.end());
    EXPECT_LT(d, tr);
    EXPECT_TRUE(waiting_translations(f.run("hola from spanish"), "Translation").empty());
}

TEST(WordAnswers, WorldClockSectionComesFirstAndStopsTheDateAnswer) {
    Fixture f;
    f.sources.zone = "Europe/London";
    Extra extra;
    extra.now = std::chrono::system_clock::time_point(std::chrono::seconds(1741068000));  // Tue 4 Mar 2025 06:00 UTC
    auto out = f.run("time in tokyo", extra);
    EXPECT_EQ(rows_of(out, "Time"), (std::vector<std::string>{"3:00\u202fPM"}));
    const auto* row = out.items[out.sections[0].start].as<Item::Answer>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->detail, "Tokyo, Japan \u00b7 Tuesday, March 4 \u00b7 9 hours ahead");
    EXPECT_EQ(row->kind, "Time");
    EXPECT_EQ(row->symbol, "clock.fill");
    EXPECT_EQ(row->tint, 0x34aadcu);
    out = f.run("3pm tokyo", extra);
    EXPECT_EQ(rows_of(out, "Time"), (std::vector<std::string>{"6:00\u202fAM"}));
    EXPECT_TRUE(rows_of(out, "Date").empty());
}

WordReads fake_reads(std::vector<std::string>* asked = nullptr) {
    WordReads reads;
    reads.spell = [asked](const std::string& word) -> std::optional<std::pair<bool, std::vector<std::string>>> {
        if (asked)
            asked->push_back(word);
        if (word == "necessary" || word == "Cafe")
            return std::pair(true, std::vector<std::string>{});
        if (word == "zzqx")
            return std::pair(false, std::vector<std::string>{});
        if (word == "unknowable")
            return std::nullopt;  // the checker can't answer
        return std::pair(false, std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "s6", "s7"});
    };
    reads.synonyms = [asked](const std::string& word) -> std::optional<std::string> {
        if (asked)
            asked->push_back("thesaurus:" + word);
        if (word == "happy" || word == "big")
            return "(adj): glad (related term), cheerful, unhappy (antonym)\n(noun): joy";
        return std::nullopt;
    };
    return reads;
}

// The output once the fetch pool resolved its waiting rows with `reads`.
Output resolved(Output out, const WordReads& reads) {
    Fetched fetched;
    for (const auto& [index, fetch] : pending_rows(out.items))
        if (auto rows = word_rows(fetch, reads))
            fetched.emplace_back(index, std::move(*rows));
    fill(out.items, out.sections, std::move(fetched));
    return out;
}

TEST(WordAnswers, SpellingQuestions) {
    Fixture f;
    std::vector<std::string> asked;
    const WordReads reads = fake_reads(&asked);
    f.sources.words = reads;
    struct Case {
        const char* query;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"spell", {}},
        {"spell   ", {}},
        {"how do you spell necessary???", {"necessary"}},
        {"Spell Cafe", {"Cafe"}},
        {"spell this long sentence please", {}},
        {"spelling of recieve", {"s1", "s2", "s3", "s4", "s5"}},
        {"spellcheck zzqx", {"No Suggestions for \u201czzqx\u201d"}},
        {"spell unknowable", {"unknowable"}},
    };
    for (const auto& c : cases) {
        const auto waiting = f.run(c.query);
        // The producer only lists a waiting row; the checker runs on the fetch pool.
        EXPECT_EQ(fetches(waiting, "Spelling").size(), c.rows.empty() ? 0u : 1u) << c.query;
        EXPECT_EQ(rows_of(resolved(waiting, reads), "Spelling"), c.rows) << c.query;
    }
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "Cafe"), 1);

    const auto out = resolved(f.run("spelling of recieve"), reads);
    const auto* first = out.items[out.sections[0].start].as<Item::Answer>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->detail, "Not \u201crecieve\u201d");
    EXPECT_EQ(first->symbol, "a.magnify");
    const auto none = resolved(f.run("spellcheck zzqx"), reads);
    const auto* command = none.items[none.sections[0].start].as<Item::Command>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->command.subtitle, "Not a word the computer knows");
    const auto right = resolved(f.run("spell Cafe"), reads);
    EXPECT_EQ(right.items[right.sections[0].start].as<Item::Answer>()->detail, "Spelled right");
}

TEST(WordAnswers, ThesaurusQuestions) {
    Fixture f;
    std::vector<std::string> asked;
    f.sources.words = fake_reads(&asked);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"synonyms for Happy", "happy"},
        {"big synonyms", "big"},
        {"another word for big?", "big"},
        {"synonyms", std::nullopt},
        {"synonyms for one two three four", std::nullopt},
    };
    for (const auto& [query, word] : cases) {
        EXPECT_EQ(thesaurus_word(query), word) << query;
        asked.clear();
        const auto out = f.run(query);
        if (word) {
            EXPECT_EQ(asked, (std::vector<std::string>{"thesaurus:" + *word})) << query;
            const auto* card = out.items[out.sections[0].start].as<Item::Card>();
            ASSERT_NE(card, nullptr) << query;
            EXPECT_EQ(card->card.title, "glad, cheerful");
        } else {
            const auto t = titles(out);
            EXPECT_EQ(std::find(t.begin(), t.end(), "Thesaurus"), t.end()) << query;
        }
    }
    const auto out = f.run("synonyms for qqq");
    const auto* fallback = out.items[out.sections[0].start].as<Item::Command>();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->command.title, "No Synonyms for \u201cqqq\u201d");
    EXPECT_EQ(fallback->command.run, (commands::Run{commands::Run::OpenUrl{"https://en.wiktionary.org/wiki/qqq"}}));
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

struct SelectionCase {
    const char* text;
    std::optional<std::string> detected;
    std::vector<std::string> rows;  // titles; a waiting row shows as its fetch's kind
};

std::vector<std::string> selection_titles(const Items& rows) {
    std::vector<std::string> v;
    for (const auto& item : rows) {
        if (const auto* a = item.as<Item::Answer>())
            v.push_back(a->title);
        else if (const auto* c = item.as<Item::Command>())
            v.push_back(c->command.title);
        else if (const auto* p = item.as<Item::Pending>())
            v.push_back("wait:" + std::string(p->kind));
        else if (const auto* card = item.as<Item::Card>())
            v.push_back("card:" + std::string(card->card.kind));
    }
    return v;
}

TEST(SelectedText, RowsInOrder) {
    const SelectionCase cases[] = {
        // Own language: no translation row; one word gets the look-ups.
        {"happy", "en", {"wait:Dictionary", "card:Thesaurus", "Search the web for \u201chappy\u201d", "1 word",
                         "Make a QR Code", "Copy as Plain Text", "Make It UPPERCASE", "Make It Title Case",
                         "Make It Sentence case"}},
        {"bonjour", "fr", {"card:Translation", "wait:Dictionary", "Search the web for \u201cbonjour\u201d", "1 word",
                           "Make a QR Code", "Copy as Plain Text", "Make It UPPERCASE", "Make It Title Case",
                           "Make It Sentence case"}},
        // Undetected language: no translation either.
        {"2+3", std::nullopt, {"wait:Dictionary", "5", "Search the web for \u201c2+3\u201d", "1 word", "Make a QR Code",
                               "Copy as Plain Text"}},
        {"https://example.com/A", "en", {"wait:Dictionary", "Open Link", "Search the web for \u201chttps://example.com/A\u201d",
                                         "1 word", "Make a QR Code", "Copy as Plain Text", "Make It UPPERCASE",
                                         "Make It lowercase", "Make It Title Case", "Make It Sentence case"}},
        {"HTTP://EXAMPLE.COM", "en", {"wait:Dictionary", "Search the web for \u201cHTTP://EXAMPLE.COM\u201d", "1 word",
                                      "Make a QR Code", "Copy as Plain Text", "Make It lowercase", "Make It Title Case",
                                      "Make It Sentence case"}},
        // Two lines: no look-ups, but everything from the web search on.
        {"one\ntwo", "en", {"Search the web for \u201cone\ntwo\u201d", "2 words", "Make a QR Code", "Copy as Plain Text",
                            "Make It UPPERCASE", "Make It Title Case", "Make It Sentence case",
                            "Make It Remove Line Breaks"}},
    };
    for (const auto& c : cases) {
        WordReads reads = fake_reads();
        reads.preferred_languages = [] { return std::vector<std::string>{"en-US"}; };
        reads.language_of = [&](const std::string&) { return c.detected; };
        reads.translate = [](const std::string&, std::string_view, std::string_view) { return WordReads::Translated{}; };
        reads.has_pair = [](std::string_view, std::string_view) { return true; };
        EXPECT_EQ(selection_titles(selection_rows(c.text, reads)), c.rows) << c.text;
    }
}

TEST(SelectedText, LimitsAndCounts) {
    WordReads reads = fake_reads();
    auto has = [](const Items& rows, std::string_view title) {
        const auto t = selection_titles(rows);
        return std::find(t.begin(), t.end(), title) != t.end();
    };
    const std::string forty = std::string(13, 'a') + " " + std::string(13, 'b') + " " + std::string(12, 'c');  // three words, 40 characters
    EXPECT_TRUE(has(selection_rows(forty, reads), "wait:Dictionary"));
    EXPECT_FALSE(has(selection_rows(forty + "x", reads), "wait:Dictionary"));
    EXPECT_FALSE(has(selection_rows("one two three four", reads), "wait:Dictionary"));
    EXPECT_TRUE(has(selection_rows(std::string(1000, 'q'), reads), "Make a QR Code"));
    EXPECT_FALSE(has(selection_rows(std::string(1001, 'q'), reads), "Make a QR Code"));

    std::string many;
    for (int i = 0; i < 12345; ++i)
        many += "w ";
    const Items rows = selection_rows(many, reads);
    const auto count = std::find_if(rows.begin(), rows.end(), [](const Item& i) {
        const auto* a = i.as<Item::Answer>();
        return a && a->kind == "Word Count";
    });
    ASSERT_NE(count, rows.end());
    EXPECT_EQ(count->as<Item::Answer>()->title, "12,345 words");
    EXPECT_EQ(count->as<Item::Answer>()->copy, "12345");
    EXPECT_EQ(count->as<Item::Answer>()->detail, "24,689 characters \u00b7 1 line");
    // The paste carries the whole changed text.
    const auto upper = std::find_if(rows.begin(), rows.end(), [](const Item& i) {
        const auto* c = i.as<Item::Command>();
        return c && c->command.title == "Make It Remove Line Breaks";
    });
    EXPECT_EQ(upper, rows.end());  // one line: nothing to join
}

TEST(SelectedText, TheEmptyQueryShowsThemForASelection) {
    Fixture f;
    f.sources.words = fake_reads();
    Extra extra;
    extra.selected = "  one\ntwo  ";
    const auto out = f.run("", extra);
    EXPECT_EQ(titles(out), std::vector<std::string>{"Selected Text"});
    const auto* plain = std::find_if(out.items.begin(), out.items.end(), [](const Item& i) {
                            const auto* a = i.as<Item::Answer>();
                            return a && a->kind == "Copy";
                        })->as<Item::Answer>();
    EXPECT_EQ(plain->copy, "one\ntwo");
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

TEST(WordAnswers, WordCountOverTheCopiedText) {
    Fixture f;
    std::optional<std::string> copied;
    int reads = 0;
    f.sources.clipboard = [&] {
        ++reads;
        return copied;
    };
    struct Case {
        const char* query;
        std::optional<std::string> copied;
        std::vector<std::string> rows;
    };
    std::string many;
    for (int i = 0; i < 12345; ++i)
        many += "w\n";
    const Case cases[] = {
        {"word count?", "hello", {"1 word"}},
        {"Count Words", "one two  three\n\nfour", {"4 words"}},
        {"word count", many, {"12,345 words"}},
        {"word count", std::nullopt, {"Nothing Copied to Count"}},
        {"word count", "  \n ", {"Nothing Copied to Count"}},
        {"word count of this", "hello", {}},
    };
    for (const auto& c : cases) {
        copied = c.copied;
        EXPECT_EQ(rows_of(f.run(c.query), "Word Count"), c.rows) << c.query;
    }
    copied = "one two  three\n\nfour";
    auto out = f.run("how many words");
    const auto* row = out.items[out.sections[0].start].as<Item::Answer>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->copy, "4");
    EXPECT_EQ(row->detail, "20 characters (15 without spaces) \u00b7 2 lines \u00b7 in what you copied");
    copied = many;
    out = f.run("word count");
    EXPECT_EQ(out.items[out.sections[0].start].as<Item::Answer>()->copy, "12345");
    copied.reset();
    out = f.run("word count");
    const auto* ask = out.items[out.sections[0].start].as<Item::Command>();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->command.run, (commands::Run{commands::Run::Ask{"word count"}}));
    // Other questions never read the clipboard.
    reads = 0;
    f.run("word");
    f.run("count");
    f.run("uppercase?");
    EXPECT_EQ(reads, 0);
}

TEST(WordAnswers, TextToolsOverTheCopiedText) {
    Fixture f;
    std::optional<std::string> copied = "hello   big\nworld";
    f.sources.clipboard = [&] { return copied; };
    struct Case {
        const char* query;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"make uppercase", {"HELLO   BIG WORLD"}},
        {"convert to title case", {"Hello   Big World"}},
        {"trim", {"hello big world"}},
        {"one line", {"hello big world"}},
        {"make it uppercase", {}},
        {"uppercase?", {}},
        {"text tools",
         {"HELLO   BIG WORLD", "hello   big world", "Hello   Big World", "Hello   big World", "hello big world",
          "hello big world"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(f.run(c.query), "Text Tools"), c.rows) << c.query;
    const auto out = f.run("caps");
    const auto* row = out.items[out.sections[0].start].as<Item::Answer>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->copy, "HELLO   BIG\nWORLD");  // the full text, line breaks kept
    EXPECT_EQ(row->detail, "UPPERCASE \u00b7 of what you copied");
    EXPECT_EQ(row->kind, "Text");
    copied.reset();
    EXPECT_TRUE(rows_of(f.run("text tools"), "Text Tools").empty());
}

}  // namespace
}  // namespace quick_panel
