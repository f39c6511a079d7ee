#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "calc/calc.h"

namespace {

TEST(CalcPlain, WholeNumbersAndTenSignificantDigits) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {42.0, "42"},
        {-7.0, "-7"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"},
        {1.0 / 3.0, "0.3333333333"},
        {2.0 / 3.0, "0.6666666667"},
        {123456.789012345, "123456.789"},
        {12345678901.5, "12345678902"},
        {0.1 + 0.2, "0.3"},
        {1e-6, "0.000001"},
        {1.5e-7, "0.00000015"},
        {1e-8, "0.00000001"},
        {1e-17, "0"},
        {-1e-17, "0"},
        {-2.5, "-2.5"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(calc::plain(value), text);
    }
}

TEST(CalcGrouped, SeparatorsFromFiveDigitsOn) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1234", "1234"},
        {"1234.56", "1234.56"},
        {"-1234", "-1234"},
        {"12345", "12,345"},
        {"-12345.5", "-12,345.5"},
        {"123456", "123,456"},
        {"1048576", "1,048,576"},
        {"100000000000000000000", "100,000,000,000,000,000,000"},
        {"0.000001", "0.000001"},
        {"12345e7", "12345e7"},
        {"", ""},
    };
    for (const auto& [text, grouped] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(calc::grouped(text), grouped);
    }
}

TEST(CalcDecimal, StrictReading) {
    const std::vector<std::pair<std::string, std::optional<double>>> with_exponent = {
        {"12", 12.0},
        {"-1.5", -1.5},
        {"+2", 2.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"1e999", HUGE_VAL},
        {"1e-999", 0.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,000", std::nullopt},
    };
    for (const auto& [text, value] : with_exponent) {
        SCOPED_TRACE(text);
        EXPECT_EQ(calc::decimal(text), value);
    }
    EXPECT_EQ(calc::decimal("1e3", false), std::nullopt);
    EXPECT_EQ(calc::decimal("-4.25", false), -4.25);
}

TEST(CalcUnit, LookupByAnyNameInTableOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"mm", "mm"},       {"metres", "m"}, {" km ", "km"},       {"\"", "in"},  {"'", "ft"},
        {"ft.", "ft"},      {"ft...", "ft"}, {"kilos", "kg"},      {"lbs", "lb"}, {"floz", "fl oz"},
        {"cups", "cups"},   {"b", "bytes"},  {"tb", "TB"},         {"secs", "s"}, {"hrs", "h"},
        {"weeks", "weeks"}, {"°c", "°C"},    {"fahrenheit", "°F"}, {"k", "K"},    {"c", "°C"},
    };
    for (const auto& [word, label] : cases) {
        SCOPED_TRACE(word);
        const calc::Unit* row = calc::unit(word);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->label, label);
    }
    for (const char* word : {"KM", "fl oz", "", "  ", "parsec", "°C"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(calc::unit(word), nullptr);
    }
}

TEST(CalcUnit, TableShape) {
    int temperatures = 0;
    for (const calc::Unit& row : calc::UNITS) {
        SCOPED_TRACE(std::string(row.names.front()));
        EXPECT_EQ(calc::unit(row.names.front()), &row);  // canonical names are unique
        temperatures += row.dimension == "temperature";
    }
    EXPECT_EQ(temperatures, 3);
}

}  // namespace
