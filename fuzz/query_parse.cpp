// Search queries as typed: the query language with its filters, the form
// syntax, and the content pattern a query may carry.
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "kestrin/content/grep.h"
#include "kestrin/query/query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    constexpr std::uint32_t kNow = 1'767'225'600;  // 2026-01-01
    auto q = kestrin::query::Query::parse(text, "/home/fuzz", kNow);
    (void)kestrin::query::Query::parse_form(text, "/home/fuzz", kNow);
    if (q && q->content) {
        auto grep = kestrin::content::Grep::with_case(*q->content, q->content_kind, kestrin::content::CASE_SMART);
        if (grep)
            (void)grep->regex();
    }
    return 0;
}
