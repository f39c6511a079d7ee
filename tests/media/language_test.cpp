// Language identification with CLD2 and translation through apertium.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <memory>
#include <string>

#include "media/media_fixtures.h"
#include "macos/media.h"
#include "native/media/tl_media.h"

namespace {

using media_test::text_or_none;

TEST(LanguageOf, DominantLanguage) {
    struct Case {
        const char* text;
        const char* code;
    };
    const Case cases[] = {
        {"The quick brown fox jumps over the lazy dog while the farmer watches from the porch.", "en"},
        {"Der schnelle braune Fuchs springt über den faulen Hund, während der Bauer zusieht.", "de"},
        {"Le renard brun rapide saute par-dessus le chien paresseux pendant que le fermier regarde.", "fr"},
        {"El rápido zorro marrón salta sobre el perro perezoso mientras el granjero mira.", "es"},
        {"我们今天下午去公园散步，然后在湖边的小餐馆吃晚饭。", "zh-Hans"},
        {"我們今天下午去公園散步，然後在湖邊的小餐館吃晚飯。", "zh-Hant"},
        {"שלום לכולם, אנחנו הולכים היום לפארק ואחר כך נאכל ארוחת ערב ליד האגם.", "he"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(macos::language_of(c.text), std::optional<std::string>(c.code)) << c.text;
}

TEST(LanguageOf, NothingToTell) {
    EXPECT_EQ(text_or_none(tl_language_of("")), "<none>");
    EXPECT_EQ(text_or_none(tl_language_of(nullptr)), "<none>");
    EXPECT_EQ(text_or_none(tl_language_of("12345 67 !!! ???")), "<none>");
    EXPECT_FALSE(macos::language_of(std::string("Hello\0world", 11)));
    // Invalid UTF-8 is repaired, not refused.
    EXPECT_EQ(text_or_none(tl_language_of("The weather is lovely today and we are going \xff\xfe to the beach.")),
              "en");
}

bool has_pair(const char* mode) {
    const QString apertium = QStandardPaths::findExecutable("apertium");
    return !apertium.isEmpty() &&
           QDir(QFileInfo(apertium).absolutePath() + "/../share/apertium/modes").exists(QString(mode) + ".mode");
}

TEST(Translate, ThroughAnInstalledPair) {
    if (!has_pair("eng-spa"))
        GTEST_SKIP() << "needs apertium with apertium-en-es";
    EXPECT_EQ(text_or_none(tl_translate("Good morning, my friend.", "en", "es", 60)), "=Buenos días, mi amigo.");
    // Region and script parts of the codes don't matter.
    const std::string back = text_or_none(tl_translate("Buenos días", "es-ES", "en-GB", 60));
    EXPECT_EQ(back.rfind("=", 0), 0u) << back;
    EXPECT_NE(back.find("Good"), std::string::npos) << back;
}

TEST(Translate, Answers) {
    if (QStandardPaths::findExecutable("apertium").isEmpty()) {
        EXPECT_EQ(text_or_none(tl_translate("hello", "en", "es", 8)), "unsupported");
        GTEST_SKIP() << "needs apertium for the other answers";
    }
    // An unknown language, and the same language twice.
    EXPECT_EQ(text_or_none(tl_translate("hello", "xx", "en", 8)), "unsupported");
    EXPECT_EQ(text_or_none(tl_translate("hello", "en", "", 8)), "unsupported");
    EXPECT_EQ(text_or_none(tl_translate("hello", "en", "en", 8)), "unsupported");
    // Two real languages without their pair.
    if (!has_pair("fin-kor") && !has_pair("fi-ko")) {
        EXPECT_EQ(text_or_none(tl_translate("hei", "fi", "ko", 8)), "not-installed");
    }
    if (has_pair("eng-spa")) {
        EXPECT_EQ(text_or_none(tl_translate("hello", "en", "es", 0)), "timed-out");
        // Far too short for the pipeline to start: the children are stopped.
        EXPECT_EQ(text_or_none(tl_translate("hello", "en", "es", 0.001)), "timed-out");
    }
}

}  // namespace
