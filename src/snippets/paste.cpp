#include "snippets/paste.h"

#include "clips/recording.h"
#include "snippets/snippets.h"

namespace snippets {

PasteQueue::PasteQueue(Ops ops, Timing timing) : ops_(std::move(ops)), timing_(timing), thread_([this] { run(); }) {}

PasteQueue::~PasteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void PasteQueue::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_all();
}

void PasteQueue::wait_idle() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void PasteQueue::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        paste_one(job);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        cv_.notify_all();
    }
}

void PasteQueue::paste_one(const Job& job) {
    auto sleep = [this](std::chrono::milliseconds ms) {
        if (ms.count() > 0 && ops_.sleep)
            ops_.sleep(ms);
    };
    if (job.wait_for_focus && ops_.before)
        ops_.before();
    // A screen locker or a password prompt has the keyboard: type nothing into it.
    if (ops_.allowed && !ops_.allowed())
        return;
    clips::PAUSED.store(true);
    ops_.save();
    // The text is on the clipboard before the keyword goes, so the paste
    // follows the erasing at once: keys typed in between would land before it.
    if (ops_.put(job.text)) {
        std::optional<std::string> after;
        if (job.keyword) {
            after = ops_.replace(*job.keyword);
        } else {
            ops_.paste();
            after.emplace();
        }
        if (after) {
            sleep(timing_.after_paste);
            // The caret goes to the mark, before what the user typed after the keyword.
            if (job.lefts > 0)
                ops_.lefts(job.lefts + characters(*after));
            std::chrono::milliseconds waited{0};
            while (!ops_.taken() && waited < timing_.fetch_limit) {
                sleep(timing_.poll);
                waited += timing_.poll;
            }
            sleep(timing_.after_fetch);
        }
    }
    if (ops_.still_ours())
        ops_.restore();
    clips::SEEN.store(ops_.count());
    clips::PAUSED.store(false);
    clips::SEEN.store(ops_.count());
}

}  // namespace snippets
