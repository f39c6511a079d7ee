#include "bill/bill.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const QLocale kUnitedStates(QLocale::English, QLocale::UnitedStates);
const QLocale kJapan(QLocale::Japanese, QLocale::Japan);

struct Row {
    std::string title;
    std::string copy;
    std::string detail;
};

void expect_lines(const std::string& query, const QLocale& locale, const std::vector<Row>& rows) {
    SCOPED_TRACE(query);
    const auto lines = bill::answer_in(query, locale);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*lines)[i].title, rows[i].title);
        EXPECT_EQ((*lines)[i].copy, rows[i].copy);
        EXPECT_EQ((*lines)[i].detail, rows[i].detail);
    }
}

TEST(BillAnswer, TipWithAGivenPercent) {
    expect_lines("tip 18% on 84", kUnitedStates,
                 {{"15.12 tip", "15.12", "18% of 84"}, {"99.12 in all", "99.12", "84 and a 18% tip"}});
    expect_lines("what's 15% tip on 60?", kUnitedStates,
                 {{"9 tip", "9", "15% of 60"}, {"69 in all", "69", "60 and a 15% tip"}});
    expect_lines("tip 15% on 2,000", kUnitedStates,
                 {{"300 tip", "300", "15% of 2,000"}, {"2,300 in all", "2300", "2,000 and a 15% tip"}});
    expect_lines("tip 12.5 percent on 80", kUnitedStates,
                 {{"10 tip", "10", "12.5% of 80"}, {"90 in all", "90", "80 and a 12.5% tip"}});
    expect_lines("gratuity 20 pct of $45.50", kUnitedStates,
                 {{"9.10 tip", "9.10", "20% of 45.50"}, {"54.60 in all", "54.60", "45.50 and a 20% tip"}});
    expect_lines("tip 0% on 50", kUnitedStates, {{"0 tip", "0", "0% of 50"}, {"50 in all", "50", "50 and a 0% tip"}});
}

TEST(BillAnswer, DefaultPercentages) {
    const std::vector<Row> sixty = {
        {"9 tip", "9", "15% of 60 · 69 in all"},
        {"10.80 tip", "10.80", "18% of 60 · 70.80 in all"},
        {"12 tip", "12", "20% of 60 · 72 in all"},
    };
    expect_lines("tip on 60", kUnitedStates, sixty);
    expect_lines("tip 150% on 60", kUnitedStates, sixty);  // out of range falls back
    expect_lines("Tip on 60?", kUnitedStates, sixty);
}

TEST(BillAnswer, Splits) {
    expect_lines("split 120 four ways", kUnitedStates, {{"30 each", "30", "120 split 4 ways"}});
    expect_lines("split 100 three ways", kUnitedStates, {{"33.33 each", "33.33", "100 split 3 ways"}});
    expect_lines("divide 90 by 4", kUnitedStates, {{"22.50 each", "22.50", "90 split 4 ways"}});
    expect_lines("split 120 5", kUnitedStates, {{"24 each", "24", "120 split 5 ways"}});
    expect_lines("split 12,000 among 3 people", kUnitedStates, {{"4,000 each", "4000", "12,000 split 3 ways"}});
    expect_lines("split $100 3 ways with 20% tip", kUnitedStates,
                 {{"40 each", "40", "100 with a 20% tip, 120 in all, split 3 ways"}});
    expect_lines("split 100 between 2 with a tip", kUnitedStates,
                 {{"57.50 each", "57.50", "100 with a 15% tip, 115 in all, split 2 ways"},
                  {"59 each", "59", "100 with a 18% tip, 118 in all, split 2 ways"},
                  {"60 each", "60", "100 with a 20% tip, 120 in all, split 2 ways"}});
    expect_lines("tip 10% on 84 for 2 people", kUnitedStates,  // ways without a split word are ignored
                 {{"8.40 tip", "8.40", "10% of 84"}, {"92.40 in all", "92.40", "84 and a 10% tip"}});
}

// A share or a tip that ends in half a cent rounds up, whether or not its
// double lies exactly on the half.
TEST(BillAnswer, HalfCentsRoundAway) {
    expect_lines("split 2.05 2 ways", kUnitedStates, {{"1.03 each", "1.03", "2.05 split 2 ways"}});
    expect_lines("split 1.15 2 ways", kUnitedStates, {{"0.58 each", "0.58", "1.15 split 2 ways"}});
    expect_lines("split 4.10 4 ways", kUnitedStates, {{"1.03 each", "1.03", "4.10 split 4 ways"}});
    expect_lines("split 0.25 2 ways", kUnitedStates, {{"0.13 each", "0.13", "0.25 split 2 ways"}});
    expect_lines("split 2,000.10 4 ways", kUnitedStates, {{"500.03 each", "500.03", "2,000.10 split 4 ways"}});
    expect_lines("tip 15% on 10.10", kUnitedStates,
                 {{"1.52 tip", "1.52", "15% of 10.10"}, {"11.62 in all", "11.62", "10.10 and a 15% tip"}});
    expect_lines("split 1.02 3 ways", kUnitedStates, {{"0.34 each", "0.34", "1.02 split 3 ways"}});
    expect_lines("split 1001 yen 2 ways", kUnitedStates, {{"501 each", "501", "1,001 split 2 ways"}});
}

TEST(BillAnswer, WholeUnitsFromTheQuestionOrTheLocale) {
    expect_lines("split ¥3000 between 4", kUnitedStates, {{"750 each", "750", "3,000 split 4 ways"}});
    expect_lines("split 1000 yen 3 ways", kUnitedStates, {{"333 each", "333", "1,000 split 3 ways"}});
    expect_lines("split 100 three ways", kJapan, {{"33.33 each", "33.33", "100 split 3 ways"}});
    expect_lines("split 3000 3 ways", kJapan, {{"1,000 each", "1000", "3,000 split 3 ways"}});
    expect_lines("split $3000 7 ways", kJapan, {{"428.57 each", "428.57", "3,000 split 7 ways"}});
    expect_lines("split 3000 7 ways", kUnitedStates, {{"428.57 each", "428.57", "3,000 split 7 ways"}});
    expect_lines("split 3000 7 ways", QLocale::c(), {{"428.57 each", "428.57", "3,000 split 7 ways"}});
    EXPECT_EQ(bill::answer_with("split 3000 7 ways", std::string("KRW"))->front().title, "429 each");
    EXPECT_EQ(bill::answer_with("split 3000 7 ways", std::nullopt)->front().title, "428.57 each");
}

TEST(BillAnswer, NoAnswer) {
    for (const char* query :
         {"tip for dinner on 80", "84 tip 18", "split 120", "split 120 among 1", "split 120 between 150",
          "split 120 between 2.5", "tip on 0", "tip", "hello 20", "tip on 60 now", "split 100 2 ways 3", "", "   ",
          "tip on 0.00", "tip on inf", "split 1e307 2 ways"}) {
        SCOPED_TRACE(query);
        EXPECT_FALSE(bill::answer_in(query, kUnitedStates).has_value());
    }
}

TEST(BillSaid, ReadsWithoutAnAmount) {
    const auto bill = bill::said("split four ways with 20% tip");
    ASSERT_TRUE(bill.has_value());
    EXPECT_FALSE(bill->amount.has_value());
    EXPECT_EQ(bill->ways, 4.0);
    EXPECT_EQ(bill->percent, 20.0);
    EXPECT_TRUE(bill->tip_word);
    EXPECT_TRUE(bill->split_word);
    EXPECT_EQ(bill->currency, bill::Currency::Unmentioned);

    EXPECT_EQ(bill::said("tip on 10 €")->currency, bill::Currency::Cents);
    EXPECT_EQ(bill::said("tip on 10 EUR")->currency, bill::Currency::Cents);
    EXPECT_EQ(bill::said("tip on 10 KRW")->currency, bill::Currency::Whole);
    EXPECT_EQ(bill::said("tip on ₩10 dollars")->currency, bill::Currency::Whole);
    EXPECT_EQ(bill::said("tip on 1,200.")->amount, 1200.0);
    EXPECT_FALSE(bill::said("20 on 60").has_value());
}

TEST(BillMoney, RoundingAndGrouping) {
    const std::vector<std::tuple<bool, double, std::string>> cases = {
        {false, 12, "12"},
        {false, 10.8, "10.80"},
        {false, 0.005, "0.01"},
        {false, 1234, "1,234"},
        {false, 1234.5, "1,234.50"},
        {false, 12345.6, "12,345.60"},
        {false, 999.999, "1,000"},
        {false, 1234567.891, "1,234,567.89"},
        {true, 2.5, "3"},
        {true, 1234.4, "1,234"},
        {true, 99999.5, "100,000"},
        {false, 0, "0"},
    };
    for (const auto& [whole, amount, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(bill::money(whole, amount), text);
    }
}

TEST(BillLocale, CurrencyCodeOfTheLocale) {
    EXPECT_EQ(bill::locale_currency(kUnitedStates), "USD");
    EXPECT_EQ(bill::locale_currency(kJapan), "JPY");
    EXPECT_EQ(bill::locale_currency(QLocale(QLocale::German, QLocale::Germany)), "EUR");
    EXPECT_EQ(bill::locale_currency(QLocale(QLocale::Korean, QLocale::SouthKorea)), "KRW");
}

}  // namespace
