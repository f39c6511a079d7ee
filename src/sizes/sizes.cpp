#include "sizes/sizes.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "calc/calc.h"

namespace sizes {
namespace {

using Words = std::vector<std::string_view>;

const Words kShoeWords = {"shoe", "shoes", "boot", "boots", "heels", "sneaker", "sneakers", "trainers"};
const Words kClothesWords = {"tee",     "top",     "tops",    "coat",   "shirt",   "shirts",  "tshirt",
                             "t-shirt", "jacket",  "jackets", "hoodie", "sweater", "clothes", "clothing",
                             "dress",   "dresses", "skirt",   "skirts", "blouse",  "blouses"};
const Words kWomenWords = {"w", "women", "woman", "womens", "women's", "ladies", "female"};
const Words kWomensGarments = {"dress", "dresses", "skirt", "skirts", "blouse", "blouses"};
const Words kMenWords = {"men", "man", "mens", "men's", "male"};
const Words kTopWords = {"top", "tops"};
const Words kSizeWords = {"size", "sizes"};
const Words kFillerWords = {"a", "of", "is", "my", "for", "what", "extra", "convert"};

bool one_of(std::string_view word, const Words& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool any_of(const std::vector<std::string>& tokens, const Words& words) {
    return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return one_of(t, words); });
}

bool accepted(std::string_view word) {
    for (const Words* words : {&kShoeWords, &kClothesWords, &kWomenWords, &kMenWords, &kSizeWords, &kFillerWords}) {
        if (one_of(word, *words)) {
            return true;
        }
    }
    return false;
}

std::optional<double> number(std::string_view text) {
    const auto value = calc::decimal(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// Split on white space; "42eu" and "9.5us" become a number and a system word.
std::vector<std::string> tokens(const std::string& question) {
    std::vector<std::string> out;
    const QStringList parts =
        QString::fromStdString(question).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const std::string word = part.toStdString();
        const auto at = std::find_if(word.begin(), word.end(),
                                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
        const std::size_t split = static_cast<std::size_t>(at - word.begin());
        if (at != word.end() && split > 0 && number(std::string_view(word).substr(0, split)) &&
            system(std::string_view(word).substr(split))) {
            out.push_back(word.substr(0, split));
            out.push_back(word.substr(split));
        } else {
            out.push_back(word);
        }
    }
    return out;
}

std::optional<std::size_t> column(const Table& table, std::string_view header) {
    const auto at = std::find(table.headers.begin(), table.headers.end(), header);
    return at == table.headers.end() ? std::nullopt : std::optional<std::size_t>(at - table.headers.begin());
}

// The column itself, or the letter column for US and UK where the table has no such column.
std::optional<std::size_t> column_or_letters(const Table& table, std::string_view code) {
    if (auto found = column(table, code)) {
        return found;
    }
    if (code == "US" || code == "UK") {
        return column(table, "Size");
    }
    return std::nullopt;
}

bool fits(const Table& table, std::size_t col, double value) {
    double low = INFINITY;
    double high = -INFINITY;
    for (const auto& row : table.rows) {
        if (const auto cell = number(row[col])) {
            low = std::min(low, *cell);
            high = std::max(high, *cell);
        }
    }
    return value >= low - 0.5 && value <= high + 0.5;
}

struct Size {
    std::optional<double> value;           // a number ...
    std::string_view letter;               // ... or a letter size
    std::optional<std::string_view> code;  // the number's size system
};

std::optional<std::size_t> source_column(const Table& table, const Size& size) {
    if (!size.value) {
        return column(table, "Size");
    }
    if (size.code) {
        return column_or_letters(table, *size.code);
    }
    static const Words lettered = {"KR", "US", "EU"};
    static const Words numbered = {"KR", "EU", "US", "JP"};
    for (std::string_view code : column(table, "Size") ? lettered : numbered) {
        const auto col = column(table, code);
        if (col && fits(table, *col, *size.value)) {
            return col;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> matching_row(const Table& table, std::size_t col, const Size& size) {
    std::optional<std::size_t> best;
    double best_distance = INFINITY;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::string_view cell = table.rows[r][col];
        if (!size.value) {
            if (cell == size.letter) {
                return r;
            }
            continue;
        }
        const auto cell_value = number(cell);
        if (cell_value && std::fabs(*cell_value - *size.value) < best_distance) {
            best = r;
            best_distance = std::fabs(*cell_value - *size.value);
        }
    }
    if (size.value && best_distance > 1.0) {
        return std::nullopt;
    }
    return best;
}

std::optional<Line> match(const Table& table, const Size& size, const std::optional<std::string_view>& target) {
    const auto col = source_column(table, size);
    const auto row = col ? matching_row(table, *col, size) : std::nullopt;
    if (!row) {
        return std::nullopt;
    }
    std::string joined;
    for (std::size_t c = 0; c < table.headers.size(); ++c) {
        joined += (c ? " · " : "") + line(table, *row, c);
    }
    Line out{joined, joined, std::string(table.title) + " · " + joined + " · brands differ a little"};
    if (target) {
        if (const auto wanted = column_or_letters(table, *target)) {
            out.title = line(table, *row, *wanted);
            out.copy = std::string(table.rows[*row][*wanted]);
        }
    }
    return out;
}

std::string normalised(std::string_view text) {
    QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    while (line.endsWith(u'?')) {
        line.chop(1);
    }
    return line.toLower().replace(u'’', u'\'').toStdString();
}

void strip_suffix(std::string& text, std::string_view suffix) {
    while (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
        text.resize(text.size() - suffix.size());
    }
}

}  // namespace

std::optional<std::string_view> system(std::string_view word) {
    static const std::array<std::pair<Words, std::string_view>, 5> systems = {{
        {{"us", "usa", "american"}, "US"},
        {{"uk", "british"}, "UK"},
        {{"eu", "eur", "euro", "european"}, "EU"},
        {{"jp", "cm", "japan", "japanese"}, "JP"},
        {{"kr", "mm", "korea", "korean"}, "KR"},
    }};
    for (const auto& [words, code] : systems) {
        if (one_of(word, words)) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> letter(std::string_view word) {
    static const std::array<std::pair<Words, std::string_view>, 8> letters = {{
        {{"s", "small"}, "S"},
        {{"m", "medium"}, "M"},
        {{"l", "large"}, "L"},
        {{"xs"}, "XS"},
        {{"xl"}, "XL"},
        {{"xxs"}, "XXS"},
        {{"xxl", "2xl"}, "XXL"},
        {{"3xl", "xxxl"}, "3XL"},
    }};
    for (const auto& [words, size] : letters) {
        if (one_of(word, words)) {
            return size;
        }
    }
    return std::nullopt;
}

std::string line(const Table& table, std::size_t row, std::size_t col) {
    const std::string_view header = table.headers[col];
    const std::string value(table.rows[row][col]);
    const bool shoes = table.title.ends_with("shoes");
    if (shoes && header == "JP") {
        return value + " cm";
    }
    if (shoes && header == "KR") {
        return value + " mm";
    }
    if (header == "Size") {
        return value;
    }
    return std::string(header) + " " + value;
}

std::string_view symbol(const Line& line) {
    return line.detail.find("shoes") != std::string::npos ? "shoe.fill" : "tshirt.fill";
}

std::optional<std::vector<Line>> answer(std::string_view text) {
    const std::string line_text = normalised(text);
    std::string question = line_text;
    std::optional<std::string> phrase;
    for (std::string_view connector : {" in ", " to "}) {
        const auto at = line_text.rfind(connector);
        if (at != std::string::npos) {
            question = line_text.substr(0, at);
            const QString rest = QString::fromStdString(line_text.substr(at + connector.size())).trimmed();
            phrase = rest.toStdString();
            strip_suffix(*phrase, " size");
            strip_suffix(*phrase, " sizes");
            break;
        }
    }
    const std::vector<std::string> toks = tokens(question);
    const bool shoe = any_of(toks, kShoeWords);
    const bool clothes = any_of(toks, kClothesWords);
    if (!shoe && !clothes && !(phrase && any_of(toks, kSizeWords))) {
        return std::nullopt;
    }
    const bool women = any_of(toks, kWomenWords) || any_of(toks, kWomensGarments);
    const bool men = any_of(toks, kMenWords) || (clothes && !women && !any_of(toks, kTopWords));
    for (const std::string& t : toks) {
        if (!system(t) && !letter(t) && !number(t) && !accepted(t)) {
            return std::nullopt;
        }
    }

    Size size;
    for (std::size_t i = 0; i < toks.size() && !size.value && size.letter.empty(); ++i) {
        if ((size.value = number(toks[i]))) {
            size.code = i > 0 ? system(toks[i - 1]) : std::nullopt;
            if (!size.code && i + 1 < toks.size()) {
                size.code = system(toks[i + 1]);
            }
        } else if (const auto l = letter(toks[i])) {
            size.letter = *l;
        }
    }
    if (!size.value && size.letter.empty()) {
        return std::nullopt;
    }

    const auto& all = tables();
    std::vector<const Table*> chosen;
    if (clothes && !shoe) {
        chosen = women ? std::vector{&all[0]} : men ? std::vector{&all[1]} : std::vector{&all[0], &all[1]};
    } else if (women != men) {
        chosen = {women ? &all[3] : &all[2]};
    } else {
        chosen = {&all[2], &all[3]};
    }

    std::optional<std::string_view> target;
    if (phrase) {
        if (one_of(*phrase, {"us letter", "letters", "letter"})) {
            target = "Size";
        } else if (!(target = system(*phrase))) {
            return std::nullopt;
        }
    }
    std::vector<Line> lines;
    for (const Table* table : chosen) {
        if (auto found = match(*table, size, target)) {
            lines.push_back(std::move(*found));
        }
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    return lines;
}

}  // namespace sizes
