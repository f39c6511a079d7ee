#pragma once
// Chance outcomes for the launcher: a coin flip, dice, a whole number in a range
// or a pick from a typed list, drawn uniformly and worded for the answer row.
//
// Draws come from a Source: the system's one reads getrandom(2); tests inject
// their own. Bounded draws use rejection sampling, so every value is equally
// likely. outcome() is stateless apart from the source and runs on any thread
// (the system source is thread-safe); it allocates the two texts.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace chance {

struct Coin {};
struct Dice {
    std::uint32_t count = 1;
    std::uint32_t sides = 6;
};
struct Number {
    std::int64_t from = 0;  // from <= to
    std::int64_t to = 0;
};
struct Pick {
    std::vector<std::string> items;  // never empty
};
using Chance = std::variant<Coin, Dice, Number, Pick>;

struct Outcome {
    std::string result;  // shown large
    std::string detail;  // the line under it
    bool operator==(const Outcome&) const = default;
};

// Uniformly random bits.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint32_t next32() = 0;
    virtual std::uint64_t next64() = 0;
};

// The kernel's random source (getrandom); shared, thread-safe.
Source& system_source();

// A value in [0, bound); 0 for bound 0.
std::uint32_t uniform32(Source& source, std::uint32_t bound);
// A value in [0, bound); bound 0 stands for 2^64 (any 64-bit value).
std::uint64_t uniform64(Source& source, std::uint64_t bound);

Outcome outcome(const Chance& chance, Source& source);
Outcome outcome(const Chance& chance);

}  // namespace chance
