// Dictionary, translation, world clock, spelling and thesaurus sections of
// the producer, with the platform's word reads replaced.
#include <gtest/gtest.h>

#include "fixture.h"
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

TEST(WordAnswers, TranslationRequestsAndBothSections) {
    Fixture f;
    auto out = f.run("translate good morning to japanese");
    ASSERT_EQ(fetches(out, "Translation").size(), 1u);
    EXPECT_EQ(fetches(out, "Translation")[0],
              (Fetch{Fetch::Translate{"good morning", std::nullopt, std::string("ja")}}));
    // A definition request that is also a translation request shows both, dictionary first.
    out = f.run("define hola in english");
    const auto t = titles(out);
    const auto d = std::find(t.begin(), t.end(), "Dictionary");
    const auto tr = std::find(t.begin(), t.end(), "Translation");
    ASSERT_NE(d, t.end());
    ASSERT_NE(tr, t.end());
    EXPECT_LT(d, tr);
    EXPECT_TRUE(fetches(f.run("hola from spanish"), "Translation").empty());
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

TEST(WordAnswers, SpellingQuestions) {
    Fixture f;
    std::vector<std::string> asked;
    f.sources.words = fake_reads(&asked);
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
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(f.run(c.query), "Spelling"), c.rows) << c.query;
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "Cafe"), 1);

    const auto out = f.run("spelling of recieve");
    const auto* first = out.items[out.sections[0].start].as<Item::Answer>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->detail, "Not \u201crecieve\u201d");
    EXPECT_EQ(first->symbol, "a.magnify");
    const auto none = f.run("spellcheck zzqx");
    const auto* command = none.items[none.sections[0].start].as<Item::Command>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->command.subtitle, "Not a word this computer knows");
    const auto right = f.run("spell Cafe");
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
    EXPECT_EQ(fallback->command.run, (commands::Run{commands::Run::OpenUrl{"dict://qqq"}}));
}

}  // namespace
}  // namespace quick_panel
