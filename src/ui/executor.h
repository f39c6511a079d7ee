#pragma once
// Foreground and background executors on Qt's event loop.
//
//   ui::on_main(fn)            queue fn onto the main thread; returns at once
//   ui::on_main_sync(fn)       run fn on the main thread and wait for it (runs
//                              directly when called there; never call it from a
//                              thread the main thread is waiting for)
//   ui::background(fn)         run fn on the worker pool
//   ui::background_done(ms)    wait up to ms for the pool to run dry
//   ui::Task t = ui::spawn(owner, work, then)
//                              work(stop) on the pool, then(result) on the main
//                              thread unless the task was cancelled or owner
//                              destroyed. Assigning a new task to a Task
//                              variable cancels the one it held, so a field
//                              holding "the current search" keeps only the
//                              latest alive; work can poll stop.stopped().
//   ui::after(owner, ms, fn)   fn once on owner's thread after ms
//
// The worker pool runs ideal-thread-count threads at normal priority.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

bool on_main_thread();
void on_main(std::function<void()> fn);
void background(std::function<void()> fn);
// True once the worker pool has nothing queued or running, waiting at most
// timeout_ms (0: just look).
bool background_done(int timeout_ms);

template <typename F>
auto on_main_sync(F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread())
        return fn();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(fn), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// Shared cancellation flag of a task.
class StopFlag {
public:
    StopFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    bool stopped() const { return flag_->load(std::memory_order_acquire); }
    void stop() const { flag_->store(true, std::memory_order_release); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// Handle of a spawned task; cancels it when dropped or replaced. Move-only.
class Task {
public:
    Task() = default;
    explicit Task(StopFlag flag) : flag_(std::move(flag)), live_(true) {}
    Task(Task&& other) noexcept : flag_(other.flag_), live_(std::exchange(other.live_, false)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            flag_ = other.flag_;
            live_ = std::exchange(other.live_, false);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    void cancel() {
        if (live_)
            flag_.stop();
        live_ = false;
    }
    // Hands the task over to run to its end without a handle.
    void detach() { live_ = false; }
    bool cancelled() const { return flag_.stopped(); }

private:
    StopFlag flag_;
    bool live_ = false;
};

template <typename Work, typename Then>
Task spawn(QObject* owner, Work work, Then then) {
    StopFlag flag;
    QPointer<QObject> guard(owner);
    background([flag, guard, work = std::move(work), then = std::move(then)]() mutable {
        if (flag.stopped())
            return;
        auto result = std::make_shared<std::invoke_result_t<Work, const StopFlag&>>(work(flag));
        on_main([flag, guard, result, then = std::move(then)]() mutable {
            if (!flag.stopped() && guard)
                then(std::move(*result));
        });
    });
    return Task(flag);
}

inline void after(QObject* owner, std::chrono::milliseconds delay, std::function<void()> fn) {
    QTimer::singleShot(delay, owner, std::move(fn));
}

}  // namespace ui
