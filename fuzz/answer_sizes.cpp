// Clothing and shoe size questions.
#include <cstdint>

#include "fuzz/check.h"
#include "sizes/sizes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)sizes::answer(fuzz::text_of(data, size));
    return 0;
}
