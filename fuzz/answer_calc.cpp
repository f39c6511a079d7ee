// Calculator questions as typed in the launcher: the answer and the hint.
#include <cstdint>

#include "calc/calc.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    (void)calc::answer(text);
    (void)calc::hint(text);
    (void)calc::decimal(text);
    return 0;
}
