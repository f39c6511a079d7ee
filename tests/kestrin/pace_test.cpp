#include "kestrin/engine/pace.h"

#include <gtest/gtest.h>

namespace kestrin::engine {
namespace {

using namespace std::chrono_literals;

const Instant t0 = Instant{} + 1000s;

TEST(Pace, ChargeDecidesWhetherTheNextChangeIsHeld) {
    const struct {
        const char* name;
        std::chrono::milliseconds cost;
        std::chrono::milliseconds later;  // when the next change arrives
        std::chrono::milliseconds busy;   // expected busy instant - t0
        bool held;
    } cases[] = {
        {"cheap relisting", 10ms, 100ms, 500ms, false},
        {"exactly at the slack", 50ms, 0ms, 2500ms, false},
        {"costly relisting is capped", 100ms, 400ms, 3500ms, true},
        {"cap run down below the slack", 100ms, 1000ms, 3500ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pace pace;
        pace.charge("/a", t0, c.cost);
        EXPECT_EQ(pace.busy().at("/a"), t0 + c.busy);
        Changes changes{{"/a", {false, 5}}};
        Instant now = t0 + c.later;
        pace.hold_busy(changes, now);
        pace.release_due(changes, now);
        EXPECT_EQ(changes.empty(), c.held);
        EXPECT_EQ(pace.held().contains("/a"), c.held);
        if (c.held) {
            EXPECT_EQ(pace.next_due(now), t0 + 1s);
            EXPECT_EQ(pace.min_held_id(), 5u);
            // Due one second after the charging pass, and not a moment before.
            pace.release_due(changes, t0 + 999ms);
            EXPECT_TRUE(changes.empty());
            pace.release_due(changes, t0 + 1s);
            EXPECT_EQ(changes.at("/a"), (Change{false, 5}));
        } else {
            EXPECT_EQ(pace.next_due(now), std::nullopt);
        }
    }
}

TEST(Pace, RepeatedChargesAccumulateUntilHeldButStayCapped) {
    Pace pace;
    Instant now = t0;
    int passes_until_held = 0;
    for (int pass = 0; pass < 30; ++pass, now += 100ms) {
        Changes changes{{"/busy", {false, 1}}};
        pace.hold_busy(changes, now);
        pace.release_due(changes, now);
        if (changes.empty()) {
            if (!passes_until_held)
                passes_until_held = pass;
            continue;
        }
        Instant before = pace.busy().contains("/busy") ? pace.busy().at("/busy") : now;
        pace.charge("/busy", now, 20ms);
        Instant after = pace.busy().at("/busy");
        EXPECT_LE(after, now + Pace::kCap);
        if (after < now + Pace::kCap) {
            EXPECT_EQ(after - std::max(before, now), 1000ms);
        }
    }
    // 0.9 s net growth per pass: more than 2.5 s ahead after the third charge.
    EXPECT_EQ(passes_until_held, 3);
}

TEST(Pace, HeldChangesMergeAndPrunedFoldersAreDueAtOnce) {
    Pace pace;
    pace.charge("/a", t0, 100ms);
    Changes first{{"/a", {true, 700}}};
    pace.hold_busy(first, t0);
    Changes second{{"/a", {false, 650}}};
    pace.hold_busy(second, t0 + 100ms);
    EXPECT_EQ(pace.held().at("/a"), (Change{true, 650}));

    // Fill `busy` with run-out entries until a charge prunes them all, "/a" included.
    for (int i = 0; i < 4096; ++i)
        pace.charge("/f" + std::to_string(i), t0, 1ms);
    EXPECT_EQ(pace.busy().size(), 4097u);
    EXPECT_EQ(pace.pruned_len(), 0u);
    Instant late = t0 + 10s;
    pace.charge("/g", late, 1ms);
    EXPECT_EQ(pace.busy().size(), 1u);
    EXPECT_EQ(pace.pruned_len(), 0u);
    EXPECT_EQ(pace.next_due(late), late);
    Changes out;
    pace.release_due(out, late);
    EXPECT_EQ(out.at("/a"), (Change{true, 650}));
}

TEST(Pace, PruningWaitsForTwiceTheLargerOfFloorAndLastSize) {
    Pace pace;
    for (int i = 0; i < 4096; ++i)
        pace.charge("/f" + std::to_string(i), t0, 1ms);
    pace.charge("/x", t0 + 1s, 1ms);  // 4,096 entries before: no pruning
    EXPECT_EQ(pace.busy().size(), 4097u);
    // 4,097 entries: every one has run out except the one charged at t0 + 1 s.
    pace.charge("/y", t0 + 1s, 1ms);
    EXPECT_EQ(pace.pruned_len(), 1u);
    EXPECT_EQ(pace.busy().size(), 2u);
}

TEST(Pace, MergeChangeKeepsRecursiveAndSmallestId) {
    Changes c;
    merge_change(c, "/a", {false, 9});
    merge_change(c, "/a", {true, 12});
    merge_change(c, "/a", {false, 4});
    EXPECT_EQ(c.at("/a"), (Change{true, 4}));
}

}  // namespace
}  // namespace kestrin::engine
