// settings.json: the strict reader. What it accepts must be valid UTF-8
// without NUL bytes, must write back, and must read back from its written
// form to the same record. The lenient reader keeps all of an accepted
// document and resets nothing; what it keeps of any text writes back and
// reads back the same.
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "kestrin/utf8.h"
#include "settings/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    auto read = settings::from_json(text);
    auto kept = settings::salvage_json(text);
    if (kept) {
        auto written = settings::to_json(kept->settings);
        fuzz::check(written.ok(), "a kept record writes");
        auto again = settings::from_json(*written);
        fuzz::check(again.ok() && *again == kept->settings, "a kept record reads back the same");
    }
    if (!read)
        return 0;
    fuzz::check(kept && kept->settings == *read && kept->reset.empty() && !kept->broke_after,
                "the lenient reader keeps an accepted document whole");
    fuzz::check(text.find('\0') == std::string_view::npos, "accepted text holds no NUL byte");
    fuzz::check(kestrin::utf8::valid(text), "accepted text is valid UTF-8");
    auto written = settings::to_json(*read);
    fuzz::check(written.ok(), "an accepted record writes");
    auto again = settings::from_json(*written);
    fuzz::check(again.ok() && *again == *read, "the written form reads back the same");
    return 0;
}
