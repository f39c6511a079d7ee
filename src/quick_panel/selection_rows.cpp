// The rows offered for selected text.

#include <QRegularExpression>
#include <QString>

#include "calc/calc.h"
#include "commands/web.h"
#include "quick_panel/text.h"
#include "quick_panel/word_cards.h"
#include "words/words.h"

namespace quick_panel {
namespace {

constexpr std::size_t kLookUpWords = 3;
constexpr qsizetype kLookUpCharacters = 40;
constexpr qsizetype kQrCharacters = 1000;
constexpr std::uint32_t kWordTint = 0xA2382F;

std::string base_language(std::string_view code) {
    return std::string(code.substr(0, code.find_first_of("_-")));
}

Item command(std::string title, std::string subtitle, std::string_view symbol, std::uint32_t tint, commands::Run run,
             std::string_view kind) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle),
                                           commands::Icon{commands::Icon::Symbol{tint, symbol}}, std::move(run),
                                           std::nullopt, std::nullopt, kind}};
}

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

Items selection_rows(std::string_view text, const WordReads& reads) {
    const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    const std::string t = trimmed.toStdString();
    Items rows;
    if (t.empty())
        return rows;
    const bool multiline = t.find('\n') != std::string::npos;
    const auto word_list = trimmed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const std::size_t word_total = static_cast<std::size_t>(word_list.size());

    // 1. Translation, when the text is not in the user's own language.
    std::optional<std::string> preferred;
    if (reads.preferred_languages)
        if (auto list = reads.preferred_languages(); !list.empty())
            preferred = base_language(list.front());
    std::optional<std::string> detected;
    if (reads.language_of)
        if (auto code = reads.language_of(t))
            detected = base_language(*code);
    if (detected && (!preferred || *detected != *preferred))
        if (auto request = translate::request("translate " + t))
            rows.push_back(translation(*request, reads));

    // 2. Look-ups and links, for one line.
    if (!multiline) {
        if (word_total >= 1 && word_total <= kLookUpWords && trimmed.size() <= kLookUpCharacters) {
            rows.push_back(waiting_definition(t));
            if (reads.synonyms && reads.synonyms(t))
                rows.push_back(synonyms(t, reads));
        }
        if (t.starts_with("http://") || t.starts_with("https://"))
            rows.push_back(command("Open Link", t, "safari.fill", 0x30B0C7, commands::Run::OpenUrl{t}, "Website"));
    }

    // 4. A calculation.
    if (auto calc = calc::answer(t))
        rows.push_back(Item::Answer{calc->first, calc->second, t, "Calculator", "equal", 0xFF9F0A});

    // 5. Web search.
    rows.push_back(Item::Command{commands::web(t)});

    // 6. Word count.
    const words::Counts counts = words::count(t);
    const std::string n = std::to_string(counts.words);
    rows.push_back(Item::Answer{calc::grouped(n) + (counts.words == 1 ? " word" : " words"), n,
                                calc::grouped(std::to_string(counts.characters)) + " characters \u00b7 " +
                                    calc::grouped(std::to_string(counts.lines)) +
                                    (counts.lines == 1 ? " line" : " lines"),
                                "Word Count", "number", kWordTint});

    // 7. QR code.
    if (trimmed.size() <= kQrCharacters)
        rows.push_back(command("Make a QR Code", "To scan with a phone", "qrcode", 0x636366,
                               commands::Run::Ask{"qr " + t}, "QR Code"));

    // 8. Plain text.
    rows.push_back(Item::Answer{"Copy as Plain Text", t, cut(t, 1, 60), "Copy", "doc.plaintext", 0x30D158});

    // 9. Text tools that change it.
    for (words::Tool tool : words::Tool::all) {
        std::string changed = tool.apply(t);
        if (changed == t)
            continue;
        rows.push_back(command("Make It " + std::string(tool.name()), cut(one_line(changed), 1, 60), tool.symbol(),
                               kWordTint, commands::Run::Paste{changed}, "Replace"));
    }
    return rows;
}

}  // namespace quick_panel
