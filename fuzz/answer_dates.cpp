// Date questions ("days until christmas") at a fixed time, zone and locale.
#include <cstdint>

#include "dates/answers.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dates::Clock clock{1'767'225'600, "Europe/Berlin", "en_US"};
    (void)dates::answer(fuzz::text_of(data, size), clock);
    return 0;
}
