// Bill questions ("84.50 split 3 tip 15%") with and without a currency.
#include <cstdint>
#include <optional>
#include <string>

#include "bill/bill.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    (void)bill::said(text);
    (void)bill::answer_with(text, std::string("EUR"));
    (void)bill::answer_with(text, std::nullopt);
    return 0;
}
