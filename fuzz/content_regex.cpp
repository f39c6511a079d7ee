// Content regular expressions: the pattern parser under every flag set, the
// printed RE2 form, the trigram planner and the grep that compiles it. The
// first byte picks the flags (and, with its top bit, a grep of some kind and
// case mode); the rest is the pattern.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "kestrin/content/grep.h"
#include "kestrin/content/plan.h"
#include "kestrin/content/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace rx = kestrin::content::regex;
    if (size == 0 || size > 4096)
        return 0;
    const std::uint8_t mode = data[0];
    const std::string_view pattern = fuzz::text_of(data + 1, size - 1);
    rx::Flags flags;
    flags.case_insensitive = mode & 1;
    flags.multi_line = mode & 2;
    flags.dot_nl = mode & 4;
    flags.swap_greed = mode & 8;
    flags.unicode = !(mode & 16);
    flags.ignore_whitespace = mode & 32;
    flags.crlf = mode & 64;
    auto parsed = rx::parse(pattern, flags);
    if (parsed) {
        const std::string printed = rx::to_re2(parsed->root);
        (void)kestrin::content::info(parsed->root);
        // The printed form is plain syntax: it parses again, and printing settles after one round.
        auto again = rx::parse(printed);
        fuzz::check(again.ok(), "the printed form parses");
        const std::string settled = rx::to_re2(again->root);
        auto third = rx::parse(settled);
        fuzz::check(third.ok() && rx::to_re2(third->root) == settled, "printing settles");
    }
    // The grep compiles with RE2, which is slow next to the parser: only
    // when the top bit of the first byte asks for it.
    if (!(mode & 0x80))
        return 0;
    const std::uint8_t kind = (mode >> 1) % 3;
    const std::uint8_t case_mode = (mode >> 3) % 3;
    auto grep = kestrin::content::Grep::with_case(pattern, kind, case_mode);
    if (grep) {
        (void)kestrin::content::plan_of(*grep);
        (void)grep->regex();
    }
    return 0;
}
