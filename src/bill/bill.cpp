#include "bill/bill.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "calc/calc.h"

namespace bill {

const std::array<std::string_view, 49> BILL_WORDS = {
    "tip",  "tips",    "tipping", "gratuity", "split",   "divide", "divided", "by",      "between", "among",
    "for",  "on",      "of",      "with",     "ways",    "way",    "people",  "persons", "us",      "a",
    "the",  "bill",    "check",   "%",        "percent", "pct",    "and",     "in",      "what's",  "whats",
    "what", "is",      "how",     "much",     "plus",    "into",   "each",    "won",     "krw",     "yen",
    "jpy",  "dollars", "dollar",  "usd",      "euros",   "euro",   "eur",     "pounds",  "gbp",
};

namespace {

template <std::size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::vector<std::string> split_words(const QString& text) {
    std::vector<std::string> words;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        words.push_back(part.toStdString());
    }
    return words;
}

Currency mentioned(const QString& text) {
    const std::vector<std::string> words = split_words(text.toLower());
    const auto has_word = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return one_of(w, names); });
    };
    if (text.contains(u'¥') || text.contains(u'₩') || has_word({"won", "krw", "yen", "jpy"})) {
        return Currency::Whole;
    }
    if (text.contains(u'$') || text.contains(u'£') || text.contains(u'€') ||
        has_word({"usd", "eur", "gbp", "euro", "euros", "dollar", "pounds", "dollars"})) {
        return Currency::Cents;
    }
    return Currency::Unmentioned;
}

std::optional<double> number_word(std::string_view word) {
    constexpr std::array<std::string_view, 11> names = {"two",   "three", "four", "five",   "six",   "seven",
                                                        "eight", "nine",  "ten",  "eleven", "twelve"};
    const auto at = std::find(names.begin(), names.end(), word);
    return at == names.end() ? std::nullopt : std::optional<double>(static_cast<double>(at - names.begin() + 2));
}

// The word without leading and trailing characters other than ASCII letters, digits and ".".
std::string_view core(std::string_view word) {
    const auto kept = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
    };
    while (!word.empty() && !kept(word.front())) {
        word.remove_prefix(1);
    }
    while (!word.empty() && !kept(word.back())) {
        word.remove_suffix(1);
    }
    return word;
}

std::optional<double> number(std::string_view word) {
    const std::string_view c = core(word);
    if (auto named = number_word(c)) {
        return named;
    }
    std::string digits(c);
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    const auto value = calc::decimal(digits);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::string whole_text(double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

std::string pct(double p) {
    if (std::trunc(p) == p) {
        return whole_text(p) + "%";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, p);
    return std::string(buffer, result.ptr) + "%";
}

std::string without_commas(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

}  // namespace

std::optional<Bill> said(std::string_view text) {
    const QString typed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    Bill bill;
    bill.currency = mentioned(typed);
    QString line = typed.trimmed();
    while (line.endsWith(u'?')) {
        line.chop(1);
    }
    line = line.toLower();
    for (QChar symbol : {u'$', u'£', u'¥', u'₩', u'€'}) {
        line.replace(symbol, u' ');
    }
    line.replace(u'%', QStringLiteral(" % "));
    std::vector<std::string> words = split_words(line);
    for (std::string& word : words) {
        while (!word.empty() && (word.back() == ':' || word.back() == ',' || word.back() == '.')) {
            word.pop_back();
        }
    }
    if (words.empty()) {
        return std::nullopt;
    }
    for (const std::string& word : words) {
        bill.tip_word = bill.tip_word || one_of(word, {"tip", "tips", "tipping", "gratuity"});
        bill.split_word = bill.split_word || one_of(word, {"split", "divide", "divided"});
    }
    if (!bill.tip_word && !bill.split_word) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto value = number(words[i]);
        if (!value) {
            if (!one_of(words[i], BILL_WORDS)) {
                return std::nullopt;
            }
            continue;
        }
        const std::string_view previous = i > 0 ? std::string_view(words[i - 1]) : std::string_view();
        const std::string_view next = i + 1 < words.size() ? std::string_view(words[i + 1]) : std::string_view();
        if (one_of(next, {"%", "pct", "percent"})) {
            bill.percent = value;
        } else if (one_of(next, {"way", "ways", "people", "persons"}) ||
                   one_of(previous, {"by", "into", "among", "between"})) {
            bill.ways = value;
        } else if (!bill.amount) {
            bill.amount = value;
        } else if (bill.split_word && !bill.ways) {
            bill.ways = value;
        } else {
            return std::nullopt;
        }
    }
    return bill;
}

std::string money(bool whole_units, double amount) {
    std::string text;
    // Halves round away as the decimal the double stands for: 2.05 split
    // two ways is 1.025, whose double lies just below the half.
    if (whole_units) {
        text = whole_text(calc::to_places(amount, 0));
    } else {
        const double cents = calc::to_places(amount, 2);
        if (std::trunc(cents) == cents) {
            text = whole_text(cents);
        } else {
            char buffer[400];
            std::snprintf(buffer, sizeof buffer, "%.2f", cents);
            text = buffer;
        }
    }
    if (text == "-0") {
        text = "0";
    }
    const std::size_t sign = text.front() == '-' ? 1 : 0;
    const std::size_t whole_digits = std::min(text.find('.'), text.size()) - sign;
    if (whole_digits == 4) {
        text.insert(sign + 1, ",");  // calc::grouped leaves four digits alone
        return text;
    }
    return calc::grouped(text);
}

std::optional<std::string> locale_currency(const QLocale& locale) {
    const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return code.toStdString();
}

std::optional<std::vector<Line>> answer_in(std::string_view text, const QLocale& locale) {
    return answer_with(text, locale_currency(locale));
}

std::optional<std::vector<Line>> answer_with(std::string_view text, const std::optional<std::string>& currency_code) {
    const auto bill = said(text);
    if (!bill || !bill->amount || !(*bill->amount > 0)) {
        return std::nullopt;
    }
    const double amount = *bill->amount;
    if (!std::isfinite(amount * 2 * 100)) {
        return std::nullopt;  // a total with a full tip, in cents, would not be a finite number
    }
    const bool split = bill->split_word;
    if (split && (!bill->ways || *bill->ways < 2 || *bill->ways > 100 || std::trunc(*bill->ways) != *bill->ways)) {
        return std::nullopt;
    }
    const double ways = split ? *bill->ways : 1;
    bool whole = bill->currency == Currency::Whole;
    if (bill->currency == Currency::Unmentioned && currency_code) {
        whole = one_of(*currency_code, {"JPY", "KRW", "ISK", "HUF", "IDR"}) && amount >= 1000;
    }
    const auto m = [whole](double value) { return money(whole, value); };
    const std::string ways_text = whole_text(ways);

    std::vector<Line> lines;
    if (!bill->tip_word && !bill->percent) {
        const std::string each = m(amount / ways);
        lines.push_back({each + " each", without_commas(each), m(amount) + " split " + ways_text + " ways"});
        return lines;
    }
    const bool given = bill->percent && *bill->percent >= 0 && *bill->percent <= 100;
    const std::vector<double> percents = given ? std::vector<double>{*bill->percent} : std::vector<double>{15, 18, 20};
    if (split) {
        for (double p : percents) {
            const double total = amount * (1 + p / 100);
            const std::string each = m(total / ways);
            lines.push_back(
                {each + " each", without_commas(each),
                 m(amount) + " with a " + pct(p) + " tip, " + m(total) + " in all, split " + ways_text + " ways"});
        }
    } else if (given) {
        const double p = percents.front();
        const double tip = p * amount / 100;
        lines.push_back({m(tip) + " tip", without_commas(m(tip)), pct(p) + " of " + m(amount)});
        lines.push_back(
            {m(tip + amount) + " in all", without_commas(m(tip + amount)), m(amount) + " and a " + pct(p) + " tip"});
    } else {
        for (double p : percents) {
            const double tip = amount * p / 100;
            lines.push_back({m(tip) + " tip", without_commas(m(tip)),
                             pct(p) + " of " + m(amount) + " · " + m(amount + tip) + " in all"});
        }
    }
    return lines;
}

}  // namespace bill
