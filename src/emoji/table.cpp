#include "emoji/table.h"

#include <deque>

#include "apps/names.h"

namespace emoji {

extern const char kTable[];
extern const std::size_t kTableSize;

std::vector<Emoji> parse(std::string_view text) {
    std::vector<Emoji> out;
    bool header = true;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The source comments lead; "#️⃣" later is an entry like any other.
        if (header && line.starts_with('#'))
            continue;
        header = false;
        const auto t1 = line.find('\t');
        if (t1 == std::string_view::npos)
            continue;
        const auto t2 = line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos)
            continue;
        Emoji e;
        e.text = line.substr(0, t1);
        e.name = line.substr(t1 + 1, t2 - t1 - 1);
        const auto t3 = line.find('\t', t2 + 1);
        e.group = line.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1);
        if (t3 != std::string_view::npos) {
            const auto t4 = line.find('\t', t3 + 1);
            e.keywords =
                line.substr(t3 + 1, t4 == std::string_view::npos ? std::string_view::npos : t4 - t3 - 1);
        }
        out.push_back(e);
    }
    return out;
}

const std::vector<Emoji>& table() {
    static const std::vector<Emoji> entries = parse(std::string_view(kTable, kTableSize));
    return entries;
}

Index::Index(const std::vector<Emoji>& entries) : entries_(entries) {
    // Strings first (their buffers must not move), views after.
    std::deque<std::string> folded;
    struct Pending {
        std::size_t name = 0;
        std::vector<std::size_t> texts;
    };
    std::vector<Pending> pending;
    auto add = [&](std::string_view raw) {
        folded.push_back(apps::fold(raw));
        folded.push_back(apps::initials(folded.back()));
        return folded.size() - 2;
    };
    for (const Emoji& e : entries) {
        Pending p;
        p.name = add(e.name);
        std::string_view rest = e.keywords;
        while (!rest.empty()) {
            const auto bar = rest.find(" | ");
            const std::string_view phrase = rest.substr(0, bar);
            rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 3);
            if (phrase.empty())
                continue;
            p.texts.push_back(add(phrase));
            if (phrase.find(' ') != std::string_view::npos) {
                std::string_view words = phrase;
                while (!words.empty()) {
                    const auto sp = words.find(' ');
                    const std::string_view word = words.substr(0, sp);
                    words = sp == std::string_view::npos ? std::string_view{} : words.substr(sp + 1);
                    if (!word.empty())
                        p.texts.push_back(add(word));
                }
            }
        }
        pending.push_back(std::move(p));
    }
    store_.assign(std::make_move_iterator(folded.begin()), std::make_move_iterator(folded.end()));
    auto text_at = [&](std::size_t i) { return Text{store_[i], store_[i + 1]}; };
    for (const Pending& p : pending) {
        Row row;
        row.name = text_at(p.name);
        row.first = texts_.size();
        for (std::size_t t : p.texts)
            texts_.push_back(text_at(t));
        row.last = texts_.size();
        rows_.push_back(row);
    }
}

void Index::search(std::string_view query, std::vector<Match>& out) const {
    out.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const auto name = apps::scored(row.name.folded, row.name.initials, query);
        std::optional<float> keyword;
        for (std::size_t t = row.first; t < row.last; ++t)
            if (auto s = apps::scored(texts_[t].folded, texts_[t].initials, query); s && (!keyword || *s > *keyword))
                keyword = s;
        float score = 0;
        if (name)
            score = keyword ? std::max(*name + 20, *keyword - 2) : *name + 20;
        else if (keyword)
            score = *keyword - 2;
        else
            continue;
        if (score >= 40)
            out.push_back({i, score, &entries_[i]});
    }
}

std::vector<Match> Index::search(std::string_view query) const {
    std::vector<Match> out;
    search(query, out);
    return out;
}

const Index& index() {
    static const Index built(table());
    return built;
}

}  // namespace emoji
