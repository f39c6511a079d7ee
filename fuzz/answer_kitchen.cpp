// Kitchen conversions ("2 cups flour in grams"): the question and its answer.
#include <cstdint>

#include "fuzz/check.h"
#include "kitchen/kitchen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto question = kitchen::asked(fuzz::text_of(data, size)))
        (void)kitchen::answer(*question);
    return 0;
}
