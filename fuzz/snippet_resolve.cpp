// Snippet expansion: a snippet's text with its placeholders filled in. The
// input is the snippet's text, then (after the first NUL byte, when there is
// one) the clipboard's text.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "snippets/snippets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text_of(data, size);
    const std::size_t nul = input.find('\0');
    const std::string text(input.substr(0, nul));
    const std::optional<std::string> clipboard =
        nul == std::string_view::npos ? std::nullopt : std::optional<std::string>(input.substr(nul + 1));

    snippets::Inputs in;
    in.local.tm_year = 2026 - 1900;
    in.local.tm_mday = 1;
    in.local.tm_wday = 4;
    in.uuid = [] { return std::string("00000000-0000-4000-8000-000000000000"); };
    int reads = 0;
    in.clipboard = [&] {
        ++reads;
        return clipboard;
    };
    const snippets::Resolved r = snippets::resolve(text, in);

    fuzz::check(r.lefts <= snippets::kMaxLefts, "the caret moves by at most the bound");
    fuzz::check(r.lefts <= snippets::characters(r.text), "the caret stays within the text");
    fuzz::check(reads <= 1, "the clipboard is read at most once");
    const bool marked = text.find("{cursor}") != std::string::npos;
    fuzz::check(marked || r.lefts == 0, "only the snippet's own text places the caret");
    if (text.find("{clipboard}") == std::string::npos)
        fuzz::check(reads == 0, "the clipboard is read only for {clipboard}");
    if (marked) {
        // Plain text after the mark is pasted as it is, and the caret goes
        // back over it when it is short.
        const std::string after = text.substr(text.find("{cursor}") + 8);
        if (after.find('{') == std::string::npos) {
            const std::size_t n = snippets::characters(after);
            fuzz::check(r.text.ends_with(after), "the text after the mark is pasted as it is");
            fuzz::check(r.lefts == (n <= snippets::kMaxLefts ? n : 0), "the caret goes back over the text after it");
        }
    }
    return 0;
}
