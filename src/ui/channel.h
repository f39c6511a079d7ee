#pragma once
// An unbounded channel from any thread to the main thread.
//
//   auto [tx, rx] = ui::channel<Batch>();
//   tx.send(batch);                 // any thread; never blocks
//   auto waiting = rx.take_all();   // what is queued now, without waiting
//   rx.listen(owner, [](Batch b) { ... });   // later values, on owner's thread
//
// Senders are copyable; when the receiver is gone send() drops the value and
// answers false. A receiver that listens gets every value sent after the last
// take_all(), in order.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ui {

namespace channel_internal {

template <typename T>
struct State {
    std::mutex mutex;
    std::deque<T> queue;
    bool receiver_alive = true;
    QPointer<QObject> owner;
    std::function<void(T)> listener;

    // Hands everything queued to the listener; main thread.
    void drain() {
        while (true) {
            T value;
            {
                std::lock_guard lock(mutex);
                if (queue.empty() || !listener)
                    return;
                value = std::move(queue.front());
                queue.pop_front();
            }
            listener(std::move(value));
        }
    }
};

}  // namespace channel_internal

template <typename T>
class Sender {
public:
    explicit Sender(std::shared_ptr<channel_internal::State<T>> state) : state_(std::move(state)) {}

    bool send(T value) const {
        QPointer<QObject> owner;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive)
                return false;
            state_->queue.push_back(std::move(value));
            owner = state_->owner;
        }
        if (owner) {
            auto state = state_;
            QMetaObject::invokeMethod(
                owner, [state] { state->drain(); }, Qt::QueuedConnection);
        }
        return true;
    }

private:
    std::shared_ptr<channel_internal::State<T>> state_;
};

template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_internal::State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->queue.clear();
    }

    std::vector<T> take_all() {
        std::lock_guard lock(state_->mutex);
        std::vector<T> out(std::make_move_iterator(state_->queue.begin()),
                           std::make_move_iterator(state_->queue.end()));
        state_->queue.clear();
        return out;
    }

    // Delivers later values to `fn` on `owner`'s thread while owner lives.
    void listen(QObject* owner, std::function<void(T)> fn) {
        {
            std::lock_guard lock(state_->mutex);
            state_->owner = owner;
            state_->listener = std::move(fn);
        }
        auto state = state_;
        QMetaObject::invokeMethod(
            owner, [state] { state->drain(); }, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<channel_internal::State<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<channel_internal::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ui
