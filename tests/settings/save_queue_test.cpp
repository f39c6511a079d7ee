// The save queue writes one snapshot at a time and never an older one after a newer one.
#include "settings/save_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace settings {
namespace {

// A writer that records what it wrote and can be held inside a write.
struct RecordingWriter {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> written;  // clipboard_keep of each snapshot, in write order
    int active = 0;
    int max_active = 0;
    bool hold = false;
    bool inside = false;

    void write(const Settings& s) {
        std::unique_lock lock(mutex);
        max_active = std::max(max_active, ++active);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !hold; });
        written.push_back(s.clipboard_keep);
        --active;
    }
};

Settings with_keep(std::uint64_t keep) {
    Settings s;
    s.clipboard_keep = keep;
    return s;
}

TEST(SaveQueue, NewestSnapshotWinsAndWritesNeverOverlap) {
    RecordingWriter writer;
    writer.hold = true;
    SaveQueue queue([&](const std::string&, const Settings& s) { writer.write(s); });

    queue.push("p", with_keep(1));
    {
        std::unique_lock lock(writer.mutex);
        ASSERT_TRUE(writer.changed.wait_for(lock, std::chrono::seconds(120), [&] { return writer.inside; }));
    }
    // While the first snapshot is being written, three more arrive.
    queue.push("p", with_keep(2));
    queue.push("p", with_keep(3));
    queue.push("p", with_keep(4));
    {
        std::lock_guard lock(writer.mutex);
        writer.hold = false;
    }
    writer.changed.notify_all();
    queue.wait_idle();

    std::lock_guard lock(writer.mutex);
    EXPECT_EQ(writer.written, (std::vector<std::uint64_t>{1, 4}));
    EXPECT_EQ(writer.max_active, 1);
}

TEST(SaveQueue, DestructionWritesWhatIsQueued) {
    RecordingWriter writer;
    {
        SaveQueue queue([&](const std::string&, const Settings& s) { writer.write(s); });
        for (std::uint64_t i = 1; i <= 20; ++i)
            queue.push("p", with_keep(i));
    }
    ASSERT_FALSE(writer.written.empty());
    EXPECT_EQ(writer.written.back(), 20u);
    EXPECT_TRUE(std::is_sorted(writer.written.begin(), writer.written.end()));
}

}  // namespace
}  // namespace settings
