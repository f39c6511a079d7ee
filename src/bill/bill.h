#pragma once

// Tip and split-the-bill answers: "tip 18% on 84", "tip on 60",
// "split 120 four ways", "split $100 between 3 with a 20% tip".
//
// `said` reads a question, `answer_in` turns it into one to three lines and
// `money` writes every amount. Pure text and double arithmetic, any thread;
// `answer_in` reads the currency of the locale it is given (the system locale
// by default: LC_MONETARY, then LC_ALL/LANG) to choose between cents and whole
// units.

#include <QLocale>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bill {

// The currency the question itself mentions.
enum class Currency {
    Whole,  // yen, won: no minor units shown
    Cents,
    Unmentioned,
};

struct Bill {
    std::optional<double> amount;   // the first bare number
    std::optional<double> percent;  // the tip percentage
    std::optional<double> ways;     // how many people share
    bool tip_word = false;
    bool split_word = false;
    Currency currency = Currency::Unmentioned;
};

// One answer row; choosing it copies `copy` (the amount without commas).
struct Line {
    std::string title;
    std::string copy;
    std::string detail;
};

// The words a question may hold besides numbers.
extern const std::array<std::string_view, 49> BILL_WORDS;

// How the launcher shows the lines: one row each in this section, with this
// kind label, symbol and 0xRRGGBB tint.
inline constexpr std::string_view SECTION = "Bill";
inline constexpr std::string_view KIND = "Bill";
inline constexpr std::string_view SYMBOL = "percent";
inline constexpr unsigned TINT = 0xFF9F0A;

// None when the text has neither a tip nor a split word, or holds a word that
// does not belong; a bill without an amount is still a result.
std::optional<Bill> said(std::string_view text);

// "12", "10.80", "1,234", "12,345.60"; whole units round to integers.
std::string money(bool whole_units, double amount);

// ISO 4217 code of the locale's currency ("EUR"), none when it has none.
std::optional<std::string> locale_currency(const QLocale& locale);

// The answer lines, or none when the text is no answerable bill question.
std::optional<std::vector<Line>> answer_in(std::string_view text, const QLocale& locale = QLocale::system());

// The same with the locale's currency code already known.
std::optional<std::vector<Line>> answer_with(std::string_view text, const std::optional<std::string>& currency_code);

}  // namespace bill
