#include "translate/translate.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using translate::Request;

struct Case {
    const char* typed;
    std::optional<Request> expected;
};

TEST(TranslateRequest, ReadsTheTypedQuestion) {
    const Case cases[] = {
        {"translate good morning to japanese", Request{"good morning", std::nullopt, "ja"}},
        {"how do you say thank you in french", Request{"thank you", std::nullopt, "fr"}},
        {"Translate \u2018bonjour\u2019 from French to English", Request{"bonjour", "fr", "en"}},
        {"hola to english", Request{"hola", std::nullopt, "en"}},
        {"  HOW TO SAY cheers INTO Deutsch  ", Request{"cheers", std::nullopt, "de"}},
        {"translate \"merci\" from fran\u00e7ais", Request{"merci", "fr", std::nullopt}},
        // Only the last " in " counts, and it names English.
        {"translate how are you to me in english", Request{"how are you to me", std::nullopt, "en"}},
        // A separator followed by something that is no language is text.
        {"translate fly to the moon", Request{"fly to the moon", std::nullopt, std::nullopt}},
        {"translate hello", Request{"hello", std::nullopt, std::nullopt}},
        {"translate it in traditional chinese", Request{"it", std::nullopt, "zh-Hant"}},
        {"hola from spanish", std::nullopt},
        {"how to get to paris", std::nullopt},
        {"translate to french", std::nullopt},
        {"translate '' to french", std::nullopt},
        {"tokyo time", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate::request(c.typed), c.expected) << c.typed;
}

TEST(TranslateRequest, EndingInReturnsTheTextBeforeTheWord) {
    const std::string_view words[] = {"to", "into", "in"};
    auto found = translate::ending_in("to french", words);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, "");
    EXPECT_EQ(found->second->code, "fr");
    found = translate::ending_in("say it in Svenska", words);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, "say it");
    EXPECT_EQ(found->second->name, "Swedish");
    EXPECT_FALSE(translate::ending_in("walk to school", words));
}

TEST(TranslateTable, CodesAndSpellingsAreUnique) {
    std::set<std::string_view> codes, spellings;
    std::size_t on_device = 0;
    for (const auto& language : translate::languages()) {
        EXPECT_TRUE(codes.insert(language.code).second) << language.code;
        ASSERT_FALSE(language.spellings.empty()) << language.code;
        for (auto s : language.spellings)
            EXPECT_TRUE(spellings.insert(s).second) << s;
        on_device += language.on_device;
    }
    EXPECT_EQ(translate::languages().size(), 88u);
    EXPECT_EQ(on_device, 23u);
}

TEST(TranslateByCode, MapsRegionalAndOldCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"zh-HK", "zh-Hant"}, {"zh", "zh-Hans"},  {"zh-Hant-TW", "zh-Hant"}, {"zh_CN", "zh-Hans"},
        {"zh-mo", "zh-Hant"}, {"nn-NO", "nb"},    {"no", "nb"},              {"iw", "he"},
        {"fil-PH", "tl"},     {"en-US", "en"},    {"en_GB", "en"},           {"pt-BR", "pt"},
        {"HAW", "haw"},
    };
    for (const auto& [code, expected] : cases) {
        const auto* language = translate::by_code(code);
        ASSERT_NE(language, nullptr) << code;
        EXPECT_EQ(language->code, expected) << code;
    }
    for (const char* unknown : {"yue", "", "xx-YY", "tlh"})
        EXPECT_EQ(translate::by_code(unknown), nullptr) << unknown;
}

TEST(TranslateWebPage, EncodesTheTextAndMapsChineseCodes) {
    const auto* hant = translate::by_code("zh-Hant");
    const auto* hans = translate::by_code("zh-Hans");
    const auto* fr = translate::by_code("fr");
    EXPECT_TRUE(translate::google("hello", nullptr, hant).ends_with("/?sl=auto&tl=zh-TW&text=hello&op=translate"));
    EXPECT_TRUE(translate::google("a&b=c #1", hans, nullptr)
                    .ends_with("/?sl=zh-CN&tl=en&text=a%26b%3Dc%20%231&op=translate"));
    EXPECT_TRUE(translate::google("caf\u00e9", fr, fr).ends_with("sl=fr&tl=fr&text=caf%C3%A9&op=translate"));
    EXPECT_TRUE(translate::google("x", nullptr, nullptr).starts_with("https://"));
}

TEST(TranslateCompletion, ProposesTheFirstLanguageByPrimarySpelling) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"translate hello to fr", "ench"},
        {"translate hello to j", "apanese"},
        {"how do you say hi in Ge", "rman"},
        {"translate hi into ch", "inese"},  // Chinese comes before nothing else with "ch"
        {"translate hello to french", std::nullopt},  // complete already
        {"translate hello to ", std::nullopt},
        {"translate hello to xyz", std::nullopt},
        {"hello to fr", std::nullopt},  // no opening
        {"translate this rather long sentence that goes on and on to fr", std::nullopt},  // over 60
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(translate::complete_target(line), expected) << line;
}

}  // namespace
