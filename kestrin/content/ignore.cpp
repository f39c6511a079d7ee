#include "kestrin/content/ignore.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <re2/set.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "kestrin/fs.h"

namespace kestrin::content {

namespace glob_regex {
namespace {

using Kind = T::Kind;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

void hex_byte(uint8_t b, std::string& out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
}

// A bracket expression starting at p[at] == '['. Returns the class token and
// moves `at` past the "]"; none when no "]" follows (the "[" is then a plain
// byte). Sets `bad` for an inverted range, which discards the rule.
std::optional<T> read_class(std::string_view p, size_t& at, bool& bad) {
    size_t first = at + 1;
    bool negated = first < p.size() && (p[first] == '!' || p[first] == '^');
    if (negated)
        ++first;
    if (first >= p.size())
        return std::nullopt;
    size_t close = p.find(']', first + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view members = p.substr(first, close - first);
    T t = T::of(Kind::Class);
    t.text = negated ? "[^" : "[";
    for (size_t k = 0; k < members.size();) {
        auto lo = static_cast<uint8_t>(members[k]);
        if (k + 2 < members.size() && members[k + 1] == '-') {
            auto hi = static_cast<uint8_t>(members[k + 2]);
            if (hi < lo) {
                bad = true;
                return std::nullopt;
            }
            hex_byte(lo, t.text);
            t.text += '-';
            hex_byte(hi, t.text);
            k += 3;
        } else {
            hex_byte(lo, t.text);
            ++k;
        }
    }
    t.text += ']';
    at = close + 1;
    return t;
}

bool is_double_star(const T& t) {
    return t.kind == Kind::Lead || t.kind == Kind::Tail;
}

// Tokens of one pattern; none when the rule must be discarded.
std::optional<std::vector<T>> tokenize(std::string_view p) {
    std::vector<T> top;
    std::vector<std::vector<T>> alts;  // open braces: the alternatives so far
    bool in_braces = false;
    auto current = [&]() -> std::vector<T>& { return in_braces ? alts.back() : top; };

    for (size_t i = 0; i < p.size();) {
        char c = p[i];
        if (c == '?') {
            current().push_back(T::of(Kind::One));
            ++i;
        } else if (c == '*' && (i + 1 >= p.size() || p[i + 1] != '*')) {
            current().push_back(T::of(Kind::Star));
            ++i;
        } else if (c == '*') {
            std::vector<T>& seq = current();
            size_t after = i + 2;
            bool at_end = after >= p.size();
            bool slash_next = !at_end && p[after] == '/';
            bool closes_alt = in_braces && !at_end && (p[after] == ',' || p[after] == '}');
            bool slash_before = i > 0 && p[i - 1] == '/';
            if (seq.empty() && (slash_next || at_end)) {
                seq.push_back(T::of(Kind::Lead));
                i = slash_next ? after + 1 : after;
            } else if (slash_before && !seq.empty() && (at_end || closes_alt || slash_next)) {
                T last = std::move(seq.back());
                seq.pop_back();
                seq.push_back(is_double_star(last) ? std::move(last) : T::of(slash_next ? Kind::Mid : Kind::Tail));
                i = slash_next ? after + 1 : after;
            } else {
                seq.push_back(T::of(Kind::Star));
                seq.push_back(T::of(Kind::Star));
                i = after;
            }
        } else if (c == '\\') {
            if (i + 1 >= p.size())
                return std::nullopt;
            current().push_back(T::of_byte(static_cast<uint8_t>(p[i + 1])));
            i += 2;
        } else if (c == '[') {
            bool bad = false;
            size_t at = i;
            if (auto cls = read_class(p, at, bad)) {
                current().push_back(std::move(*cls));
                i = at;
            } else if (bad) {
                return std::nullopt;
            } else {
                current().push_back(T::of_byte('['));
                ++i;
            }
        } else if (c == '{') {
            if (in_braces)
                return std::nullopt;
            in_braces = true;
            alts.clear();
            alts.emplace_back();
            ++i;
        } else if (c == ',' && in_braces) {
            alts.emplace_back();
            ++i;
        } else if (c == '}') {
            T alt = T::of(Kind::Alt);
            if (in_braces) {
                alt.alts = std::move(alts);
                alts.clear();
                in_braces = false;
            }
            top.push_back(std::move(alt));
            ++i;
        } else {
            current().push_back(T::of_byte(static_cast<uint8_t>(c)));
            ++i;
        }
    }
    if (in_braces)
        return std::nullopt;
    return top;
}

}  // namespace

std::optional<Glob> parse_line(std::string_view line) {
    if (line.empty() || line[0] == '#')
        return std::nullopt;
    bool escaped_space = line.size() >= 2 && line.substr(line.size() - 2) == "\\ ";
    if (!escaped_space) {
        while (!line.empty() && is_space(line.back()))
            line.remove_suffix(1);
        if (line.empty())
            return std::nullopt;
    }
    Glob glob;
    if (line.size() > 1 && line[0] == '\\' && (line[1] == '!' || line[1] == '#')) {
        line.remove_prefix(1);
    } else if (line[0] == '!') {
        glob.negated = true;
        line.remove_prefix(1);
    }
    std::string pattern(line);
    bool anchored = !pattern.empty() && pattern[0] == '/';
    if (anchored)
        pattern.erase(0, 1);
    if (!pattern.empty() && pattern.back() == '/') {
        glob.dir_only = true;
        pattern.pop_back();
        if (!pattern.empty() && pattern.back() == '\\')
            pattern.pop_back();
    }
    if (pattern.empty())
        return std::nullopt;
    if (!anchored && pattern.find('/') == std::string::npos && pattern != "**" && !pattern.starts_with("**/"))
        pattern.insert(0, "**/");
    if (pattern.size() > 2 && pattern.ends_with("/**"))
        pattern += "/*";
    auto tokens = tokenize(pattern);
    if (!tokens)
        return std::nullopt;
    glob.tokens = std::move(*tokens);
    return glob;
}

void render(std::span<const T> tokens, std::string& out) {
    for (const T& t : tokens) {
        switch (t.kind) {
            case Kind::Byte: {
                char c = static_cast<char>(t.byte);
                bool plain =
                    (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '/';
                if (plain)
                    out += c;
                else
                    hex_byte(t.byte, out);
                break;
            }
            case Kind::One:
                out += "[^/]";
                break;
            case Kind::Star:
                out += "[^/]*";
                break;
            case Kind::Lead:
                out += "(?:/?|.*/)";
                break;
            case Kind::Tail:
                out += "/.*";
                break;
            case Kind::Mid:
                out += "(?:/|/.*/)";
                break;
            case Kind::Class:
                out += t.text;
                break;
            case Kind::Alt: {
                std::string joined;
                bool any = false;
                for (const auto& alt : t.alts) {
                    std::string one;
                    render(alt, one);
                    if (one.empty())
                        continue;
                    if (any)
                        joined += '|';
                    joined += one;
                    any = true;
                }
                if (any)
                    out += "(?:" + joined + ")";
                break;
            }
        }
    }
}

std::string expression(std::span<const T> tokens) {
    if (tokens.size() == 1 && tokens[0].kind == Kind::Lead)
        return "^.*$";
    std::string out = "^";
    render(tokens, out);
    out += '$';
    return out;
}

}  // namespace glob_regex

struct Globs::Compiled {
    explicit Compiled(const RE2::Options& opts) : options(opts), set(opts, RE2::ANCHOR_BOTH) {}

    // The rules matching `rel`, each tested alone: the way out when the set's
    // DFA runs out of memory on a path.
    std::vector<int> one_by_one(std::string_view rel) {
        std::call_once(once, [this] {
            for (const std::string& e : exprs)
                singles.push_back(std::make_unique<RE2>(e, options));
        });
        std::vector<int> hits;
        for (size_t i = 0; i < singles.size(); ++i)
            if (singles[i]->ok() && RE2::FullMatch(rel, *singles[i]))
                hits.push_back(static_cast<int>(i));
        return hits;
    }

    RE2::Options options;
    RE2::Set set;
    std::vector<std::string> exprs;  // pattern i of the set
    std::once_flag once;
    std::vector<std::unique_ptr<RE2>> singles;
};

namespace {

// Bytes, not UTF-8; "." matches every byte, the line feed included.
RE2::Options rule_options() {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_dot_nl(true);
    o.set_log_errors(false);
    return o;
}

}  // namespace

Globs::Globs() = default;
Globs::~Globs() = default;

std::shared_ptr<const Globs> Globs::parse(std::string_view text) {
    std::vector<std::string> exprs;
    std::vector<Flag> flags;
    for (size_t at = 0; at <= text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos)
            nl = text.size();
        if (auto glob = glob_regex::parse_line(text.substr(at, nl - at))) {
            exprs.push_back(glob_regex::expression(glob->tokens));
            flags.push_back({glob->negated, glob->dir_only});
        }
        at = nl + 1;
    }
    const RE2::Options options = rule_options();
    // Adds the expressions that `keep` accepts; false when the set doesn't compile.
    auto build = [&](Globs& g, auto keep) {
        g.compiled_ = std::make_unique<Compiled>(options);
        g.flags_.clear();
        for (size_t i = 0; i < exprs.size(); ++i) {
            if (!keep(i) || g.compiled_->set.Add(exprs[i], nullptr) < 0)
                continue;
            g.flags_.push_back(flags[i]);
            g.compiled_->exprs.push_back(exprs[i]);
        }
        return !g.flags_.empty() && g.compiled_->set.Compile();
    };
    std::shared_ptr<Globs> globs(new Globs());
    if (build(*globs, [](size_t) { return true; }))
        return globs;
    // The set as a whole failed: keep only the rules that compile alone.
    if (globs->flags_.empty())
        return nullptr;
    if (build(*globs, [&](size_t i) { return RE2(exprs[i], options).ok(); }))
        return globs;
    return nullptr;
}

Verdict Globs::decide(std::string_view rel, bool is_dir) const {
    const RE2::Set& set = compiled_->set;
    RE2::Set::ErrorInfo error{};
    std::vector<int> hits;
    if (!set.Match(rel, nullptr, &error)) {
        if (error.kind != RE2::Set::kOutOfMemory)
            return Verdict::NoRule;
        hits = compiled_->one_by_one(rel);
    } else if (!set.Match(rel, &hits)) {
        hits = compiled_->one_by_one(rel);
    }
    std::sort(hits.begin(), hits.end());
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        const Flag& f = flags_[static_cast<size_t>(*it)];
        if (f.dir_only && !is_dir)
            continue;
        return f.negated ? Verdict::Kept : Verdict::Ignored;
    }
    return Verdict::NoRule;
}

std::optional<std::string> read_rule_file(const std::string& path) {
    // Non-blocking, so a FIFO in a rule file's place can't stall the caller.
    fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxRuleFileBytes)
        return std::nullopt;
    std::string out(static_cast<size_t>(st.st_size), '\0');
    auto n = fs::pread_full(fd.get(), out, 0);
    if (!n)
        return std::nullopt;
    out.resize(*n);
    return out;
}

RuleFiles& rule_files() {
    static RuleFiles table;
    return table;
}

std::shared_ptr<const Globs> load_globs(const Lookup& stat, const std::string& path, bool note) {
    std::optional<EntryFacts> facts = stat(path);
    if (!facts || (facts->kind & 3) != 0)
        return nullptr;
    RuleFiles& table = rule_files();
    std::lock_guard lock(table.mu);
    if (note)
        table.seen[path] = RuleFile{facts->size, facts->mtime, nullptr};
    if (auto it = table.files.find(path);
        it != table.files.end() && it->second.size == facts->size && it->second.mtime == facts->mtime)
        return it->second.globs;
    std::shared_ptr<const Globs> globs;
    if (auto text = read_rule_file(path)) {
        // Under table.mu, as every use of the table.
        static absl::flat_hash_map<std::string, std::weak_ptr<const Globs>> by_text;
        std::weak_ptr<const Globs>& shared = by_text[*text];
        globs = shared.lock();
        if (!globs) {
            globs = Globs::parse(*text);
            shared = globs;
        }
        // Texts whose rules no file holds any more are let go now and then.
        if (by_text.size() > 2 * table.files.size() + 64)
            absl::erase_if(by_text, [](const auto& e) { return e.second.expired(); });
    }
    table.files[path] = RuleFile{facts->size, facts->mtime, globs};
    return globs;
}

}  // namespace kestrin::content
