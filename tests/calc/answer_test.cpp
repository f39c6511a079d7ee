#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calc/calc.h"

namespace {

struct Case {
    std::string line;
    std::optional<std::string> shown;  // none: no answer
    std::string plain;                 // empty: same as shown
};

void expect_answers(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto got = calc::answer(c.line);
        if (!c.shown) {
            EXPECT_FALSE(got.has_value()) << got->first;
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first, *c.shown);
        EXPECT_EQ(got->second, c.plain.empty() ? *c.shown : c.plain);
    }
}

TEST(CalcAnswer, ArithmeticPrecedenceAndAssociativity) {
    expect_answers({
        {"2+3", "5", ""},
        {"=2+3", "5", ""},
        {"2+3=", "5", ""},
        {"  == 2+3 ==  ", "5", ""},
        {"2+3*4", "14", ""},
        {"(2+3)*4", "20", ""},
        {"10-4-3", "3", ""},
        {"100/10/5", "2", ""},
        {"2^3^2", "512", ""},
        {"2**3", "8", ""},
        {"-2^2", "-4", ""},
        {"2^-1", "0.5", ""},
        {"--3+1", "4", ""},
        {"+-+3*2", "-6", ""},
        {"(2+3", "5", ""},
        {"2(3+4)", "14", ""},
        {"2pi", "6.283185307", ""},
        {"π", "3.141592654", ""},
        {"2×3", "6", ""},
        {"3 x 4", "12", ""},
        {"3x4+1", "13", ""},
        {"(1+1)x3", "6", ""},
        {"9÷3", "3", ""},
        {"1/3", "0.3333333333", ""},
        {"0.1+0.2", "0.3", ""},
        {"1,000 + 1", "1001", ""},
        {"1e5+1", "14.59140914", ""},
        {"2^20", "1,048,576", "1048576"},
        {"2^10", "1024", ""},
        {"-12345.5*1", "-12,345.5", "-12345.5"},
        {"10^20", "100,000,000,000,000,000,000", "100000000000000000000"},
        {"10^-8", "0.00000001", ""},
        {"10^-17", "0", ""},
        {"-10^-17", "0", ""},
    });
}

TEST(CalcAnswer, PercentagesFunctionsAndOf) {
    expect_answers({
        {"50%", "0.5", ""},           {"200 + 10%", "220", ""}, {"80 - 25%", "60", ""},
        {"200 + (10%)", "200.1", ""}, {"20% of 50", "10", ""},  {"50%%", "0.005", ""},
        {"sqrt 2^2", "2", ""},        {"sqrt(4)^2", "4", ""},   {"sqrt 2 * pi", "4.442882938", ""},
        {"sin 30", "0.5", ""},        {"cos 60", "0.5", ""},    {"tan 45", "1", ""},
        {"round 2.5", "3", ""},       {"round -2.5", "-3", ""}, {"floor -2.5", "-3", ""},
        {"ceil 2.1", "3", ""},        {"abs -7", "7", ""},      {"log 1000", "3", ""},
        {"ln e^2", "2", ""},          {"SQRT 16", "4", ""},
    });
}

TEST(CalcAnswer, AnglesAndResultsCarryNoRoundingNoise) {
    expect_answers({
        {"sin 180", "0", ""},
        {"sin 360", "0", ""},
        {"sin -180", "0", ""},
        {"sin 540", "0", ""},
        {"sin 90", "1", ""},
        {"sin 270", "-1", ""},
        {"sin -90", "-1", ""},
        {"sin 150", "0.5", ""},
        {"sin 210", "-0.5", ""},
        {"cos 90", "0", ""},
        {"cos 270", "0", ""},
        {"cos -90", "0", ""},
        {"cos 180", "-1", ""},
        {"cos 120", "-0.5", ""},
        {"cos 0", "1", ""},
        {"tan 180", "0", ""},
        {"tan -45", "-1", ""},
        {"tan 135", "-1", ""},
        {"tan 225", "1", ""},
        {"tan 90", std::nullopt, ""},
        {"tan 270", std::nullopt, ""},
        {"tan -90", std::nullopt, ""},
        {"tan 450", std::nullopt, ""},
        {"tan(45+45)", std::nullopt, ""},
        {"sin 180 * 10^20", "0", ""},
        {"1 - cos 60 * 2", "0", ""},
        {"0.1*3*10^17", "30,000,000,000,000,000", "30000000000000000"},
        {"sin 1", "0.01745240644", ""},
        {"tan 89", "57.28996163", ""},
        {"sin 0.000001", "0.0000000174532925", ""},
    });
}

// Digits come from the computation only: a result the double holds (or the
// 128-bit integer steps reach) shows every digit, an inexact one above 10^15
// its first 15 digits and zeros.
TEST(CalcAnswer, LargeResultsShowNoInventedDigits) {
    expect_answers({
        {"2^64", "18,446,744,073,709,551,616", "18446744073709551616"},
        {"2^53+1", "9,007,199,254,740,993", "9007199254740993"},
        {"10^15+1", "1,000,000,000,000,001", "1000000000000001"},
        {"123456789*987654321", "121,932,631,112,635,269", "121932631112635269"},
        {"-123456789*987654321", "-121,932,631,112,635,269", "-121932631112635269"},
        {"99999999999999999 + 1", "100,000,000,000,000,000", "100000000000000000"},
        {"12345678901234567890 - 1", "12,345,678,901,234,567,889", "12345678901234567889"},
        {"2^100/2^98", "4", ""},
        {"3^40", "12,157,665,459,056,928,801", "12157665459056928801"},
        {"2^127", "170,141,183,460,469,231,731,687,303,715,884,105,728", "170141183460469231731687303715884105728"},
        {"2^-3*2^70", "147,573,952,589,676,412,928", "147573952589676412928"},
        {"0.5*2^64", "9,223,372,036,854,775,808", "9223372036854775808"},
        {"10^40", "10,000,000,000,000,000,000,000,000,000,000,000,000,000", "10000000000000000000000000000000000000000"},
        {"10^20/3", "33,333,333,333,333,300,000", "33333333333333300000"},
        {"123456789*987654321/7", "17,418,947,301,805,000", "17418947301805000"},
        {"2^0.5*10^20", "141,421,356,237,310,000,000", "141421356237310000000"},
        {"floor(10^20/3)", "33,333,333,333,333,300,000", "33333333333333300000"},
        {"abs -2^64", "18,446,744,073,709,551,616", "18446744073709551616"},
        {"sqrt 2^100", "1,125,899,906,842,624", "1125899906842624"},
        {"20% of 10^18", "200,000,000,000,000,000", "200000000000000000"},
    });
}

// A result is rounded as the decimal its double stands for: 123456789.35
// lies just below the half as a double, yet its tenth digit rounds up.
TEST(CalcAnswer, HalvesBeyondTheTenthDigitRoundAway) {
    expect_answers({
        {"123456789.35 + 0", "123,456,789.4", "123456789.4"},
        {"-123456789.35 + 0", "-123,456,789.4", "-123456789.4"},
        {"9.8765432105 * 1", "9.876543211", ""},
        {"0.0000012345678905 * 1", "0.000001234567891", ""},
        {"4.1 / 4 * 10^9", "1,025,000,000", "1025000000"},
        {"99999999.995 + 0", "100,000,000", "100000000"},
        {"9.99999999995 * 1", "10", ""},
        {"123456789.34 + 0", "123,456,789.3", "123456789.3"},
    });
}

// A non-finite argument has no angle to reduce: no answer, and no
// conversion of a NaN or an infinity to an integer on the way.
TEST(CalcAnswer, AnglesOfNoNumberGiveNoAnswer) {
    expect_answers({
        {"sin(ln(-1))", std::nullopt, ""},
        {"cos(ln(-1))", std::nullopt, ""},
        {"tan(0/0)", std::nullopt, ""},
        {"sin 3^2^2^3^2", std::nullopt, ""},
        {"cos 10^400", std::nullopt, ""},
        {"tan -10^400", std::nullopt, ""},
    });
}

TEST(CalcAnswer, LinesThatAreNoCalculation) {
    expect_answers({
        {"", std::nullopt, ""},
        {"=", std::nullopt, ""},
        {"42", std::nullopt, ""},
        {"-5", std::nullopt, ""},
        {"3x4", std::nullopt, ""},
        {"pi", std::nullopt, ""},
        {"hello + world", std::nullopt, ""},
        {"1/0", std::nullopt, ""},
        {"0/0", std::nullopt, ""},
        {"sqrt(-1)", std::nullopt, ""},
        {"ln 0", std::nullopt, ""},
        {"10^400", std::nullopt, ""},
        {"9^9^9", std::nullopt, ""},
        {"1.2.3 + 1", std::nullopt, ""},
        {"5 sqrt 4", std::nullopt, ""},
        {"2 + ", std::nullopt, ""},
        {"2 * * 3", std::nullopt, ""},
        {"foo 4 + 1", std::nullopt, ""},
        {"2+3)", std::nullopt, ""},
        {"2 × ×3", std::nullopt, ""},
        {"×3+1", std::nullopt, ""},
        {"2 + 3 # note", std::nullopt, ""},
        {"1 + 2\n3", std::nullopt, ""},
    });
}

TEST(CalcAnswer, UnitConversions) {
    expect_answers({
        {"12 km in mi", "7.456454307 mi", "7.456454307"},
        {"12 KM IN MI", "7.456454307 mi", "7.456454307"},
        {"100 f to c", "37.77777778 °C", "37.77777778"},
        {"0 k in c", "-273.15 °C", "-273.15"},
        {"20 °C in °F", "68 °F", "68"},
        {"300 kelvin to fahrenheit", "80.33 °F", "80.33"},
        {"5 floz in ml", "147.8675 ml", "147.8675"},
        {"2 cups in ml", "473.1764 ml", "473.1764"},
        {"1 gal in l", "3.785411784 l", "3.785411784"},
        {"16 oz in lb", "1 lb", "1"},
        {"2.5 kg in pounds", "5.511556555 lb", "5.511556555"},
        {"500 mg in g", "0.5 g", "0.5"},
        {"1,500 gb in tb", "1.5 TB", "1.5"},
        {"1 tb in mb", "1,000,000 MB", "1000000"},
        {"3 bytes in kb", "0.003 KB", "0.003"},
        {"90 min in h", "1.5 h", "1.5"},
        {"2 weeks in days", "14 days", "14"},
        {"1500 ms to s", "1.5 s", "1.5"},
        {"6 ft. in m", "1.8288 m", "1.8288"},
        {"3 yd in ft", "9 ft", "9"},
        {"10\" in cm", "25.4 cm", "25.4"},
        {"-3 m in cm", "-300 cm", "-300"},
        {"100000 mm in m", "100 m", "100"},
        {"1000000 m in mm", "1,000,000,000 mm", "1000000000"},
        {"5 in to cm", "12.7 cm", "12.7"},
        {"5 inches to cm", "12.7 cm", "12.7"},
    });
}

TEST(CalcAnswer, ConversionsThatDoNotApply) {
    expect_answers({
        {"5 ft in kg", std::nullopt, ""},
        {"5 fl oz in ml", std::nullopt, ""},
        {"km in mi", std::nullopt, ""},
        {"5 in mi", std::nullopt, ""},
        {"1-2 km in m", std::nullopt, ""},
        {"5 parsecs in km", std::nullopt, ""},
        {"5 km in parsecs", std::nullopt, ""},
        {"(2+3) in km", std::nullopt, ""},
        {"2*3 km in m", std::nullopt, ""},
    });
}

// Nesting deeper than any written sum gives no answer instead of running
// the evaluator's recursion off the stack.
TEST(CalcAnswer, DeepNestingGivesNoAnswer) {
    const auto times = [](std::string_view part, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            out += part;
        }
        return out;
    };
    constexpr std::size_t kDeep = 200000;
    expect_answers({
        {times("(", kDeep) + "1", std::nullopt, ""},
        {times("(", kDeep) + "1" + times(")", kDeep) + "+1", std::nullopt, ""},
        {times("-", kDeep) + "1+1", std::nullopt, ""},
        {times("2^", kDeep) + "1", std::nullopt, ""},
        {times("sqrt ", kDeep) + "16", std::nullopt, ""},
        {"1+" + times("(1+", kDeep), std::nullopt, ""},
        {times("(", 100) + "1+1" + times(")", 100), "2", ""},
        {times("-", 100) + "3+1", "4", ""},
        {times("1^", 50) + "5", "1", ""},
        {times("sqrt ", 60) + "1*5", "5", ""},
    });
}

TEST(CalcParser, LevelsReportPositionAndMissingValues) {
    const auto parse = [](const std::u32string& line) {
        auto toks = calc::tokens(line);
        EXPECT_TRUE(toks.has_value());
        return calc::Parser{toks.value_or(std::vector<calc::Tok>{})};
    };
    {
        calc::Parser p = parse(U"2*3+1");
        EXPECT_EQ(p.term().value_or(calc::Value{}).value, 6.0);
        EXPECT_EQ(p.pos, 3u);
    }
    {
        calc::Parser p = parse(U"2 sqrt 4");
        EXPECT_EQ(p.expr().value_or(calc::Value{}).value, 2.0);
        EXPECT_EQ(p.pos, 1u);
    }
    {
        calc::Parser p = parse(U"-(");
        EXPECT_FALSE(p.unary().has_value());
    }
    {
        calc::Parser p = parse(U"*2");
        EXPECT_FALSE(p.expr().has_value());
    }
}

TEST(CalcTokens, RejectsBadCharactersAndKeepsWords) {
    EXPECT_FALSE(calc::tokens(U"1.2.3").has_value());
    EXPECT_FALSE(calc::tokens(U"2 $ 3").has_value());
    EXPECT_FALSE(calc::tokens(U"×2").has_value());
    const auto toks = calc::tokens(U"20% of 1, 5 max");
    ASSERT_TRUE(toks.has_value());
    ASSERT_EQ(toks->size(), 6u);
    EXPECT_EQ(std::get<calc::Op>((*toks)[1]).c, '%');
    EXPECT_EQ(std::get<calc::Word>((*toks)[2]).text, "of");
    EXPECT_EQ(std::get<calc::Num>((*toks)[3]).value, 1.0);  // a "," before a space is skipped
    EXPECT_EQ(std::get<calc::Num>((*toks)[4]).value, 5.0);
    EXPECT_EQ(std::get<calc::Word>((*toks)[5]).text, "max");
}

}  // namespace
