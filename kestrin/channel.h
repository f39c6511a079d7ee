#pragma once
// An unbounded many-to-one channel between threads.
//
// `make_channel<T>()` gives a Sender (copyable; every copy counts as one
// sending end) and a Receiver (move-only, one per channel). A send never
// blocks; a send after the receiver is gone drops the value. The receiver
// learns that every sender is gone (`Recv::Closed`) once the queue is empty.
//
// Cost: one mutex + condition variable per channel, one deque node per value.
//
//     auto [tx, rx] = make_channel<int>();
//     std::jthread t([tx = std::move(tx)] { tx.send(1); });
//     int v;
//     rx.recv_for(std::chrono::seconds(1), v);   // Recv::Value, v == 1

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace kestrin {

enum class Recv { Value, Timeout, Closed };

namespace channel_detail {

template <typename T>
struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    size_t senders = 0;
    bool receiver = true;
};

}  // namespace channel_detail

template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<channel_detail::State<T>> s) : s_(std::move(s)) { attach(); }
    Sender(const Sender& o) : s_(o.s_) { attach(); }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        detach();
        s_ = std::move(o.s_);
        return *this;
    }
    ~Sender() { detach(); }

    // False when the receiver is gone (the value is dropped) or this end is empty.
    bool send(T value) const {
        if (!s_)
            return false;
        {
            std::lock_guard lock(s_->mutex);
            if (!s_->receiver)
                return false;
            s_->queue.push_back(std::move(value));
        }
        s_->ready.notify_one();
        return true;
    }

    bool valid() const { return s_ != nullptr; }

private:
    void attach() {
        if (!s_)
            return;
        std::lock_guard lock(s_->mutex);
        ++s_->senders;
    }
    void detach() {
        if (!s_)
            return;
        bool last;
        {
            std::lock_guard lock(s_->mutex);
            last = --s_->senders == 0;
        }
        if (last)
            s_->ready.notify_all();
        s_.reset();
    }

    std::shared_ptr<channel_detail::State<T>> s_;
};

template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
        if (!s_)
            return;
        std::lock_guard lock(s_->mutex);
        s_->receiver = false;
        s_->queue.clear();
    }

    // Waits up to `timeout` for a value. Closed only when the queue is empty
    // and every sender is gone.
    template <typename Rep, typename Period>
    Recv recv_for(std::chrono::duration<Rep, Period> timeout, T& out) {
        std::unique_lock lock(s_->mutex);
        s_->ready.wait_for(lock, timeout, [&] { return !s_->queue.empty() || s_->senders == 0; });
        if (s_->queue.empty())
            return s_->senders == 0 ? Recv::Closed : Recv::Timeout;
        out = std::move(s_->queue.front());
        s_->queue.pop_front();
        return Recv::Value;
    }

    // Takes a value that is already queued, without waiting.
    Recv try_recv(T& out) {
        std::lock_guard lock(s_->mutex);
        if (s_->queue.empty())
            return s_->senders == 0 ? Recv::Closed : Recv::Timeout;
        out = std::move(s_->queue.front());
        s_->queue.pop_front();
        return Recv::Value;
    }

private:
    std::shared_ptr<channel_detail::State<T>> s_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto s = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace kestrin
