#pragma once
// A property every fuzz target input must keep: on failure the program says
// which and aborts, so libFuzzer records the input and a replay fails.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void check(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

inline std::string_view text_of(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
