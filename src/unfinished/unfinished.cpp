#include "unfinished/unfinished.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "bill/bill.h"
#include "calc/calc.h"
#include "currency/currency.h"
#include "kitchen/kitchen.h"
#include "text/unicode.h"

namespace unfinished {

// clang-format off
const std::array<AskPrompt, 28> ASK_PROMPTS = {{
    {"price of", "Type a stock or a coin: “price of apple”", "ask:price"},
    {"time in", "Type a city: “time in tokyo”", "ask:time"},
    {"what time is it in", "Type a city: “what time is it in london”", "ask:time"},
    {"weather in", "Type a city: “weather in paris”", "ask:weather"},
    {"air quality in", "Type a city: “air quality in seoul”", "ask:air"},
    {"holidays in", "Type a country: “holidays in japan”", "ask:holidays"},
    {"directions to", "Type a place: “directions to the airport”", "ask:directions"},
    {"directions from", "Type two places: “directions from gangnam to hongdae”", "ask:directions"},
    {"how do i get to", "Type a place: “how do i get to lotte world”", "ask:directions"},
    {"flight", "Type a flight number: “flight KE 17”", "ask:flight"},
    {"define", "Type a word: “define serendipity”", "ask:define"},
    {"meaning of", "Type a word: “meaning of ephemeral”", "ask:define"},
    {"synonyms for", "Type a word: “synonyms for happy”", "ask:synonyms"},
    {"spell", "Type a word: “spell accomodate”", "ask:spell"},
    {"translate", "Type what to translate: “translate good morning to japanese”", "ask:translate"},
    {"how do you say", "Type what to translate: “how do you say thank you in french”", "ask:translate"},
    {"remind me to", "Type what, and when: “remind me to call mom at 5pm”", "ask:reminder"},
    {"remind me", "Type what, and when: “remind me to call mom at 5pm”", "ask:reminder"},
    {"timer", "Type how long: “timer 10 min”", "ask:timer"},
    {"alarm", "Type a time: “alarm 7am”", "ask:alarm"},
    {"sleep in", "Type how long: “sleep in 30 min”", "ask:sleep-timer"},
    {"track", "Paste a tracking number", "ask:track"},
    {"event", "Type what, and when: “event lunch friday at 1pm”", "ask:event"},
    {"shoe size", "Type a size: “shoe size us 10 in eu”", "ask:sizes"},
    {"days until", "Type a day: “days until christmas”", ""},
    {"how many days until", "Type a day: “how many days until christmas”", ""},
    {"days since", "Type a day: “days since january 1”", ""},
    {"weeks until", "Type a day: “weeks until june 1”", ""},
}};
// clang-format on

namespace {

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::size_t scalars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

Unfinished make(Topic topic, std::string text, std::string hint, std::string key = {}) {
    return Unfinished{topic, std::move(key), std::move(text), std::move(hint)};
}

constexpr std::string_view kMath = "Type a number to work it out";

bool math(std::string_view l) {
    const bool call_form = l.ends_with("(") || l == "√" || l == "sqrt";
    if (call_form) {
        std::string_view s = l;
        while (s.ends_with("("))
            s.remove_suffix(1);
        s = trim_right(s);
        if (s.empty())
            return false;
        const char last = s.back();
        if (last == '+' || last == '-' || last == '*' || last == '/' || last == '^' || last == '(' ||
            (last >= '0' && last <= '9') || s.ends_with("×") || s.ends_with("÷"))
            return true;
        for (std::string_view name : {"sqrt", "√", "log", "ln", "sin", "cos", "tan", "abs", "round", "floor", "ceil"})
            if (s.ends_with(name))
                return true;
        return false;
    }

    static constexpr std::string_view kShort[] = {"*", "+", "-", "/", "^"};
    static constexpr std::string_view kLong[] = {"**", "*", "+", "-", "×", "/", "÷", "^", " x", " of", "%of"};
    std::string_view op;
    if (scalars(l) == 1 && l.size() == 1) {
        for (auto o : kShort)
            if (l == o)
                op = o;
    } else {
        for (auto o : kLong)
            if (l.ends_with(o)) {
                op = o;
                break;
            }
    }
    if (op.empty())
        return false;
    std::string operand;
    for (char c : trim_right(l.substr(0, l.size() - op.size())))
        if (c != ',')
            operand.push_back(c);
    if (!operand.empty() && calc::decimal(operand))
        return true;
    if (op == " of" || op == "%of")
        return operand.ends_with('%');
    return !operand.empty() && calc::answer(operand).has_value();
}

std::string shortest(double x) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

std::optional<std::string> bill_hint(std::string_view t, std::string_view l) {
    if (!(l == "tip" || l == "split" || l.starts_with("tip ") || l.starts_with("split ")))
        return std::nullopt;
    const auto b = bill::said(t);
    if (!b)
        return std::nullopt;
    if (b->split_word && b->amount && !b->ways) {
        const double a = *b->amount;
        return "Type how many: “split " + bill::money(std::floor(a) == a, a) + " four ways”";
    }
    if (b->split_word && !b->amount && !b->ways)
        return std::string("Type the bill, and how many: “split 120 four ways”");
    if (!b->amount && (!b->split_word || b->ways)) {
        const double p = b->percent.value_or(18.0);
        const std::string pct = std::floor(p) == p && std::abs(p) < 1e15
                                    ? std::to_string(static_cast<long long>(p))
                                    : shortest(p);
        return "Type the bill: “tip " + pct + "% on 84”";
    }
    return std::nullopt;
}

std::optional<std::string> kitchen_hint(const std::string& l) {
    for (std::string_view ending : {" in", " to", " into"}) {
        if (!std::string_view(l).ends_with(ending))
            continue;
        const std::string before = l.substr(0, l.size() - ending.size());
        if (auto q = kitchen::asked(before); q && q->from) {
            const char* unit = q->from->measure == kitchen::Measure::Volume ? "grams" : "cups";
            return "Type a unit: “" + before + std::string(ending) + " " + unit + "”";
        }
    }
    std::vector<std::string> words;
    std::string word;
    for (char c : l) {
        if (space(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    const auto amount = kitchen::amount(words);
    if (!amount)
        return std::nullopt;
    const std::vector<std::string> after_amount(words.begin() + amount->second, words.end());
    const auto unit = kitchen::unit(after_amount);
    if (!unit)
        return std::nullopt;
    const std::size_t used = static_cast<std::size_t>(amount->second + unit->second);
    if (words.size() == used + 1 && words.back() == "of")
        return "Type what's measured: “" + l + " flour”";
    return std::nullopt;
}

}  // namespace

std::string conversion(std::string_view query, std::string_view completion) {
    const std::string joined = std::string(query) + std::string(completion);
    std::string out;
    bool gap = false;
    for (char c : joined) {
        if (space(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty())
            out.push_back(' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

std::optional<Unfinished> asked(std::string_view query) {
    const std::string t = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).trimmed().toStdString();
    if (t.empty() || scalars(t) > 60)
        return std::nullopt;
    const std::string l = unicode::lower(t);

    if (math(l))
        return make(Topic::Math, t, std::string(kMath));

    if (!calc::answer(t))
        if (auto completion = calc::hint(query))
            return make(Topic::Unit, t, "Type a unit: “" + conversion(query, *completion) + "”");

    // Without rates a conversion has no answer: then it too shows how it ends
    // (the rates are already fetched or known missing by the time this runs).
    if (!currency::answer(t))
        if (auto completion = currency::hint(query))
            return make(Topic::Currency, t, "Type a currency: “" + conversion(query, *completion) + "”");

    if (auto hint = bill_hint(t, l))
        return make(Topic::Bill, t, std::move(*hint));

    if (auto hint = kitchen_hint(l))
        return make(Topic::Kitchen, t, std::move(*hint));

    static constexpr std::string_view kChoices[] = {"pick",         "pick one",       "pick from",
                                                    "choose from",  "pick for me",    "pick between",
                                                    "help me pick", "choose between", "help me choose"};
    static constexpr std::string_view kNumbers[] = {"random between", "random number from", "pick a number from",
                                                    "random number between", "pick a number between"};
    for (auto p : kChoices)
        if (l == p)
            return make(Topic::Pick, t, "Type the choices: “pick sushi, pizza or tacos”");
    for (auto p : kNumbers)
        if (l == p)
            return make(Topic::Pick, t, "Type two numbers: “random number between 1 and 10”");

    for (const auto& row : ASK_PROMPTS)
        if (l == row.phrase)
            return row.key.empty() ? make(Topic::Date, t, std::string(row.hint))
                                   : make(Topic::Ask, t, std::string(row.hint), std::string(row.key));
    return std::nullopt;
}

}  // namespace unfinished
