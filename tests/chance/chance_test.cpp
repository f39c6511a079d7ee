#include "chance/chance.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <set>

namespace chance {
namespace {

// Hands out the given values in order (32-bit draws take the low half).
class Scripted final : public Source {
public:
    explicit Scripted(std::deque<std::uint64_t> values) : values_(std::move(values)) {}
    std::uint32_t next32() override { return static_cast<std::uint32_t>(take()); }
    std::uint64_t next64() override { return take(); }
    std::size_t left() const { return values_.size(); }

private:
    std::uint64_t take() {
        EXPECT_FALSE(values_.empty()) << "the outcome drew more values than expected";
        if (values_.empty())
            return ~std::uint64_t{0};  // never rejected, so a runaway loop ends
        auto v = values_.front();
        values_.pop_front();
        return v;
    }
    std::deque<std::uint64_t> values_;
};

// Draws below 2^32 mod the bound are rejected (4 for six sides, 16 for twenty, 4 for 21 values).
struct Case {
    const char* name;
    Chance chance;
    std::deque<std::uint64_t> draws;
    Outcome want;
};

TEST(Outcome, WordsEachKindOfDraw) {
    const std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases = {
        {"heads", Coin{}, {4}, {"Heads", "A coin flipped"}},
        {"tails", Coin{}, {7}, {"Tails", "A coin flipped"}},
        {"one die", Dice{1, 6}, {5}, {"6", "A die rolled"}},
        {"d20", Dice{1, 20}, {20}, {"1", "A 20-sided die rolled"}},
        {"two dice", Dice{2, 6}, {8, 10}, {"3, 5", "2 6-sided dice rolled · 8 in all"}},
        {"three dice", Dice{3, 6}, {6, 7, 8}, {"1, 2, 3", "3 6-sided dice rolled · 6 in all"}},
        {"no dice", Dice{0, 6}, {}, {"", "0 6-sided dice rolled"}},
        {"five to five", Number{5, 5}, {123}, {"5", "A random number from 5 to 5"}},
        {"negative", Number{-10, 10}, {24}, {"-7", "A random number from -10 to 10"}},
        {"whole range",
         Number{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
         {max64},
         {"9223372036854775807", "A random number from -9223372036854775808 to 9223372036854775807"}},
        {"wide range", Number{0, 1LL << 40}, {(1ULL << 40) + 5}, {"4", "A random number from 0 to 1099511627776"}},
        {"pick", Pick{{"apple", "pear"}}, {1}, {"Pear", "Out of apple, pear"}},
        {"pick accented", Pick{{"été", "pear"}}, {0}, {"été", "Out of été, pear"}},
        {"pick empty item", Pick{{"", "x"}}, {0}, {"", "Out of , x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted source(c.draws);
        EXPECT_EQ(outcome(c.chance, source), c.want);
        EXPECT_EQ(source.left(), 0u);
    }
}

TEST(Uniform, RejectsTheValuesThatWouldBiasTheRemainder) {
    // 2^32 mod 3 = 1: a draw of 0 is thrown away.
    Scripted three({0, 5});
    EXPECT_EQ(uniform32(three, 3), 2u);
    // Above 32 bits the same holds with 64-bit draws: values below 2^64 mod bound are thrown away.
    const std::uint64_t bound = (1ULL << 40) + 1;
    const std::uint64_t reject_below = (0 - bound) % bound;
    ASSERT_GT(reject_below, 0u);
    Scripted wide({reject_below - 1, reject_below});
    EXPECT_EQ(uniform64(wide, bound), reject_below % bound);
    Scripted none({});
    EXPECT_EQ(uniform32(none, 0), 0u);
}

TEST(Outcome, TheSystemSourceStaysInRange) {
    std::set<std::string> faces;
    for (int i = 0; i < 2000; ++i) {
        auto o = outcome(Dice{1, 6});
        faces.insert(o.result);
        auto n = std::stoll(outcome(Number{-3, 3}).result);
        ASSERT_GE(n, -3);
        ASSERT_LE(n, 3);
    }
    EXPECT_EQ(faces, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
}

}  // namespace
}  // namespace chance
