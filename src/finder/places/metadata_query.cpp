#include "finder/places/metadata_query.h"

#include <re2/re2.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <unordered_set>

#include "kestrin/content/grep.h"
#include "kestrin/engine/engine.h"
#include "kestrin/query/query.h"

namespace finder::places {

namespace {

constexpr std::size_t kMaxAlternatives = 64;
// Content terms read files when the content index doesn't cover them: a
// longer budget than the tab's search, as this runs in the background.
constexpr std::chrono::seconds kGrepBudget{5};

// The extensions of a content type; "public.folder" is handled apart.
struct TypeRow {
    std::string_view type;
    std::string_view exts;  // space-separated
};
constexpr std::string_view kCodeExts =
    "c h cc cpp cxx hpp hh hxx m mm py js mjs ts jsx tsx rs go java kt kts swift rb php sh bash zsh fish pl lua cs "
    "scala hs el clj ex exs erl sql r dart vue css scss sass less cmake";
constexpr std::array<TypeRow, 13> kTypes{{
    {"public.image",
     "png jpg jpeg gif heic heif webp tiff tif bmp svg raw cr2 cr3 nef arw dng psd ico icns avif jxl xcf"},
    {"public.movie", "mp4 mov m4v mkv avi webm wmv flv mpg mpeg 3gp ogv"},
    {"public.audio", "mp3 m4a aac wav flac aiff aif ogg oga opus mid midi wma"},
    {"public.text", "txt text md markdown rst rtf csv tsv log html htm xml json yaml yml toml ini tex"},
    {"public.composite-content", "pdf doc docx odt ods odp pages key numbers xls xlsx ppt pptx epub"},
    {"com.adobe.pdf", "pdf"},
    {"public.presentation", "key ppt pptx odp"},
    {"public.spreadsheet", "numbers xls xlsx ods csv"},
    {"public.archive", "zip tar gz tgz bz2 tbz2 xz txz 7z rar zst lz4 cpio"},
    {"com.apple.disk-image", "dmg iso img"},
    {"com.apple.application", "app desktop appimage"},
    {"public.source-code", kCodeExts},
    {"public.font", "ttf otf woff woff2 ttc pfb pfa dfont"},
}};

std::set<std::string> split_exts(std::string_view list) {
    std::set<std::string> out;
    while (!list.empty()) {
        auto sp = list.find(' ');
        out.emplace(list.substr(0, sp));
        if (sp == std::string_view::npos)
            break;
        list.remove_prefix(sp + 1);
    }
    return out;
}

std::optional<std::set<std::string>> exts_of(std::string_view type) {
    for (const auto& row : kTypes) {
        if (row.type == type) {
            auto out = split_exts(row.exts);
            if (type == "public.text")  // source code is text too
                out.merge(split_exts(kCodeExts));
            return out;
        }
    }
    return std::nullopt;
}

// ---- Tokens ------------------------------------------------------------------

enum class Tok { Ident, Op, String, Number, Time, LParen, RParen, And, Or, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;      // identifier, operator, string value, modifiers after a string
    std::int64_t num = 0;  // number, or the day offset of $time.today
};

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // False on any character outside the language.
    bool next(Token& t) {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
        t = Token{};
        if (pos_ >= s_.size())
            return true;
        char c = s_[pos_];
        auto two = s_.substr(pos_, 2);
        if (two == "&&" || two == "||") {
            t.kind = two == "&&" ? Tok::And : Tok::Or;
            pos_ += 2;
            return true;
        }
        if (c == '(' || c == ')') {
            t.kind = c == '(' ? Tok::LParen : Tok::RParen;
            ++pos_;
            return true;
        }
        if (two == "==" || two == "!=" || two == "<=" || two == ">=") {
            t = {Tok::Op, std::string(two), 0};
            pos_ += 2;
            return true;
        }
        if (c == '<' || c == '>') {
            t = {Tok::Op, std::string(1, c), 0};
            ++pos_;
            return true;
        }
        if (c == '"')
            return string(t);
        if (c == '$')
            return time(t);
        if ((c >= '0' && c <= '9') || c == '-')
            return number(t.num) && (t.kind = Tok::Number, true);
        if (is_ident(c)) {
            std::size_t start = pos_;
            while (pos_ < s_.size() && (is_ident(s_[pos_]) || (s_[pos_] >= '0' && s_[pos_] <= '9')))
                ++pos_;
            t = {Tok::Ident, std::string(s_.substr(start, pos_ - start)), 0};
            return true;
        }
        return false;
    }

private:
    static bool is_ident(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

    bool string(Token& t) {
        ++pos_;
        std::string value;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            if (s_[pos_] == '\\') {
                if (++pos_ >= s_.size())
                    return false;
                // Escaped "\\" and "*" keep their backslash: a star stays
                // literal in name patterns (see plain()).
                if (s_[pos_] == '*' || s_[pos_] == '\\')
                    value += '\\';
            }
            value += s_[pos_++];
        }
        if (pos_ >= s_.size())
            return false;
        ++pos_;
        std::string mods;
        while (pos_ < s_.size() && (s_[pos_] == 'c' || s_[pos_] == 'd' || s_[pos_] == 'w'))
            mods += s_[pos_++];
        t = {Tok::String, std::move(value), 0};
        t.num = static_cast<std::int64_t>(mods.find('c') != std::string::npos);
        return true;
    }

    bool number(std::int64_t& out) {
        bool negative = s_[pos_] == '-';
        if (negative)
            ++pos_;
        std::size_t start = pos_;
        std::int64_t n = 0;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            if (n > (INT64_MAX - 9) / 10)
                return false;
            n = n * 10 + (s_[pos_++] - '0');
        }
        out = negative ? -n : n;
        return pos_ > start;
    }

    bool time(Token& t) {
        constexpr std::string_view kToday = "$time.today";
        if (s_.substr(pos_, kToday.size()) != kToday)
            return false;
        pos_ += kToday.size();
        t = {Tok::Time, {}, 0};
        if (pos_ < s_.size() && s_[pos_] == '(') {
            ++pos_;
            if (pos_ >= s_.size() || !number(t.num) || pos_ >= s_.size() || s_[pos_] != ')')
                return false;
            ++pos_;
        }
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

// A string value without the backslashes the lexer kept.
std::string plain(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// ---- Expression --------------------------------------------------------------

struct Node {
    enum class Op { Leaf, And, Or } op = Op::Leaf;
    MetadataTerms leaf;  // one condition
    std::vector<Node> kids;
};

class Parser {
public:
    Parser(std::string_view s, std::int64_t now) : lex_(s), now_(now) {}

    std::optional<Node> parse() {
        if (!advance())
            return std::nullopt;
        auto n = expr();
        if (!n || cur_.kind != Tok::End)
            return std::nullopt;
        return n;
    }

private:
    bool advance() { return lex_.next(cur_); }

    std::optional<Node> expr() {
        return joined(Tok::Or, Node::Op::Or, [this] { return joined_and(); });
    }
    std::optional<Node> joined_and() {
        return joined(Tok::And, Node::Op::And, [this] { return unary(); });
    }

    template <typename Next>
    std::optional<Node> joined(Tok sep, Node::Op op, Next next) {
        auto first = next();
        if (!first)
            return std::nullopt;
        if (cur_.kind != sep)
            return first;
        Node n;
        n.op = op;
        n.kids.push_back(std::move(*first));
        while (cur_.kind == sep) {
            if (!advance())
                return std::nullopt;
            auto more = next();
            if (!more)
                return std::nullopt;
            n.kids.push_back(std::move(*more));
        }
        return n;
    }

    std::optional<Node> unary() {
        if (cur_.kind == Tok::LParen) {
            if (!advance())
                return std::nullopt;
            auto n = expr();
            if (!n || cur_.kind != Tok::RParen || !advance())
                return std::nullopt;
            return n;
        }
        if (cur_.kind != Tok::Ident)
            return std::nullopt;
        std::string attr = cur_.text;
        if (!advance() || cur_.kind != Tok::Op)
            return std::nullopt;
        std::string op = cur_.text;
        if (!advance())
            return std::nullopt;
        Token value = cur_;
        if (!advance())
            return std::nullopt;
        Node n;
        if (!condition(attr, op, value, n.leaf))
            return std::nullopt;
        return n;
    }

    bool condition(const std::string& attr, const std::string& op, const Token& v, MetadataTerms& t) const {
        if (attr == "kMDItemDisplayName" || attr == "kMDItemFSName") {
            if (op != "==" || v.kind != Tok::String)
                return false;
            t.names.push_back(v.text);
            return true;
        }
        if (attr == "kMDItemTextContent") {
            if (op != "==" || v.kind != Tok::String)
                return false;
            t.content = plain(v.text);
            return true;
        }
        if (attr == "kMDItemContentTypeTree" || attr == "kMDItemContentType") {
            if ((op != "==" && op != "!=") || v.kind != Tok::String)
                return false;
            if (v.text == "public.folder") {
                t.folders = op == "==";
                return true;
            }
            auto exts = exts_of(v.text);
            if (!exts || op != "==")
                return false;
            t.exts = std::move(*exts);
            return true;
        }
        if (attr == "kMDItemFSSize") {
            if (v.kind != Tok::Number || v.num < 0)
                return false;
            auto n = static_cast<std::uint64_t>(v.num);
            if (op == "<" && n == 0)
                t.never = true;
            else if (op == "<")
                t.size_hi = n - 1;
            else if (op == "<=")
                t.size_hi = n;
            else if (op == ">")
                t.size_lo = n + 1;
            else if (op == ">=")
                t.size_lo = n;
            else if (op == "==")
                t.size_lo = t.size_hi = n;
            else
                return false;
            return true;
        }
        if (attr == "kMDItemFSContentChangeDate") {
            if (v.kind != Tok::Time || v.num < -100000 || v.num > 100000)
                return false;
            std::int64_t at = local_day_start(now_, static_cast<int>(v.num));
            if (op == "<")
                t.to = at - 1;
            else if (op == "<=")
                t.to = at;
            else if (op == ">")
                t.from = at + 1;
            else if (op == ">=")
                t.from = at;
            else
                return false;
            return true;
        }
        return false;
    }

    Lexer lex_;
    std::int64_t now_;
    Token cur_;
};

// Both sets of conditions at once.
MetadataTerms both(const MetadataTerms& a, const MetadataTerms& b) {
    MetadataTerms t = a;
    t.never = a.never || b.never;
    t.names.insert(t.names.end(), b.names.begin(), b.names.end());
    if (b.content) {
        if (t.content && *t.content != *b.content)
            t.never = true;  // two content texts in one search: outside what a grep answers
        t.content = b.content;
    }
    if (b.exts) {
        if (!t.exts) {
            t.exts = b.exts;
        } else {
            std::set<std::string> common;
            std::set_intersection(t.exts->begin(), t.exts->end(), b.exts->begin(), b.exts->end(),
                                  std::inserter(common, common.end()));
            t.exts = std::move(common);
        }
    }
    if (b.folders) {
        if (t.folders && *t.folders != *b.folders)
            t.never = true;
        t.folders = b.folders;
    }
    t.size_lo = std::max(t.size_lo, b.size_lo);
    t.size_hi = std::min(t.size_hi, b.size_hi);
    t.from = std::max(t.from, b.from);
    t.to = std::min(t.to, b.to);
    if (t.size_lo > t.size_hi || t.from > t.to || (t.exts && t.exts->empty()) || (t.exts && t.folders && *t.folders))
        t.never = true;
    return t;
}

// The expression as alternatives; false when there would be too many.
bool spread(const Node& n, std::vector<MetadataTerms>& out) {
    if (n.op == Node::Op::Leaf) {
        out = {n.leaf};
        return true;
    }
    if (n.op == Node::Op::Or) {
        // Kind alternatives that only name extensions become one set.
        bool all_exts = std::all_of(n.kids.begin(), n.kids.end(), [](const Node& k) {
            return k.op == Node::Op::Leaf && k.leaf.exts && k.leaf == MetadataTerms{{}, {}, k.leaf.exts, std::nullopt};
        });
        if (all_exts) {
            MetadataTerms merged;
            merged.exts.emplace();
            for (const auto& k : n.kids)
                merged.exts->insert(k.leaf.exts->begin(), k.leaf.exts->end());
            out = {std::move(merged)};
            return true;
        }
        out.clear();
        for (const auto& k : n.kids) {
            std::vector<MetadataTerms> part;
            if (!spread(k, part) || out.size() + part.size() > kMaxAlternatives)
                return false;
            out.insert(out.end(), part.begin(), part.end());
        }
        return true;
    }
    out = {MetadataTerms{}};
    for (const auto& k : n.kids) {
        std::vector<MetadataTerms> part;
        if (!spread(k, part) || out.size() * part.size() > kMaxAlternatives)
            return false;
        std::vector<MetadataTerms> next;
        for (const auto& a : out) {
            for (const auto& b : part)
                next.push_back(both(a, b));
        }
        out = std::move(next);
    }
    return true;
}

// Adds a name pattern to the query: a token where kestrin's token kinds say
// it exactly (contains, begins, ends), else a case-insensitive expression.
// False when the pattern needs a second expression.
bool add_name(kestrin::query::Query& q, const std::string& pattern) {
    std::vector<std::string> pieces{std::string()};
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size())
            pieces.back() += pattern[++i];
        else if (pattern[i] == '*')
            pieces.emplace_back();
        else
            pieces.back() += pattern[i];
    }
    auto token = [&](std::string text, std::uint8_t kind) {
        if (text.empty())
            return;  // "*" and "**" hold every name
        kestrin::query::Token t;
        t.text = QByteArray::fromStdString(text).toLower().toStdString();  // ASCII letters only
        t.kind = kind;
        t.mask = kestrin::query::class_mask(t.text);
        t.set_typos(false);
        q.tokens.push_back(std::move(t));
    };
    // Tokens fold ASCII letters only: other letters go to the expression,
    // which folds every case.
    bool ascii =
        std::all_of(pattern.begin(), pattern.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && pieces.size() == 3 && pieces[0].empty() && pieces[2].empty()) {
        token(pieces[1], kestrin::query::kExact);
        return true;
    }
    if (ascii && pieces.size() == 2 && pieces[1].empty() && !pieces[0].empty()) {
        token(pieces[0], kestrin::query::kPrefix);
        return true;
    }
    if (ascii && pieces.size() == 2 && pieces[0].empty() && !pieces[1].empty()) {
        token(pieces[1], kestrin::query::kSuffix);
        return true;
    }
    if (q.name_re)
        return false;
    std::string re = "(?is)^";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            re += ".*";
        re += RE2::QuoteMeta(pieces[i]);
    }
    re += "$";
    auto compiled = std::make_shared<const RE2>(re, RE2::Quiet);
    if (!compiled->ok())
        return false;
    q.name_re = std::move(compiled);
    return true;
}

// The kestrin query of one alternative; none when it can't be said.
std::optional<kestrin::query::Query> query_of(const MetadataTerms& t, std::size_t limit) {
    kestrin::query::Query q;
    q.limit = limit;
    for (const auto& name : t.names) {
        if (!add_name(q, name))
            return std::nullopt;
    }
    if (t.exts)
        q.exts.assign(t.exts->begin(), t.exts->end());
    if (t.folders)
        q.kind = *t.folders ? 1 : 0;
    q.size = {t.size_lo, t.size_hi};
    q.mtime.from = static_cast<std::uint32_t>(std::clamp<std::int64_t>(t.from, 0, UINT32_MAX));
    q.mtime.to = static_cast<std::uint32_t>(std::clamp<std::int64_t>(t.to, 0, UINT32_MAX));
    if (t.to < 0)
        return std::nullopt;
    return q;
}

}  // namespace

std::string raw_query(std::string_view text, const filters::Filters& f) {
    static constexpr std::array<std::string_view, 12> kinds{
        "public.folder",  "public.image",          "public.movie",        "public.audio",
        "public.text",    "com.adobe.pdf",         "public.presentation", "public.spreadsheet",
        "public.archive", "com.apple.application", "public.source-code",  "public.font",
    };
    static constexpr std::array<std::string_view, 5> dates{
        "kMDItemFSContentChangeDate >= $time.today",      "kMDItemFSContentChangeDate >= $time.today(-7)",
        "kMDItemFSContentChangeDate >= $time.today(-30)", "kMDItemFSContentChangeDate >= $time.today(-365)",
        "kMDItemFSContentChangeDate < $time.today(-365)",
    };
    static constexpr std::array<std::string_view, 4> sizes{
        "kMDItemFSSize < 1000000",
        "(kMDItemFSSize >= 1000000 && kMDItemFSSize <= 100000000)",
        "kMDItemFSSize > 100000000",
        "kMDItemFSSize > 1000000000",
    };
    std::string t;
    for (char c : text) {
        if (c == '"')
            continue;
        if (c == '\\')
            t += '\\';
        t += c;
    }
    std::string name = "(kMDItemDisplayName == \"*" + t + "*\"cd) || (kMDItemTextContent == \"" + t + "\"cd)";
    if (!f.any())
        return name;
    std::vector<std::string> terms;
    if (!trimmed(text).empty())
        terms.push_back("(" + name + ")");
    if (f.kind < kinds.size()) {
        std::vector<std::string_view> types{kinds[f.kind]};
        if (f.kind == 4)
            types = {"public.text", "public.composite-content", "com.adobe.pdf"};
        else if (f.kind == 8)
            types = {"public.archive", "com.apple.disk-image"};
        std::string kind = "(";
        for (std::size_t i = 0; i < types.size(); ++i)
            kind += (i ? " || " : "") + std::string("kMDItemContentTypeTree == \"") + std::string(types[i]) + "\"";
        terms.push_back(kind + ")");
    }
    if (f.date < dates.size())
        terms.emplace_back(dates[f.date]);
    if (f.size < sizes.size())
        terms.emplace_back(sizes[f.size]);
    std::string out;
    for (const auto& term : terms)
        out += (out.empty() ? "" : " && ") + term;
    return out;
}

std::int64_t local_day_start(std::int64_t now, int days) {
    std::time_t t = static_cast<std::time_t>(now);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_mday += days;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

std::optional<MetadataQuery> MetadataQuery::parse(std::string_view raw, std::int64_t now) {
    auto tree = Parser(raw, now).parse();
    if (!tree)
        return std::nullopt;
    MetadataQuery q;
    if (!spread(*tree, q.alternatives_))
        return std::nullopt;
    std::erase_if(q.alternatives_, [](const MetadataTerms& t) { return t.never; });
    return q;
}

std::vector<std::string> MetadataQuery::run(const kestrin::engine::Engine& engine,
                                            const std::vector<std::string>& folders, std::size_t limit) const {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    std::vector<std::optional<std::string>> roots;
    for (const auto& f : folders)
        roots.emplace_back(f);
    if (roots.empty())
        roots.emplace_back();
    auto add = [&](const std::string& path, const std::optional<std::string>& root) {
        if (out.size() < limit && !below_hidden(path, root && *root != "/" ? *root : std::string()) &&
            seen.insert(path).second)
            out.push_back(path);
    };
    for (const auto& terms : alternatives_) {
        for (const auto& root : roots) {
            if (out.size() >= limit)
                return out;
            auto q = query_of(terms, limit);
            if (!q)
                continue;
            if (root && *root != "/")
                q->root = *root;
            if (terms.content) {
                if (terms.content->empty())
                    continue;  // an empty text is in no file
                auto grep = kestrin::content::Grep::with_case(*terms.content, kestrin::content::KIND_LITERAL,
                                                              kestrin::content::CASE_INSENSITIVE);
                if (!grep)
                    continue;
                grep->budget = kGrepBudget;
                grep->max_lines = 1;
                auto found = engine.grep(*q, *grep);
                if (found) {
                    for (const auto& file : found->first.files)
                        add(file.path, root);
                }
                continue;
            }
            auto found = engine.search(*q);
            if (found) {
                for (const auto& hit : *found)
                    add(hit.path, root);
            }
        }
    }
    return out;
}

bool below_hidden(std::string_view path, std::string_view root) {
    std::string_view rest = path.substr(std::min(path.size(), root.size()));
    return rest.find("/.") != std::string_view::npos;
}

std::vector<std::string> mdfind(const kestrin::engine::Engine* engine, std::string_view query,
                                const std::vector<std::string>& folders, std::size_t limit) {
    if (!engine)
        return {};
    auto parsed = MetadataQuery::parse(query, static_cast<std::int64_t>(std::time(nullptr)));
    if (!parsed)
        return {};
    return parsed->run(*engine, folders, limit);
}

std::vector<listing::Entry> entries(std::vector<std::string> paths) {
    std::vector<listing::Entry> out;
    out.reserve(paths.size());
    for (auto& path : paths) {
        auto e = listing::Entry::from_path(std::move(path));
        if (e && !e->hidden)
            out.push_back(std::move(*e));
    }
    return out;
}

}  // namespace finder::places
