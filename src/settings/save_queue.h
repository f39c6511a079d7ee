#pragma once
// Serialises background saves of the settings: one thread writes one snapshot
// at a time, always the newest one pushed. A snapshot pushed while another is
// queued replaces it, so an older snapshot never lands after a newer one.
//
// Cost: one thread for the life of the queue, started with it. The destructor
// writes what is still queued, then stops the thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "settings/settings.h"

namespace settings {

class SaveQueue {
public:
    // Called on the queue's thread for each snapshot to write.
    using Writer = std::function<void(const std::string& path, const Settings& snapshot)>;

    explicit SaveQueue(Writer write);
    ~SaveQueue();
    SaveQueue(const SaveQueue&) = delete;
    SaveQueue& operator=(const SaveQueue&) = delete;

    // Queues `snapshot` for `path`. Any thread; never blocks on I/O.
    void push(std::string path, Settings snapshot);
    // Blocks until every snapshot pushed before the call has been written or
    // replaced by a newer one that has been written.
    void wait_idle();

private:
    struct Job {
        std::string path;
        Settings snapshot;
    };

    void run(std::stop_token stop);

    Writer write_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<Job> queued_;
    std::uint64_t pushed_ = 0;   // sequence number of the newest push
    std::uint64_t written_ = 0;  // sequence number of the newest finished write
    std::jthread thread_;        // last: stopped and joined before the rest goes
};

}  // namespace settings
