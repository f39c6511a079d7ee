#include "settings/save_queue.h"

namespace settings {

SaveQueue::SaveQueue(Writer write) : write_(std::move(write)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

SaveQueue::~SaveQueue() {
    thread_.request_stop();
    changed_.notify_all();
}

void SaveQueue::push(std::string path, Settings snapshot) {
    {
        std::lock_guard lock(mutex_);
        queued_ = Job{std::move(path), std::move(snapshot)};
        ++pushed_;
    }
    changed_.notify_all();
}

void SaveQueue::wait_idle() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = pushed_;
    changed_.wait(lock, [&] { return written_ >= target; });
}

void SaveQueue::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, stop, [&] { return queued_.has_value(); });
        if (!queued_)
            return;  // stopped with nothing left to write
        Job job = std::move(*queued_);
        queued_.reset();
        const std::uint64_t seq = pushed_;
        lock.unlock();
        write_(job.path, job.snapshot);
        lock.lock();
        written_ = seq;
        changed_.notify_all();
    }
}

}  // namespace settings
