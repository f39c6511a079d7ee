// settings.json: the strict reader. What it accepts must be valid UTF-8
// without NUL bytes, must write back, and must read back from its written
// form to the same record.
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "kestrin/utf8.h"
#include "settings/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    auto read = settings::from_json(text);
    if (!read)
        return 0;
    fuzz::check(text.find('\0') == std::string_view::npos, "accepted text holds no NUL byte");
    fuzz::check(kestrin::utf8::valid(text), "accepted text is valid UTF-8");
    auto written = settings::to_json(*read);
    fuzz::check(written.ok(), "an accepted record writes");
    auto again = settings::from_json(*written);
    fuzz::check(again.ok() && *again == *read, "the written form reads back the same");
    return 0;
}
