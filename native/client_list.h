#pragma once
// The windows the window manager lists as clients (_NET_CLIENT_LIST), with
// each window's process (_NET_WM_PID) and class (WM_CLASS), kept current by
// a thread of its own that follows PropertyNotify on the root window. Reading
// the list is a lock and a reference count, so callers may ask per keystroke.
//
// Under Wayland or without an X server the list stays empty and available()
// is false. Any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "native/wake_fd.h"

namespace client_list {

struct Client {
    std::uint32_t window = 0;
    std::int32_t pid = 0;     // 0 when the window doesn't say
    std::string wm_class;     // WM_CLASS's class part ("Firefox-esr"); may be empty
    std::string wm_instance;  // WM_CLASS's instance part
    bool operator==(const Client&) const = default;
};

using Clients = std::shared_ptr<const std::vector<Client>>;

class Watcher {
public:
    // Connects to $DISPLAY (or `display` when given) and starts following.
    explicit Watcher(std::string display = {});
    ~Watcher();
    // Ends the following thread (also done by the destructor); the shared
    // watcher does it when the application object goes, before the
    // process's static objects are destroyed.
    void stop();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    bool available() const { return available_.load(); }
    // The clients in the window manager's order (oldest first).
    Clients clients() const;
    // Changes with every new list.
    std::uint64_t generation() const { return generation_.load(); }

private:
    void run(void* connection, std::uint32_t root);

    mutable std::mutex mutex_;
    Clients clients_;
    std::atomic<bool> available_{false};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    tl_internal::WakeFd wake_;
    std::thread thread_;
};

// The process-wide watcher on $DISPLAY, started on first use.
Watcher& shared();

}  // namespace client_list
