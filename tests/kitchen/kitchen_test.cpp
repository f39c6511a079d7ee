#include "kitchen/kitchen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string query;
    std::string title;
    std::string copy;
    std::string detail;
};

void expect_answers(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto question = kitchen::asked(c.query);
        ASSERT_TRUE(question.has_value());
        const kitchen::Answer got = kitchen::answer(*question);
        EXPECT_EQ(got.title, c.title);
        EXPECT_EQ(got.copy, c.copy);
        EXPECT_EQ(got.detail, c.detail);
    }
}

TEST(KitchenAnswer, ConversionsThroughDensities) {
    const std::vector<Case> cases = {
        {"2 cups flour in grams", "240 g", "240", "2 cups of flour · US measures"},
        {"2 cups flour in grams?", "240 g", "240", "2 cups of flour · US measures"},
        {"  2 Cups FLOUR in Grams??", "240 g", "240", "2 cups of flour · US measures"},
        {"200 g butter", "⅞ cup", "⅞", "200 g of butter · US measures"},
        {"1 tsp salt", "6 g", "6", "1 tsp of salt · US measures"},
        {"1 lb butter in g", "454 g", "454", "1 lb of butter"},
        {"5 g salt", "⅞ tsp", "⅞", "5 g of salt · US measures"},
        {"20 g salt", "1 ⅛ tbsp", "1 ⅛", "20 g of salt · US measures"},
        {"1 cup sugar in tbsp", "16 tbsp", "16", "1 cup of sugar · US measures"},
        {"half a cup of sugar", "99 g", "99", "½ cup of sugar · US measures"},
        {"2cups flour to ml", "473 ml", "473", "2 cups of flour · US measures"},
        {"1 fl oz water in ml", "30 ml", "30", "1 fl oz of water · US measures"},
        {"100 ml water in fl oz", "3.4 fl oz", "3.4", "100 ml of water · US measures"},
        {"1.5kg flour into cups", "12 ½ cups", "12 ½", "1.5 kg of flour · US measures"},
        {"1 kg sugar in lb", "2.2 lb", "2.2", "1 kg of sugar"},
        {"3 cups milk in pints", "1 ½ pints", "1 ½", "3 cups of milk · US measures"},
        {"1 cup all purpose flour in oz", "4.2 oz", "4.2", "1 cup of flour · US measures"},
        {"a tbsp of of honey", "21 g", "21", "1 tbsp of honey · US measures"},
        {"1 tsp baking soda in g", "6 g", "6", "1 tsp of baking soda · US measures"},
        {"0.06 cup cocoa in tbsp", "1 tbsp", "1", "0.1 cup of cocoa · US measures"},
        {"1 quart cream in l", "0.9 l", "0.9", "1 quart of cream · US measures"},
        {"30 g raisins in cups", "¼ cup", "¼", "30 g of raisins · US measures"},
    };
    expect_answers(cases);
}

TEST(KitchenAsked, AmountsInEveryWrittenForm) {
    for (const char* query : {"1½ cups milk", "1 ½ cups milk", "1 1/2 cups milk", "1.5 cups milk", "3/2 cups milk"}) {
        SCOPED_TRACE(query);
        const auto question = kitchen::asked(query);
        ASSERT_TRUE(question.has_value());
        EXPECT_DOUBLE_EQ(question->amount, 1.5);
        EXPECT_EQ(question->from->name, "cup");
        EXPECT_EQ(question->ingredient, "milk");
        EXPECT_EQ(question->target, nullptr);
    }
}

TEST(KitchenAsked, NoQuestion) {
    for (const char* query :
         {"1.5 1/2 cups milk", "2 cups of in grams", "2 cups in ml", "2 cups flower in g",
          "2 cups flour in grams please", "cups flour", "2 flour in g", "2 cups flour in fl", "1/0 cup sugar",
          "1e999 cups flour", "1e999½ cups flour", "½½ cup sugar", "2 cups", "", "?"}) {
        SCOPED_TRACE(query);
        EXPECT_FALSE(kitchen::asked(query).has_value());
    }
}

TEST(KitchenAmount, WordsUsed) {
    using Words = std::vector<std::string>;
    const std::vector<std::pair<Words, std::optional<std::pair<double, int>>>> cases = {
        {{}, std::nullopt},
        {{"a", "cup"}, std::pair{1.0, 1}},
        {{"an"}, std::pair{1.0, 1}},
        {{"one", "½"}, std::pair{1.0, 1}},
        {{"half", "a"}, std::pair{0.5, 2}},
        {{"half", "an"}, std::pair{0.5, 2}},
        {{"half", "cup"}, std::pair{0.5, 1}},
        {{"2½"}, std::pair{2.5, 1}},
        {{"2¾", "½"}, std::pair{2.75, 1}},
        {{"x½"}, std::nullopt},
        {{"2½x"}, std::nullopt},
        {{"½", "½"}, std::pair{0.5, 1}},
        {{"⅛"}, std::pair{0.125, 1}},
        {{"⅔"}, std::pair{2.0 / 3.0, 1}},
        {{"2", "⅓"}, std::pair{2.0 + 1.0 / 3.0, 2}},
        {{"2", "3/4"}, std::pair{2.75, 2}},
        {{"2.0", "3/4"}, std::pair{2.0, 1}},
        {{"3/4", "1/2"}, std::pair{0.75, 1}},
        {{"1/0"}, std::nullopt},
        {{"⅜"}, std::nullopt},
        {{"cup"}, std::nullopt},
    };
    for (const auto& [words, expected] : cases) {
        SCOPED_TRACE(words.empty() ? std::string("(none)") : words.front());
        const auto got = kitchen::amount(words);
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->first, expected->first);
            EXPECT_EQ(got->second, expected->second);
        }
    }
}

TEST(KitchenUnit, OneAndTwoWordUnits) {
    using Words = std::vector<std::string>;
    const std::vector<std::tuple<Words, std::string, int>> cases = {
        {{"c", "sugar"}, "cup", 1},
        {{"tbl"}, "tbsp", 1},
        {{"fl", "oz", "water"}, "fl oz", 2},
        {{"fluid", "ounces"}, "fl oz", 2},
        {{"gr"}, "g", 1},
        {{"lbs", "of"}, "lb", 1},
        {{"ounce"}, "oz", 1},
        {{"quarts"}, "quart", 1},
        {{"litre"}, "l", 1},
    };
    for (const auto& [words, name, used] : cases) {
        SCOPED_TRACE(words.front());
        const auto got = kitchen::unit(words);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first->name, name);
        EXPECT_EQ(got->second, used);
    }
    EXPECT_FALSE(kitchen::unit({}).has_value());
    EXPECT_FALSE(kitchen::unit({"fl"}).has_value());
    EXPECT_FALSE(kitchen::unit({"fluid", "oz"}).has_value());
}

// A half in the place after the last shown digit rounds away from zero,
// also when the double of the value lies just below it.
TEST(KitchenAnswer, HalvesRoundAway) {
    const std::vector<Case> cases = {
        {"350 g sugar in kg", "0.4 kg", "0.4", "350 g of sugar"},
        {"150 g butter in kg", "0.2 kg", "0.2", "150 g of butter"},
        {"250 g sugar in kg", "0.3 kg", "0.3", "250 g of sugar"},
        {"2.55 lb flour in lb", "2.6 lb", "2.6", "2.6 lb of flour"},
        {"1.45 kg flour in kg", "1.5 kg", "1.5", "1.5 kg of flour"},
        {"9.45 g salt in g", "9.5 g", "9.5", "9.5 g of salt"},
        {"0.35 l milk in l", "0.4 l", "0.4", "0.4 l of milk · US measures"},
        {"24.5 g salt in g", "25 g", "25", "25 g of salt"},
    };
    expect_answers(cases);
}

TEST(KitchenSaid, FractionsDecimalsAndPlurals) {
    const std::vector<std::tuple<std::string, double, std::string>> cases = {
        {"cup", 0.881, "⅞ cup"},     {"cup", 2, "2 cups"},     {"cup", 1, "1 cup"},          {"cup", 1.5, "1 ½ cups"},
        {"cup", 2.06, "2.1 cups"},   {"cup", 0.99, "1 cup"},   {"cup", 0.02, "0 cup"},       {"cup", 0.06, "0.1 cup"},
        {"cup", 1.0 / 3.0, "⅓ cup"}, {"tbsp", 0.36, "⅜ tbsp"}, {"pint", 2.625, "2 ⅝ pints"}, {"quart", 0.75, "¾ quart"},
        {"tsp", 15.9997, "16 tsp"},  {"ml", 9.96, "10 ml"},    {"ml", 472.5, "473 ml"},      {"ml", 9.94, "9.9 ml"},
        {"g", 1234.5, "1235 g"},     {"g", 6.0001, "6 g"},     {"fl oz", 3.04, "3 fl oz"},   {"kg", 2.54, "2.5 kg"},
        {"lb", 12.0, "12 lb"},       {"l", 0.05, "0.1 l"},
    };
    for (const auto& [name, value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(kitchen::said(name, value), text);
    }
}

}  // namespace
