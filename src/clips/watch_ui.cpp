#include <QClipboard>
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "clips/history.h"
#include "clips/recording.h"
#include "clips/watch.h"
#include "native/tl_pasteboard.h"
#include "native/tl_x11.h"
#include "settings/global.h"

namespace clips {

namespace {

// Never destroyed: the thread waits on it until the process ends, and a
// condition variable destroyed at exit would wait for its waiter forever.
struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
    bool pending = true;  // the first pass records what is on the clipboard at start-up
};
Wake& waker() {
    static auto* w = new Wake;
    return *w;
}

void changed() {
    wake();
}

// Qt's own notice of a new owner, which comes once Qt has dropped what it
// knew of the old owner's formats. The X server's event on our connection
// can come first, and a read then may still see the old owner's formats, so
// a pass runs again on Qt's notice.
std::atomic<std::uint64_t> qt_changes{0};

void follow_settings() {
    const settings::Settings& s = settings::current();
    const bool was = ENABLED.exchange(s.clipboard_history);
    KEEP.store(std::max<std::uint64_t>(s.clipboard_keep, kKeepAtLeast));
    if (!was && s.clipboard_history)
        wake();
}

// The application that owns the clipboard ("name\tpath"), asked on the
// watcher's thread: the one that copied, not the window in front. None when
// X11 can't tell.
std::optional<std::pair<std::string, std::string>> copying_app() {
    char* raw = tl_clipboard_app();
    if (!raw)
        return std::nullopt;
    const std::string both(raw);
    std::free(raw);
    const auto tab = both.find('\t');
    if (tab == std::string::npos)
        return std::nullopt;
    return std::pair(both.substr(0, tab), both.substr(tab + 1));
}

std::optional<std::string> snapshot(const std::string& image_path) {
    char* raw = tl_pasteboard_take(image_path.c_str());
    if (!raw)
        return std::nullopt;
    std::string out(raw);
    std::free(raw);
    // Switched off or paused during the read.
    if (!ENABLED.load() || PAUSED.load())
        return std::nullopt;
    if (auto app = copying_app()) {
        auto doc = nlohmann::json::parse(out, nullptr, false);
        if (doc.is_object() && !doc.contains("skip")) {
            doc["app"] = app->first;
            doc["app_path"] = app->second;
            out = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    return out;
}

// How long a pass woken by one of a copy's two notices waits for the other.
constexpr auto kOtherNotice = std::chrono::seconds(1);

void run() {
    std::uint64_t qt_seen = 0;
    for (;;) {
        Wake& w = waker();
        std::unique_lock lock(w.mutex);
        w.cv.wait(lock, [&] { return w.pending; });
        w.pending = false;
        // Off or paused: SEEN stays, so the next allowed pass sees what changed meanwhile.
        if (!ENABLED.load() || PAUSED.load())
            continue;
        const std::int64_t seen = SEEN.load();
        const auto x_moved = [&] { return tl_pasteboard_count() != seen; };
        const auto qt_moved = [&] { return qt_changes.load() != qt_seen; };
        if (!x_moved() && !qt_moved())
            continue;
        // A copy elsewhere brings both notices, in either order: the pass
        // waits for the other one, so that the copy is read once, and after
        // Qt has let the old owner's formats go.
        w.cv.wait_for(lock, kOtherNotice, [&] { return x_moved() && qt_moved(); });
        w.pending = false;
        lock.unlock();
        // Switched off or paused while waiting: what came meanwhile is not the user's copy to keep.
        if (!ENABLED.load() || PAUSED.load())
            continue;
        SEEN.store(tl_pasteboard_count());
        qt_seen = qt_changes.load();
        take(history(), snapshot, KEEP.load(), system_now());
    }
}

}  // namespace

void wake() {
    Wake& w = waker();
    {
        std::lock_guard lock(w.mutex);
        w.pending = true;
    }
    w.cv.notify_one();
}

void init() {
    static bool started = false;
    if (started)
        return;
    started = true;
    follow_settings();
    settings::observe(follow_settings);
    tl_pasteboard_on_change(&changed);
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, QCoreApplication::instance(),
                     [](QClipboard::Mode mode) {
                         if (mode == QClipboard::Clipboard) {
                             qt_changes.fetch_add(1);
                             wake();
                         }
                     });
    std::thread([] {
        pthread_setname_np(pthread_self(), "clipboard");
        keep_private(history().folder());
        run();
    }).detach();
}

}  // namespace clips
