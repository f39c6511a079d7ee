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
//
// For plain C callbacks of the platform layer:
//   ui::SenderCell<int> hot_keys;         // process-wide, set once at start-up
//   hot_keys.set(tx);                      // the feature's start-up step
//   hot_keys.send(id);                     // in the callback; dropped before set()
//   ui::ReplySlot<Rect> area_reply;        // pickers that answer once
//   area_reply.arm([](std::optional<Rect> r) { ... });   // before starting
//   area_reply.answer(rect);               // in the callback; none = cancelled

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// A process-wide, set-once home for a sender, from which plain callbacks send.
template <typename T>
class SenderCell {
public:
    // Keeps the first sender; later calls are ignored (answer false).
    bool set(Sender<T> sender) {
        std::lock_guard lock(mutex_);
        if (sender_)
            return false;
        sender_.emplace(std::move(sender));
        return true;
    }
    // Sends when a sender is set; otherwise the value is dropped (false).
    bool send(T value) const {
        std::optional<Sender<T>> sender;
        {
            std::lock_guard lock(mutex_);
            sender = sender_;
        }
        return sender && sender->send(std::move(value));
    }

private:
    mutable std::mutex mutex_;
    std::optional<Sender<T>> sender_;
};

// A one-shot reply: armed with a handler before a picker starts, emptied by the
// answer. Arming again drops the older handler after telling it "none".
template <typename T>
class ReplySlot {
public:
    void arm(std::function<void(std::optional<T>)> handler) {
        std::function<void(std::optional<T>)> older;
        {
            std::lock_guard lock(mutex_);
            older = std::exchange(handler_, std::move(handler));
        }
        if (older)
            older(std::nullopt);
    }
    // Hands the answer (none: cancelled) to the armed handler; false when none was armed.
    bool answer(std::optional<T> value) {
        std::function<void(std::optional<T>)> handler;
        {
            std::lock_guard lock(mutex_);
            handler = std::exchange(handler_, nullptr);
        }
        if (!handler)
            return false;
        handler(std::move(value));
        return true;
    }

private:
    std::mutex mutex_;
    std::function<void(std::optional<T>)> handler_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<channel_internal::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ui
