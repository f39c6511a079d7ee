#include "kestrin/content/grep.h"

#include <re2/re2.h>
#include <string.h>

#include <algorithm>
#include <numeric>

#include "kestrin/content/regex.h"
#include "kestrin/content/search.h"

namespace kestrin::content {

namespace {

// RE2 gives its program about two thirds of max_mem; the rest goes to the DFA caches.
constexpr std::int64_t kRe2MaxMem = REGEX_SIZE_LIMIT / 2 * 3;

// The non-ASCII characters that simple case folding maps to an ASCII letter.
constexpr std::pair<char, std::string_view> kFoldAlts[] = {
    {'s', "\xC5\xBF"},      // U+017F LATIN SMALL LETTER LONG S
    {'k', "\xE2\x84\xAA"},  // U+212A KELVIN SIGN
};

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the text holds an upper-case character (invalid bytes are passed over).
bool has_upper(std::string_view text) {
    const auto chars = regex::scalars(text);
    return std::any_of(chars.begin(), chars.end(), regex::is_upper);
}

bool decide_insensitive(std::string_view pattern, std::uint8_t kind, std::uint8_t case_mode) {
    if (case_mode == CASE_INSENSITIVE)
        return true;
    if (case_mode == CASE_SENSITIVE || kind == KIND_SYMBOL)
        return false;
    if (kind == KIND_REGEX) {
        auto parsed = regex::parse(pattern);
        if (parsed) {
            const auto& lits = parsed->literals;
            return !lits.empty() && std::none_of(lits.begin(), lits.end(), regex::is_upper);
        }
    }
    return !has_upper(pattern);
}

std::string symbol_source(std::string_view name) {
    std::string s = "(?-u:\\b)(?:";
    s += DEF_KEYWORDS;
    s += ")(?:<[^>\\n]*>)?[ \\t*&]+(?:mut[ \\t]+)?";
    s += regex::escape(name);
    s += "(?-u:\\b)";
    return s;
}

}  // namespace

std::size_t Finder::find(std::string_view hay, std::size_t from) const {
    if (from > hay.size())
        return std::string_view::npos;
    if (needle_.empty())
        return from;
    const void* hit = memmem(hay.data() + from, hay.size() - from, needle_.data(), needle_.size());
    if (!hit)
        return std::string_view::npos;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data());
}

Literal::Folded Literal::folded(std::string_view pattern) {
    Folded f;
    f.needle.reserve(pattern.size());
    for (char c : pattern)
        f.needle += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
    if (!f.needle.empty()) {
        std::vector<std::size_t> order(f.needle.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        const auto cls = [&](std::size_t i) { return byte_class(static_cast<std::uint8_t>(f.needle[i])); };
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cls(a) < cls(b); });
        const std::size_t first = order[0];
        const std::size_t second = order.size() > 1 ? order[1] : order[0];
        f.rare = {std::min(first, second), std::max(first, second)};
    }
    for (const auto& [letter, form] : kFoldAlts)
        if (f.needle.find(letter) != std::string::npos)
            f.alts.emplace_back(std::string(form));
    return f;
}

Grep::Grep(const Grep& other)
    : kind(other.kind),
      insensitive(other.insensitive),
      pattern(other.pattern),
      source(other.source),
      literal(other.literal),
      budget(other.budget),
      max_lines(other.max_lines),
      context_before(other.context_before),
      context_after(other.context_after),
      skip(other.skip),
      defs(other.defs) {
    if (other.regex_ && other.regex_->ready.load(std::memory_order_acquire)) {
        regex_->re = other.regex_->re;
        regex_->ready.store(true, std::memory_order_release);
    }
}

Grep& Grep::operator=(const Grep& other) {
    if (this != &other) {
        Grep copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Result<Grep> Grep::with_case(std::string_view pattern, std::uint8_t kind, std::uint8_t case_mode) {
    if (kind > KIND_SYMBOL)
        return Error(ErrorCode::InvalidInput, "Unknown pattern kind " + std::to_string(kind) + ".");
    if (case_mode > CASE_INSENSITIVE)
        return Error(ErrorCode::InvalidInput, "Unknown case mode " + std::to_string(case_mode) + ".");
    Grep g;
    g.kind = kind;
    g.pattern = std::string(pattern);
    g.insensitive = decide_insensitive(pattern, kind, case_mode);
    switch (kind) {
        case KIND_LITERAL:
            g.source = regex::escape(pattern);
            break;
        case KIND_REGEX:
            g.source = std::string(pattern);
            break;
        default:
            g.source = symbol_source(pattern);
            break;
    }
    const bool fits = !pattern.empty() && pattern.size() <= LITERAL_MAX;
    if (kind == KIND_LITERAL && fits && all_ascii(pattern)) {
        if (g.insensitive)
            g.literal = Literal{Literal::folded(pattern)};
        else
            g.literal = Literal{Literal::Exact{Finder(std::string(pattern))}};
    } else if (kind == KIND_SYMBOL && fits && !g.insensitive) {
        g.literal = Literal{Literal::Name{Finder(std::string(pattern))}};
    }
    if (!g.literal) {
        auto re = build(g);
        if (!re)
            return re.error();
        g.regex_->re = std::move(*re);
        g.regex_->ready.store(true, std::memory_order_release);
    }
    return g;
}

Result<CompiledRegex> Grep::build(const Grep& grep) {
    regex::Flags flags;
    flags.case_insensitive = grep.insensitive;
    flags.multi_line = true;
    flags.crlf = true;
    auto parsed = regex::parse(grep.source, flags);
    if (!parsed)
        return parsed.error();
    RE2::Options opt;
    opt.set_log_errors(false);
    opt.set_max_mem(kRe2MaxMem);
    opt.set_encoding(RE2::Options::EncodingUTF8);
    opt.set_never_capture(true);
    auto re = std::make_shared<const RE2>(regex::to_re2(parsed->root), opt);
    if (re->ok())
        return CompiledRegex(std::move(re));
    if (re->error_code() == RE2::ErrorPatternTooLarge)
        return Error(ErrorCode::InvalidInput,
                     "Compiled regex exceeds size limit of " + std::to_string(REGEX_SIZE_LIMIT) + " bytes.");
    return Error(ErrorCode::InvalidInput, "regex parse error:\n    " + grep.source + "\nerror: " + re->error());
}

const re2::RE2* Grep::regex() const {
    if (!regex_)
        return nullptr;
    if (!regex_->ready.load(std::memory_order_acquire)) {
        std::lock_guard lock(regex_->mutex);
        if (!regex_->ready.load(std::memory_order_relaxed)) {
            auto re = build(*this);
            if (re)
                regex_->re = std::move(*re);
            regex_->ready.store(true, std::memory_order_release);
        }
    }
    return regex_->re.get();
}

}  // namespace kestrin::content
