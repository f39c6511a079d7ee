#include "ui/executor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <thread>

#include "support/wait_for.h"
#include "ui/channel.h"
#include "ui/globals.h"

namespace {

using testing_support::wait_for;

TEST(UiExecutor, QueuedCallRunsOnMainThread) {
    bool on_main = false;
    std::thread worker([&] { ui::on_main([&] { on_main = ui::on_main_thread(); }); });
    worker.join();
    EXPECT_TRUE(wait_for([&] { return on_main; }));
    EXPECT_EQ(ui::on_main_sync([] { return 7; }), 7) << "runs directly on the main thread";
}

TEST(UiExecutor, ReplacingATaskCancelsTheOldOne) {
    QObject owner;
    std::vector<int> delivered;
    std::atomic<bool> release{false};
    ui::Task current = ui::spawn(
        &owner,
        [&](const ui::StopFlag&) {
            while (!release)
                std::this_thread::yield();
            return 1;
        },
        [&](int v) { delivered.push_back(v); });
    current = ui::spawn(
        &owner, [](const ui::StopFlag&) { return 2; }, [&](int v) { delivered.push_back(v); });
    release = true;
    ASSERT_TRUE(wait_for([&] { return !delivered.empty(); }));
    // Give the first task every chance to deliver too.
    ui::Task probe = ui::spawn(
        &owner, [](const ui::StopFlag&) { return 0; }, [&](int) { delivered.push_back(-1); });
    ASSERT_TRUE(wait_for([&] { return delivered.size() >= 2; }));
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), 1), 0);
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), 2), 1);
}

TEST(MainChannel, QueuedValuesThenListenedValuesInOrder) {
    auto [tx, rx] = ui::channel<int>();
    tx.send(1);
    std::thread([tx = tx] { tx.send(2); }).join();
    EXPECT_EQ(rx.take_all(), (std::vector<int>{1, 2}));
    QObject owner;
    std::vector<int> got;
    rx.listen(&owner, [&](int v) { got.push_back(v); });
    std::thread([tx = tx] {
        for (int i = 3; i <= 5; ++i)
            tx.send(i);
    }).join();
    EXPECT_TRUE(wait_for([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<int>{3, 4, 5}));
}

TEST(MainChannel, SendingToADroppedReceiverFails) {
    auto pair = ui::channel<int>();
    auto tx = pair.first;
    { auto rx = std::move(pair.second); }
    EXPECT_FALSE(tx.send(1));
}

TEST(MainChannel, SenderCellDropsUntilSetAndKeepsTheFirst) {
    ui::SenderCell<int> cell;
    EXPECT_FALSE(cell.send(1));
    auto [tx, rx] = ui::channel<int>();
    auto [other_tx, other_rx] = ui::channel<int>();
    EXPECT_TRUE(cell.set(tx));
    EXPECT_FALSE(cell.set(other_tx));
    EXPECT_TRUE(cell.send(2));
    EXPECT_EQ(rx.take_all(), std::vector<int>{2});
    EXPECT_TRUE(other_rx.take_all().empty());
}

TEST(MainChannel, ReplySlotAnswersOnceAndRearmingCancels) {
    ui::ReplySlot<int> slot;
    std::vector<std::optional<int>> first, second;
    slot.arm([&](std::optional<int> v) { first.push_back(v); });
    slot.arm([&](std::optional<int> v) { second.push_back(v); });
    EXPECT_TRUE(slot.answer(5));
    EXPECT_FALSE(slot.answer(6)) << "a slot answers once";
    EXPECT_EQ(first, (std::vector<std::optional<int>>{std::nullopt}));
    EXPECT_EQ(second, (std::vector<std::optional<int>>{5}));
}

TEST(UiGlobals, SetReadUpdateAndObserve) {
    struct Shared {
        int value = 0;
    };
    EXPECT_FALSE(ui::has_global<Shared>());
    int notified = 0;
    ui::observe_global<Shared>([&] { ++notified; });
    ui::set_global(Shared{3});
    ASSERT_TRUE(ui::has_global<Shared>());
    ui::update_global<Shared>([](Shared& s) { s.value += 1; });
    EXPECT_EQ(ui::global<Shared>().value, 4);
    EXPECT_EQ(notified, 2);
}

}  // namespace
