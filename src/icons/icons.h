#pragma once
// icons::Icons: one view's icon cache. `get` answers at once from memory: the
// item's thumbnail or own icon when loaded, else the generic icon of its type
// (made on the spot and kept). Thumbnails and own icons are loaded by four
// worker threads shared by the whole application, newest request first; the
// results come back through the cache's inbox, and the owner hands each to
// `finish` on the main thread and redraws.
//
// Bounds: at most 256 waiting jobs per cache (the oldest are dropped), at most
// 256 MiB of per-file pixels per cache (the oldest evicted); generic icons are
// few and kept. Thumbnails are not asked for empty files, folders or links,
// nor for an extension that failed three times and never succeeded.
//
// Threads: an Icons object is used on the main thread only. The inbox may be
// filled from any thread; its wake callback runs on the worker thread that
// filled it (post to the main thread from there).
//
//   auto cache = std::make_unique<icons::Icons>();
//   cache->inbox()->set_wake([view] { QMetaObject::invokeMethod(view, "icons_arrived", Qt::QueuedConnection); });
//   // in icons_arrived: for (auto& d : cache->inbox()->take_all()) release(cache->finish(std::move(d)));

#include <QImage>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "listing/entry.h"

namespace icons {

// The identity of one per-file image. Paths compare component by component.
struct Key {
    std::string path;           // normalised: no repeated, trailing or "." components
    std::int64_t modified = 0;  // the file's modification time for thumbnails, else 0
    std::uint32_t px = 0;       // edge of the requested square
    bool thumbnail = false;     // content thumbnail rather than the item's own icon

    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& k) const noexcept;
};

// One finished request: the image, or none; an own icon may come back as a
// theme icon name, rendered by `finish` on the main thread.
struct Done {
    Key key;
    std::optional<QImage> image;
    std::string theme_name;
};

// What a worker does for one key. The default makes thumbnails and own icons;
// tests put in their own before the first request.
using Loader = std::function<Done(const Key&)>;
void set_loader(Loader loader);
// Holds the workers (true) or lets them run; for tests.
void set_paused(bool paused);

// Finished images for one cache; the workers hold it weakly, so a cache that
// is gone makes them skip its jobs.
class Inbox {
public:
    void set_wake(std::function<void()> wake);
    void push(Done done);
    std::vector<Done> take_all();

private:
    std::mutex mutex_;
    std::vector<Done> done_;
    std::function<void()> wake_;
};

class Icons {
public:
    // Bytes of per-file pixels kept before the oldest are evicted.
    static constexpr std::uint64_t kBudget = 256ull << 20;
    // Waiting jobs per cache.
    static constexpr size_t kMaxJobs = 256;
    // Thumbnail misses after which an extension that never succeeded is skipped.
    static constexpr std::uint32_t kMaxMisses = 3;

    Icons();
    ~Icons();
    Icons(const Icons&) = delete;
    Icons& operator=(const Icons&) = delete;

    const std::shared_ptr<Inbox>& inbox() const { return inbox_; }

    struct Image {
        QImage image;
        bool thumbnail = false;
    };
    // The image to draw for the entry at px × px, or none.
    std::optional<Image> get(const listing::Entry& entry, std::uint32_t px);
    // Makes the generic document and folder icons at px × px now. The first
    // icon a process takes from the theme reads the theme's folders (tens of
    // milliseconds); a view calls this while idle, so its first rows don't.
    void warm(std::uint32_t px);
    // The Ready image of a key; queues the request when the key is unknown.
    std::optional<QImage> file(const std::string& path, bool thumbnail, std::uint32_t px, std::int64_t modified);
    // Stores a finished request; gives the images evicted to stay in budget.
    std::vector<QImage> finish(Done done);
    // Drops every image and state of the path (all sizes, both kinds).
    void forget(const std::string& path);
    // Drops this cache's jobs no worker has started, and their Pending states.
    void forget_queued();

    std::uint64_t used() const { return used_; }
    // This cache's waiting jobs.
    size_t queued() const;

private:
    enum class State { Pending, Ready, Missing };
    struct Slot {
        State state = State::Pending;
        QImage image;
    };
    struct Misses {
        bool only_misses = true;
        std::uint32_t count = 0;
    };
    struct TypeKey {
        std::string ext;
        bool folder;
        std::uint32_t px;
        bool operator==(const TypeKey&) const = default;
    };
    struct TypeKeyHash {
        size_t operator()(const TypeKey& k) const noexcept;
    };

    std::unordered_map<TypeKey, std::optional<QImage>, TypeKeyHash> types_;
    std::unordered_map<Key, Slot, KeyHash> files_;
    std::deque<std::pair<Key, std::uint64_t>> order_;
    std::unordered_map<std::string, Misses> misses_;
    std::uint64_t used_ = 0;
    std::shared_ptr<Inbox> inbox_;
};

// "a//b/./c/" -> "a/b/c".
std::string normalise_path(std::string_view path);

}  // namespace icons
