#pragma once
// The paste queue: pastes texts into the focused window one after another on
// one worker thread, through the clipboard: keep the user's clipboard, put
// the text there (marked transient), post the paste chord (after erasing the
// typed keyword when there is one; what the user typed after it goes after
// the text), wait until the
// target has fetched the text, then put the user's clipboard back — only
// when the clipboard still holds our text, so a copy the user made meanwhile
// stays. The next paste's keeping starts only after the previous restore, so
// quick expansions never lose the user's clipboard. The clipboard history is
// paused throughout (Pause protocol of clips/recording.h).
//
// Platform steps are injected (Ops), so tests drive the queue without X.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace snippets {

struct Ops {
    std::function<bool()> allowed;  // nothing else holds the keyboard
    std::function<void()> before;   // e.g. wait for the focus to go back
    // Replaces the typed keyword the watcher matched at this index with the
    // text put: erases it and what the user typed after it, adds that to the
    // text put and pastes. Answers what the user typed after it; none:
    // nothing could be erased, and nothing was typed.
    std::function<std::optional<std::string>(std::uint64_t)> replace;
    std::function<void()> save;
    std::function<bool(const std::string&)> put;  // false: the text can't go on the clipboard
    std::function<void()> paste;
    std::function<void(std::size_t)> lefts;
    std::function<bool()> taken;  // the target fetched our text
    std::function<bool()> still_ours;
    std::function<void()> restore;
    std::function<std::int64_t()> count;  // the clipboard's change count
    std::function<void(std::chrono::milliseconds)> sleep;
};

struct Timing {
    std::chrono::milliseconds after_paste{60};
    std::chrono::milliseconds poll{10};
    std::chrono::milliseconds fetch_limit{5000};  // a target that never fetches (a busy one can take seconds)
    std::chrono::milliseconds after_fetch{100};   // lets it fetch the other targets it asks for
};

struct Job {
    std::optional<std::uint64_t> keyword;  // a typed keyword to replace, by the watcher's index
    std::string text;
    std::size_t lefts = 0;
    bool wait_for_focus = false;  // run ops.before first (the launcher's pastes)
};

class PasteQueue {
public:
    explicit PasteQueue(Ops ops, Timing timing = {});
    ~PasteQueue();  // finishes the queued jobs, then joins
    PasteQueue(const PasteQueue&) = delete;
    PasteQueue& operator=(const PasteQueue&) = delete;

    void push(Job job);  // any thread; never blocks on a paste
    void wait_idle();    // until every pushed job has finished

private:
    void run();
    void paste_one(const Job& job);

    Ops ops_;
    Timing timing_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace snippets
