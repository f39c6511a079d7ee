// Path globs: brace expansion, component patterns and whole-path matching.
#include <re2/re2.h>

#include <algorithm>

#include "kestrin/query/internal/regex.h"
#include "kestrin/query/internal/util.h"
#include "kestrin/query/query.h"

namespace kestrin::query {
namespace {

constexpr size_t kMaxAlternatives = 64;

using internal::components;

// ok[i][j]: parts[i..] match comps[j..end); with `open_end` the last part may
// stop before `end` (the run may end anywhere).
class PartsTable {
public:
    PartsTable(const std::vector<Part>& parts, const std::vector<std::string_view>& comps, size_t end, bool open_end)
        : cols_(end + 1), ok_((parts.size() + 1) * cols_, 0) {
        size_t np = parts.size();
        for (size_t j = 0; j <= end; ++j)
            at(np, j) = open_end || j == end;
        for (size_t i = np; i-- > 0;) {
            if (parts[i].type == Part::Type::Deep) {
                bool any = false;
                for (size_t j = end + 1; j-- > 0;) {
                    any = any || at(i + 1, j);
                    at(i, j) = any;
                }
            } else {
                for (size_t j = 0; j <= end; ++j) {
                    at(i, j) = j < end && at(i + 1, j + 1) && parts[i].matches(comps[j]);
                }
            }
        }
    }
    bool get(size_t i, size_t j) const { return ok_[i * cols_ + j] != 0; }

private:
    uint8_t& at(size_t i, size_t j) { return ok_[i * cols_ + j]; }
    size_t cols_;
    std::vector<uint8_t> ok_;
};

void collapse_deep(std::vector<Part>& parts) {
    std::vector<Part> out;
    for (Part& p : parts) {
        if (p.type == Part::Type::Deep && !out.empty() && out.back().type == Part::Type::Deep)
            continue;
        out.push_back(std::move(p));
    }
    parts = std::move(out);
}

Result<Alt> build_alt(std::string_view t) {
    Alt alt;
    if (t.starts_with("./")) {
        alt.anchor = 1;
        t.remove_prefix(2);
    } else if (t.starts_with("/")) {
        alt.anchor = 2;
    } else {
        std::string_view trimmed = t;
        while (!trimmed.empty() && trimmed.back() == '/')
            trimmed.remove_suffix(1);
        if (trimmed.find('/') == std::string_view::npos)
            alt.anchor = 0;
        else
            alt.anchor = t.find_first_of("*?[") != std::string_view::npos ? 1 : 0;
    }
    std::vector<std::string_view> comps = components(t);
    bool folder_only = (!t.empty() && t.back() == '/') || comps.empty();
    size_t folder_count = folder_only ? comps.size() : comps.size() - 1;
    if (!folder_only) {
        auto name = Part::of(comps.back());
        if (!name)
            return name.error();
        alt.name = std::move(*name);
    }
    for (size_t i = 0; i < folder_count; ++i) {
        auto p = Part::of(comps[i]);
        if (!p)
            return p.error();
        alt.dirs.push_back(std::move(*p));
    }
    collapse_deep(alt.dirs);
    return alt;
}

}  // namespace

std::vector<std::string> expand_braces(std::string_view text) {
    // Literal segments and brace groups: lit0 {g0} lit1 {g1} ... litN.
    std::vector<std::string_view> lits;
    std::vector<std::vector<std::string_view>> groups;
    std::string_view rest = text;
    while (true) {
        size_t open = rest.find('{');
        size_t close = open == std::string_view::npos ? open : rest.find('}', open + 1);
        if (close == std::string_view::npos) {
            lits.push_back(rest);
            break;
        }
        lits.push_back(rest.substr(0, open));
        std::vector<std::string_view> items;
        std::string_view body = rest.substr(open + 1, close - open - 1);
        size_t s = 0;
        while (true) {
            size_t c = body.find(',', s);
            items.push_back(body.substr(s, c == std::string_view::npos ? std::string_view::npos : c - s));
            if (c == std::string_view::npos)
                break;
            s = c + 1;
        }
        groups.push_back(std::move(items));
        rest = rest.substr(close + 1);
    }
    // The first 64 combinations in order, the first group most significant.
    uint64_t total = 1;
    for (const auto& g : groups) {
        total = std::min<uint64_t>(total * g.size(), kMaxAlternatives);
    }
    std::vector<std::string> out;
    std::vector<size_t> digit(groups.size());
    for (uint64_t k = 0; k < total; ++k) {
        uint64_t rem = k;
        for (size_t g = groups.size(); g-- > 0;) {
            digit[g] = rem % groups[g].size();
            rem /= groups[g].size();
        }
        std::string s(lits[0]);
        for (size_t g = 0; g < groups.size(); ++g) {
            s += groups[g][digit[g]];
            s += lits[g + 1];
        }
        out.push_back(std::move(s));
    }
    return out;
}

Result<Part> Part::of(std::string_view c) {
    Part p;
    if (c == "**") {
        p.type = Type::Deep;
        return p;
    }
    if (c.find_first_of("*?[") == std::string_view::npos) {
        p.type = Type::Lit;
        p.lit = internal::lower(c);
        return p;
    }
    if (c.find_first_of("?[") == std::string_view::npos) {
        p.type = Type::Stars;
        size_t s = 0;
        while (true) {
            size_t star = c.find('*', s);
            p.pieces.push_back(internal::lower(c.substr(s, star == std::string_view::npos ? star : star - s)));
            if (star == std::string_view::npos)
                break;
            s = star + 1;
        }
        return p;
    }
    p.type = Type::Re;
    std::string body = "^";
    std::string run, best;
    auto end_run = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    for (size_t i = 0; i < c.size(); ++i) {
        char ch = c[i];
        if (ch == '*') {
            body += ".*";
            end_run();
        } else if (ch == '?') {
            body += ".";
            end_run();
        } else if (ch == '[' && c.find(']', i + 1) != std::string_view::npos) {
            size_t close = c.find(']', i + 1);
            std::string_view cls = c.substr(i + 1, close - i - 1);
            body += '[';
            if (!cls.empty() && cls[0] == '!') {
                body += '^';
                cls.remove_prefix(1);
            }
            for (char k : cls) {
                if (k != '\\' && k != '[' && k != '&' && k != '~')
                    body += k;
            }
            body += ']';
            end_run();
            i = close;
        } else {
            unsigned char u = static_cast<unsigned char>(ch);
            if (u == 0) {
                body += "\\x00";
            } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 0x80 ||
                       u == '_') {
                body += ch;
            } else {
                body += '\\';
                body += ch;
            }
            run += ch;
        }
    }
    end_run();
    body += "$";
    p.lit = internal::lower(best);
    p.re_text = "(?is-u)" + body;
    auto re = internal::compile_glob_regex(body);
    if (!re)
        return re.error();
    p.re = std::move(*re);
    return p;
}

bool Part::matches(std::string_view name) const {
    switch (type) {
        case Type::Deep:
            return true;
        case Type::Lit:
            return internal::eq_fold(name, lit);
        case Type::Re:
            return RE2::FullMatch(re2::StringPiece(name.data(), name.size()), *re);
        case Type::Stars: {
            const std::string& first = pieces.front();
            const std::string& last = pieces.back();
            if (name.size() < first.size() + last.size())
                return false;
            if (!internal::eq_fold(name.substr(0, first.size()), first))
                return false;
            if (!internal::eq_fold(name.substr(name.size() - last.size()), last))
                return false;
            size_t pos = first.size();
            size_t end = name.size() - last.size();
            for (size_t k = 1; k + 1 < pieces.size(); ++k) {
                const std::string& piece = pieces[k];
                bool found = false;
                while (pos + piece.size() <= end) {
                    if (internal::eq_fold(name.substr(pos, piece.size()), piece)) {
                        found = true;
                        break;
                    }
                    ++pos;
                }
                if (!found)
                    return false;
                pos += piece.size();
            }
            return true;
        }
    }
    return false;
}

bool Part::eq(const Part& o) const {
    if (type != o.type)
        return false;
    switch (type) {
        case Type::Deep:
            return true;
        case Type::Lit:
            return lit == o.lit;
        case Type::Stars:
            return pieces == o.pieces;
        case Type::Re:
            return re_text == o.re_text;
    }
    return false;
}

bool parts_match(const std::vector<Part>& parts, const std::vector<std::string_view>& comps) {
    PartsTable t(parts, comps, comps.size(), false);
    return t.get(0, 0);
}

bool parts_match_tail(const std::vector<Part>& parts, const std::vector<std::string_view>& comps) {
    PartsTable t(parts, comps, comps.size(), false);
    for (size_t s = 0; s <= comps.size(); ++s) {
        if (t.get(0, s))
            return true;
    }
    return false;
}

bool Glob::matches_path(std::string_view path, std::optional<std::string_view> base) const {
    if (alts.empty())
        return negated;
    for (const Alt& alt : alts) {
        std::string_view used = path;
        bool anchored;
        if (alt.anchor == 2) {
            anchored = true;
        } else {
            if (base) {
                if (path.size() <= base->size() || !path.starts_with(*base) || path[base->size()] != '/')
                    continue;
                used = path.substr(base->size());
            }
            anchored = base && alt.anchor == 1;
        }
        std::vector<std::string_view> comps = components(used);
        if (comps.empty())
            continue;
        size_t n = comps.size() - 1;
        bool ok = false;
        if (alt.name) {
            if (alt.name->matches(comps[n])) {
                PartsTable t(alt.dirs, comps, n, false);
                if (anchored) {
                    ok = t.get(0, 0);
                } else {
                    for (size_t s = 0; s <= n && !ok; ++s)
                        ok = t.get(0, s);
                }
            }
        } else {
            PartsTable t(alt.dirs, comps, n, true);
            if (anchored) {
                ok = t.get(0, 0);
            } else {
                for (size_t s = 0; s <= n && !ok; ++s)
                    ok = t.get(0, s);
            }
        }
        if (ok)
            return !negated;
    }
    return negated;
}

bool Glob::names_only() const {
    for (const Alt& a : alts) {
        if (a.anchor != 0 || !a.dirs.empty() || !a.name)
            return false;
    }
    return true;
}

bool Glob::split() const {
    if (names_only())
        return true;
    if (negated) {
        for (const Alt& a : alts) {
            if (a.name)
                return false;
        }
        return true;
    }
    const Alt& first = alts.front();
    for (const Alt& a : alts) {
        if (a.anchor != first.anchor || a.dirs.size() != first.dirs.size())
            return false;
        for (size_t i = 0; i < a.dirs.size(); ++i) {
            if (!a.dirs[i].eq(first.dirs[i]))
                return false;
        }
    }
    return true;
}

Status Query::push_glob(std::string_view pattern, bool neg) {
    std::vector<std::string> alternatives = expand_braces(pattern);
    bool shortcut = true;
    for (const std::string& a : alternatives) {
        if (a.size() < 3 || !a.starts_with("*.") || a.find_first_of("./*?[", 2) != std::string::npos) {
            shortcut = false;
            break;
        }
    }
    if (shortcut) {
        for (const std::string& a : alternatives)
            (neg ? not_exts : exts).push_back(internal::lower(a.substr(2)));
        return Ok{};
    }
    Glob g;
    g.text = std::string(pattern);
    g.negated = neg;
    for (const std::string& a : alternatives) {
        auto alt = build_alt(a);
        if (!alt)
            return alt.error();
        g.alts.push_back(std::move(*alt));
    }
    globs.push_back(std::move(g));
    return Ok{};
}

std::optional<std::string_view> extension_of(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    return name.substr(dot + 1);
}

bool ext_listed(std::string_view ext, const std::vector<std::string>& list) {
    for (const std::string& e : list) {
        if (internal::eq_fold(ext, e))
            return true;
    }
    return false;
}

namespace {

// A name part that every name matches: "**", or stars alone.
bool matches_every_name(const Part& part) {
    if (part.type == Part::Type::Deep)
        return true;
    return part.type == Part::Type::Stars &&
           std::all_of(part.pieces.begin(), part.pieces.end(), [](const std::string& p) { return p.empty(); });
}

}  // namespace

bool Query::name_ok_always() const {
    if (!not_exts.empty())
        return false;
    for (const Glob& g : globs) {
        if (g.negated) {
            if (g.names_only())
                return false;
            continue;
        }
        if (std::none_of(g.alts.begin(), g.alts.end(),
                         [](const Alt& a) { return !a.name || matches_every_name(*a.name); }))
            return false;
    }
    return true;
}

bool Query::name_ok(std::string_view name) const {
    if (!not_exts.empty()) {
        if (auto e = extension_of(name); e && ext_listed(*e, not_exts))
            return false;
    }
    for (const Glob& g : globs) {
        if (g.negated) {
            if (!g.names_only())
                continue;
            for (const Alt& a : g.alts) {
                if (a.name->matches(name))
                    return false;
            }
        } else {
            bool satisfied = false;
            for (const Alt& a : g.alts) {
                if (!a.name || a.name->matches(name)) {
                    satisfied = true;
                    break;
                }
            }
            if (!satisfied)
                return false;
        }
    }
    return true;
}

}  // namespace kestrin::query
