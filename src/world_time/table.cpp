// The built-in cities table (resources/cities/cities.tsv, made by
// scripts/make-cities.py), assembled into the library.

#include "world_time/world_time.h"

__asm__(".section .rodata\n"
        ".balign 16\n"
        ".global tolvane_cities_text\n"
        "tolvane_cities_text:\n"
        ".incbin \"" TOLVANE_CITIES_FILE "\"\n"
        ".global tolvane_cities_end\n"
        "tolvane_cities_end:\n"
        ".byte 0\n"
        ".previous\n");

extern "C" const char tolvane_cities_text[];
extern "C" const char tolvane_cities_end[];

namespace world_time {

[[maybe_unused]] static constexpr const char* kCitiesHash = TOLVANE_CITIES_HASH;

const Places& places() {
    static const Places parsed =
        parse(std::string_view(tolvane_cities_text, static_cast<std::size_t>(tolvane_cities_end - tolvane_cities_text)));
    return parsed;
}

}  // namespace world_time
