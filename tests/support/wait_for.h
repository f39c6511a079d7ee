#pragma once
// Polls the Qt event loop until a condition holds or a deadline passes, for
// tests that wait on queued calls, timers or other processes.

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace testing_support {

// How long a test waits for something that should happen: far above the time
// it takes on an idle machine, so a machine busy with other work still passes.
inline constexpr int kPatienceMs = 120'000;

// True when `done()` became true within `timeout_ms`. `done()` is not asked
// again once it held: a state that holds for a moment counts.
template <typename Pred>
bool wait_for(Pred done, int timeout_ms = kPatienceMs) {
    QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace testing_support
