#pragma once
// The tab's one-line notice: a text the status bar shows in place of its
// usual text for 6 seconds after it was shown. A new notice replaces the old
// one and starts the 6 seconds again, so an earlier countdown never clears a
// later notice; when the time is up the notice clears whatever it holds.
//
// Notice is the timing model without a timer: the owner (finder::Finder)
// arms one single-shot timer for `remaining()` and calls `expire()` when it
// fires, with a clock that tests replace. Main thread only; no I/O.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace finder {

class Notice {
public:
    using Clock = std::chrono::steady_clock;
    // How long a notice stays.
    static constexpr std::chrono::milliseconds kShownFor{6000};

    // `now` gives the current time; the default is the steady clock.
    explicit Notice(std::function<Clock::time_point()> now = [] { return Clock::now(); });

    // Holds `text` from now until kShownFor from now.
    void show(std::string text);
    // Clears the notice at once.
    void clear() { text_.reset(); }
    // Clears the notice when its time is up; true when it cleared one.
    bool expire();
    // Time left before the notice clears (zero when none is held or it is due).
    std::chrono::milliseconds remaining() const;

    const std::optional<std::string>& text() const { return text_; }

private:
    std::function<Clock::time_point()> now_;
    std::optional<std::string> text_;
    Clock::time_point until_{};
};

}  // namespace finder
