#pragma once
// RE2 wrappers: every user-typed pattern is compiled here, with a memory cap.

#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>

#include "kestrin/query/query.h"

namespace kestrin::query::internal {

// Compiled program memory per expression.
inline constexpr int64_t kRegexMaxMem = 8 << 20;

// "(?i)"-style expressions typed in re: and path: (UTF-8 syntax, matched over bytes).
inline Result<Regex> compile_user_regex(const std::string& pattern) {
    RE2::Options opt;
    opt.set_log_errors(false);
    opt.set_max_mem(kRegexMaxMem);
    auto re = std::make_shared<const RE2>(pattern, opt);
    if (!re->ok())
        return Error(ErrorCode::InvalidInput, re->error());
    return Regex(re);
}

// Glob component expressions: bytes (Latin-1), case-insensitive, '.' matching
// every byte. `body` is anchored by the caller with ^ and $.
inline Result<Regex> compile_glob_regex(const std::string& body) {
    RE2::Options opt;
    opt.set_log_errors(false);
    opt.set_max_mem(kRegexMaxMem);
    opt.set_encoding(RE2::Options::EncodingLatin1);
    opt.set_case_sensitive(false);
    opt.set_dot_nl(true);
    auto re = std::make_shared<const RE2>(body, opt);
    if (!re->ok())
        return Error(ErrorCode::InvalidInput, re->error());
    return Regex(re);
}

inline bool search(const Regex& re, std::string_view text) {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re);
}

}  // namespace kestrin::query::internal
