// Search text to Query: words, name tokens, typo allowances, Unicode forms.
#include <re2/re2.h>
#include <utf8proc.h>

#include <chrono>
#include <cstdlib>

#include "kestrin/query/internal/util.h"
#include "kestrin/query/query.h"

namespace kestrin::query {

uint64_t class_mask(std::string_view text) {
    uint64_t m = 0;
    for (unsigned char c : text)
        m |= uint64_t{1} << char_class(c);
    return m;
}

uint32_t wall_now() {
    auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (s < 0)
        return 0;
    return s > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(s);
}

void Token::set_typos(bool deep_allowed) {
    size_t len = text.size();
    if (kind != kFuzzy || len <= 4) {
        typos = 0;
    } else {
        typos = len <= 7 ? 1 : 2;
    }
    deep = typos > 0 && deep_allowed;
    rest_mask = len > 1 ? class_mask(std::string_view(text).substr(1)) : 0;
    heads = 0;
    if (typos > 0) {
        heads |= uint64_t{1} << (41 + internal::fold(static_cast<uint8_t>(text[0])) % 23);
        if (deep_allowed && typos == 2 && len > 1) {
            heads |= uint64_t{1} << (41 + internal::fold(static_cast<uint8_t>(text[1])) % 23);
        }
    }
}

bool Query::push_token(std::string_view piece) {
    if (piece.empty())
        return false;
    Token t;
    if (piece[0] == '!') {
        t.negated = true;
        piece.remove_prefix(1);
        if (piece.empty())
            return false;
    }
    if (piece[0] == '^') {
        piece.remove_prefix(1);
        t.kind = kPrefix;
    } else if (piece[0] == '\'') {
        piece.remove_prefix(1);
        t.kind = kExact;
    } else if (piece.back() == '$') {
        piece.remove_suffix(1);
        t.kind = kSuffix;
    } else {
        t.kind = t.negated ? kExact : kFuzzy;
    }
    if (piece.empty())
        return false;
    if (!t.negated) {
        size_t positives = 0;
        for (const Token& x : tokens)
            positives += !x.negated;
        if (positives >= 8) {
            size_t first = 0;
            while (tokens[first].negated)
                ++first;
            tokens.erase(tokens.begin() + static_cast<ptrdiff_t>(first));
            for (size_t i = first; i < tokens.size(); ++i) {
                if (!tokens[i].negated) {
                    tokens[i].linked = false;
                    break;
                }
            }
        }
    }
    t.text = internal::lower(piece);
    t.mask = class_mask(t.text);
    t.set_typos(false);
    tokens.push_back(std::move(t));
    return true;
}

std::string Query::joined() const {
    std::string out;
    size_t count = 0;
    for (const Token& t : tokens) {
        if (t.negated)
            continue;
        if (t.linked)
            return {};
        ++count;
        for (char c : t.text) {
            if (c != ' ' && c != '-' && c != '.' && c != '_')
                out.push_back(c);
        }
    }
    return count >= 2 ? out : std::string();
}

std::string Query::pattern_of(const Regex& re) {
    return re ? re->pattern() : std::string();
}

namespace {

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!cur.empty())
                words.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        words.push_back(std::move(cur));
    return words;
}

bool is_glob_word(std::string_view rest) {
    if (rest.find_first_of("*?[{") != std::string_view::npos)
        return true;
    return rest.size() > 1 && rest.back() == '/';
}

// A name part of the form "*.ext" (two pieces, "" and ".ext" with no further dot).
std::optional<std::string> star_ext(const Alt& alt) {
    if (!alt.name || alt.name->type != Part::Type::Stars || alt.name->pieces.size() != 2)
        return std::nullopt;
    const auto& p = alt.name->pieces;
    if (!p[0].empty() || p[1].size() < 2 || p[1][0] != '.')
        return std::nullopt;
    std::string rest = p[1].substr(1);
    if (rest.find('.') != std::string::npos)
        return std::nullopt;
    return rest;
}

bool all_ascii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

Result<Query> Query::parse_form(std::string_view text, std::string_view home, uint32_t now) {
    Query q;
    for (const std::string& word : split_words(text)) {
        std::string_view w = word;
        size_t colon = w.find(':');
        if (colon != std::string_view::npos) {
            auto r = q.filter(w.substr(0, colon), w.substr(colon + 1), home, now);
            if (!r)
                return r.error();
            if (*r == FilterResult::Consumed)
                continue;
        }
        bool negated = !w.empty() && w[0] == '!';
        std::string_view rest = negated ? w.substr(1) : w;
        if (is_glob_word(rest)) {
            Status s = q.push_glob(rest, negated);
            if (!s)
                return s.error();
            continue;
        }
        size_t piece_no = 0;
        size_t start = 0;
        while (start <= w.size()) {
            size_t slash = w.find('/', start);
            size_t end = slash == std::string_view::npos ? w.size() : slash;
            std::string_view piece = w.substr(start, end - start);
            if (!piece.empty()) {
                bool appended = q.push_token(piece);
                if (piece_no > 0 && appended && !q.tokens.back().negated)
                    q.tokens.back().linked = true;
                ++piece_no;
            }
            if (slash == std::string_view::npos)
                break;
            start = slash + 1;
        }
    }
    // Globs whose every alternative ends in "*.ext" become extensions.
    for (Glob& g : q.globs) {
        if (g.negated || g.alts.empty())
            continue;
        std::vector<std::string> collected;
        bool all = true;
        for (const Alt& a : g.alts) {
            auto e = star_ext(a);
            if (!e) {
                all = false;
                break;
            }
            collected.push_back(std::move(*e));
        }
        if (!all)
            continue;
        if (!q.exts.empty()) {
            std::vector<std::string> kept;
            for (const std::string& e : q.exts) {
                for (const std::string& c : collected) {
                    if (e == c) {
                        kept.push_back(e);
                        break;
                    }
                }
            }
            q.exts = std::move(kept);
        } else {
            q.exts = collected;
        }
        if (q.exts.empty())
            q.exts.push_back("/");
        for (Alt& a : g.alts)
            a.name->pieces = {std::string(), std::string()};
    }
    return q;
}

Result<Query> Query::parse(std::string_view text, std::string_view home) {
    return parse(text, home, wall_now());
}

Result<Query> Query::parse(std::string_view text, std::string_view home, uint32_t now) {
    auto first = parse_form(text, home, now);
    if (!first || all_ascii(text))
        return first;
    std::optional<std::string> other;
    if (auto nfc = normalized(text, 2)) {
        if (*nfc != text) {
            other = std::move(nfc);
        } else if (auto nfd = normalized(text, 0); nfd && *nfd != text) {
            other = std::move(nfd);
        }
    } else {
        return first;
    }
    if (!other)
        return first;
    auto second = parse_form(*other, home, now);
    if (second && second->tokens.size() == first->tokens.size())
        first->alt_tokens = std::move(second->tokens);
    return first;
}

std::optional<std::string> normalized(std::string_view text, int form) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    int options = UTF8PROC_STABLE | (form == 2 ? UTF8PROC_COMPOSE : UTF8PROC_DECOMPOSE);
    utf8proc_uint8_t* out = nullptr;
    utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &out, static_cast<utf8proc_option_t>(options));
    if (n < 0) {
        std::free(out);
        return std::nullopt;
    }
    std::string result(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    std::free(out);
    return result;
}

}  // namespace kestrin::query
