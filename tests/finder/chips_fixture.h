#pragma once
// Filter chips of a search, set by number, for the Smart Folder and place tests.

#include <cstdint>

#include "finder/places.h"

namespace finder::testing {

// kind 0..11 (12 none), date 0..4 (5 none), size 0..3 (4 none).
inline filters::Filters chips(std::uint8_t kind, std::uint8_t date, std::uint8_t size) {
    filters::Filters f;
    f.kind = kind;
    f.date = date;
    f.size = size;
    return f;
}

}  // namespace finder::testing
