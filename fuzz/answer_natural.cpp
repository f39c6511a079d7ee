// Natural-language searches ("pdfs from last week") turned into queries, at
// a fixed time and zone.
#include <chrono>
#include <cstdint>

#include "fuzz/check.h"
#include "natural/natural.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const natural::Now now{std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600)), "Europe/Berlin"};
    (void)natural::translate_at(fuzz::text_of(data, size), now);
    return 0;
}
