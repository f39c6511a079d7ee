#include "chance/chance.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace chance {
namespace {

class SystemSource final : public Source {
public:
    std::uint32_t next32() override {
        std::uint32_t v = 0;
        fill(&v, sizeof v);
        return v;
    }
    std::uint64_t next64() override {
        std::uint64_t v = 0;
        fill(&v, sizeof v);
        return v;
    }

private:
    static void fill(void* out, std::size_t size) {
        auto* p = static_cast<unsigned char*>(out);
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::getrandom(p + done, size - done, 0);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                // No getrandom (old kernel, seccomp): the C++ library's device source.
                std::random_device device;
                while (done < size)
                    p[done++] = static_cast<unsigned char>(device());
            }
        }
    }
};

std::string capitalized_ascii(const std::string& item) {
    std::string out = item;
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

Outcome roll(const Dice& dice, Source& source) {
    Outcome o;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < dice.count; ++i) {
        const std::uint64_t r = std::uint64_t{uniform32(source, dice.sides)} + 1;
        sum += r;
        o.result += (i == 0 ? "" : ", ") + std::to_string(r);
    }
    const std::string sides = std::to_string(dice.sides);
    if (dice.count == 1)
        o.detail = dice.sides == 6 ? "A die rolled" : "A " + sides + "-sided die rolled";
    else if (dice.count == 0)
        o.detail = "0 " + sides + "-sided dice rolled";
    else
        o.detail = std::to_string(dice.count) + " " + sides + "-sided dice rolled · " + std::to_string(sum) + " in all";
    return o;
}

}  // namespace

Source& system_source() {
    static SystemSource source;
    return source;
}

std::uint32_t uniform32(Source& source, std::uint32_t bound) {
    if (bound == 0)
        return 0;
    // Values below 2^32 mod bound would make the low remainders likelier.
    const std::uint32_t reject_below = (0u - bound) % bound;
    while (true) {
        const std::uint32_t r = source.next32();
        if (r >= reject_below)
            return r % bound;
    }
}

std::uint64_t uniform64(Source& source, std::uint64_t bound) {
    if (bound == 0)
        return source.next64();
    if (bound <= 0xffffffffu)
        return uniform32(source, static_cast<std::uint32_t>(bound));
    const std::uint64_t reject_below = (std::uint64_t{0} - bound) % bound;
    while (true) {
        const std::uint64_t r = source.next64();
        if (r >= reject_below)
            return r % bound;
    }
}

Outcome outcome(const Chance& chance, Source& source) {
    if (std::holds_alternative<Coin>(chance))
        return Outcome{uniform32(source, 2) == 0 ? "Heads" : "Tails", "A coin flipped"};
    if (const auto* dice = std::get_if<Dice>(&chance))
        return roll(*dice, source);
    if (const auto* given = std::get_if<Number>(&chance)) {
        const Number ordered{std::min(given->from, given->to), std::max(given->from, given->to)};
        const Number* number = &ordered;
        // The span wraps to 0 for the whole 64-bit range, which uniform64 reads as 2^64.
        const std::uint64_t span =
            static_cast<std::uint64_t>(number->to) - static_cast<std::uint64_t>(number->from) + 1;
        const std::int64_t value =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(number->from) + uniform64(source, span));
        return Outcome{std::to_string(value),
                       "A random number from " + std::to_string(number->from) + " to " + std::to_string(number->to)};
    }
    const auto& pick = std::get<Pick>(chance);
    if (pick.items.empty())
        return Outcome{"", "Out of "};
    std::string all;
    for (std::size_t i = 0; i < pick.items.size(); ++i)
        all += (i == 0 ? "" : ", ") + pick.items[i];
    const std::size_t index = static_cast<std::size_t>(uniform64(source, pick.items.size()));
    return Outcome{capitalized_ascii(pick.items[index]), "Out of " + all};
}

Outcome outcome(const Chance& chance) {
    return outcome(chance, system_source());
}

}  // namespace chance
